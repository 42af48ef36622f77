#pragma once

#include <QTranslator>
#include <QWidget>

class HomeScreen;
class LanguageController;

// The application frame: the program's one window, showing the home screen. It follows the
// LanguageController, so a change of language reaches every text, the toolkit's own included.
class MyApp : public QWidget
{
    Q_OBJECT

public:
    explicit MyApp(LanguageController *languageController, QWidget *parent = nullptr);
    ~MyApp() override;

    HomeScreen *homeScreen() const { return _homeScreen; }

private:
    void _applyLocale();

    LanguageController *_languageController;
    QTranslator _toolkitChinese;
    bool _toolkitChineseInstalled = false;
    HomeScreen *_homeScreen = nullptr;
};
