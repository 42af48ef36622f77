#include "controllers/language_controller.h"
#include "screens/my_app.h"
#include "screens/startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    prepareApplication(app);

    LanguageController languageController;
    MyApp frame(&languageController);
    applyWindowOptions(frame);
    showWindow(frame);
    return QApplication::exec();
}
