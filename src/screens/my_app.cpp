#include "screens/my_app.h"

#include "controllers/language_controller.h"
#include "screens/home_screen.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QVBoxLayout>

MyApp::MyApp(LanguageController *languageController, QWidget *parent)
    : QWidget(parent), _languageController(languageController)
{
    setObjectName("myApp");
    // Connected before the screen exists, so the toolkit texts switch before any screen rebuilds.
    connect(_languageController, &LanguageController::changed, this, &MyApp::_applyLocale);
    _applyLocale();

    _homeScreen = new HomeScreen(_languageController, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_homeScreen);
}

MyApp::~MyApp()
{
    if (_toolkitChineseInstalled)
        QCoreApplication::removeTranslator(&_toolkitChinese);
}

void MyApp::_applyLocale()
{
    const QLocale locale = _languageController->locale();
    setLocale(locale);

    const bool chinese = locale.language() == QLocale::Chinese;
    if (chinese && !_toolkitChineseInstalled) {
        // The build puts Qt's Chinese texts inside the program; a build without them looks in
        // Qt's translations folder. Without either the toolkit's few texts stay English; the
        // program's own texts do not depend on them.
        if (_toolkitChinese.isEmpty())
            (void)_toolkitChinese.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                       QStringLiteral(":/i18n"));
        if (_toolkitChinese.isEmpty())
            (void)_toolkitChinese.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                       QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        if (!_toolkitChinese.isEmpty())
            _toolkitChineseInstalled = QCoreApplication::installTranslator(&_toolkitChinese);
    } else if (!chinese && _toolkitChineseInstalled) {
        QCoreApplication::removeTranslator(&_toolkitChinese);
        _toolkitChineseInstalled = false;
    }
}
