#include "controllers/language_controller.h"
#include "screens/my_app.h"
#include "screens/startup.h"
#include "services/process_hardening.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before anything secret can reach memory. A refusal by the system leaves the program working,
    // only without that protection, and there is no log to tell: so it goes on either way.
    [[maybe_unused]] const bool hardened = hardenProcess();

    QApplication app(argc, argv);
    prepareApplication(app);

    LanguageController languageController;
    MyApp frame(&languageController);
    applyWindowOptions(frame);
    showWindow(frame);
    return QApplication::exec();
}
