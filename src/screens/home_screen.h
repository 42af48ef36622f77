#pragma once

#include <QWidget>

class DecryptController;
class HomeScreenContent;
class LanguageController;

// The program's only screen. It makes the one DecryptController, which lives exactly as long as the
// screen, and hands it to everything in the content.
class HomeScreen : public QWidget
{
    Q_OBJECT

public:
    explicit HomeScreen(LanguageController *languageController, QWidget *parent = nullptr);
    ~HomeScreen() override;

    DecryptController *controller() const { return _controller; }
    HomeScreenContent *content() const { return _content; }

private:
    DecryptController *_controller;
    HomeScreenContent *_content;
};
