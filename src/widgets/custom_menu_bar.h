#pragma once

#include <QWidget>

#include <functional>

class AppLocalizations;
class LanguageController;
class QAction;
class QToolButton;

// The File, Tools, Language and Help menus across the top of the home screen. It keeps no state of
// its own: its texts follow the language controller, and the file item and the Key Test Tool run
// what the home screen hands in as callables, since both work on the screen's own fields.
class CustomMenuBar : public QWidget
{
    Q_OBJECT

public:
    CustomMenuBar(LanguageController *languageController, std::function<void()> askForFile,
                  std::function<void()> openKeyTestTool, QWidget *parent = nullptr);

    // Actions wait this long after the tap, so they run once the menu is gone from the screen.
    static constexpr int actionDelayMs = 10;

    // The four menu buttons, left to right, for the screen's Tab order. A change of language
    // replaces them, each in its predecessor's place in that order.
    QList<QWidget *> focusChain() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _rebuild();

    QToolButton *_buildFileMenu(const AppLocalizations &texts);
    QToolButton *_buildToolsMenu(const AppLocalizations &texts);
    QToolButton *_buildLanguageMenu(const AppLocalizations &texts);
    QToolButton *_buildHelpMenu(const AppLocalizations &texts);

    QToolButton *_buildMenuButton(const QString &title, const QList<QAction *> &items);
    QAction *_buildMenuItem(const QString &label, const QString &shortcut, std::function<void()> action);
    QAction *_buildDivider();

    void _showUserGuide();
    void _showAbout();

    LanguageController *_languageController;
    std::function<void()> _askForFile;
    std::function<void()> _openKeyTestTool;
    QList<QToolButton *> _buttons;
};
