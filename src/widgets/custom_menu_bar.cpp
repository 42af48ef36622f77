#include "widgets/custom_menu_bar.h"

#include "controllers/language_controller.h"
#include "l10n/app_localizations.h"
#include "widgets/about_dialog.h"
#include "widgets/app_style.h"
#include "widgets/user_guide_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include <utility>

namespace {

// Text sizes follow the program's scale (headings at 16): the bar's titles as button texts, the
// item labels as body text, and the shortcut labels smaller, being only a hint.
constexpr int titlePointSize = 14;
constexpr int labelPointSize = 16;
constexpr int shortcutPointSize = 12;
constexpr int focusFrameWidth = 2;

// One row of a menu: the label at the left and, when there is one, the shortcut label at the right.
// The row lets every mouse event through to its menu, so the menu keeps its own hover, keyboard and
// click handling and only the drawing is ours.
class MenuItemRow : public QWidget
{
public:
    MenuItemRow(QAction *action, const QString &label, const QString &shortcut, QWidget *parent)
        : QWidget(parent), _action(action)
    {
        setObjectName("menuItemRow");
        setAttribute(Qt::WA_TransparentForMouseEvents);

        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(32);

        QLabel *labelText = AppStyle::makeLabel(this, AppStyle::Wrap::Never);
        labelText->setObjectName("menuItemLabel");
        labelText->setText(label);
        QFont labelFont = labelText->font();
        labelFont.setPointSize(labelPointSize);
        labelText->setFont(labelFont);
        row->addWidget(labelText);
        row->addStretch(1);

        if (!shortcut.isEmpty()) {
            QLabel *shortcutText = AppStyle::makeLabel(this, AppStyle::Wrap::Never);
            shortcutText->setObjectName("menuItemShortcut");
            shortcutText->setText(shortcut);
            QFont font = shortcutText->font();
            font.setPointSize(shortcutPointSize);
            shortcutText->setFont(font);
            QPalette palette = shortcutText->palette();
            palette.setColor(QPalette::WindowText, AppStyle::secondaryText);
            shortcutText->setPalette(palette);
            row->addWidget(shortcutText);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        auto *menu = qobject_cast<QMenu *>(parentWidget());
        if (menu && menu->activeAction() == _action) {
            QPainter painter(this);
            painter.fillRect(rect(), AppStyle::hover);
        }
    }

private:
    QAction *_action;
};

// A title of the bar. Tab reaches it (a click does not take the focus from the field the user is
// in), and Space or Return opens its menu, as a press of a button does: no key is bound to it.
class MenuButton : public QToolButton
{
public:
    explicit MenuButton(QWidget *parent) : QToolButton(parent)
    {
        setAutoRaise(true);
        setToolButtonStyle(Qt::ToolButtonTextOnly);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Space is the toolkit's own; Return and Enter open the menu too, as they do on a menu bar.
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !event->isAutoRepeat()) {
            click();
            return;
        }
        QToolButton::keyPressEvent(event);
    }

    // The style's own mark on a flat button is faint and comes only after some keyboard use; the
    // bar draws a clear frame in the primary colour instead whenever the button has the focus,
    // which only the keyboard gives it.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.state &= ~QStyle::State_HasFocus;
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
        if (!hasFocus())
            return;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppStyle::primary, focusFrameWidth));
        painter.setBrush(Qt::NoBrush);
        const qreal inset = focusFrameWidth / 2.0 + 1;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 4, 4);
    }
};

} // namespace

CustomMenuBar::CustomMenuBar(LanguageController *languageController, std::function<void()> askForFile,
                             std::function<void()> openKeyTestTool, QWidget *parent)
    : QWidget(parent), _languageController(languageController), _askForFile(std::move(askForFile)),
      _openKeyTestTool(std::move(openKeyTestTool))
{
    setObjectName("customMenuBar");
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 1); // room for the line along the bottom edge
    row->setSpacing(0);
    row->addStretch(1);

    connect(_languageController, &LanguageController::changed, this, &CustomMenuBar::_rebuild);
    _rebuild();
}

void CustomMenuBar::_rebuild()
{
    // Only ever called from the language controller or the constructor, never while a menu of
    // this bar is on screen: item actions run after their menu has closed.
    const QList<QToolButton *> old = std::exchange(_buttons, {});
    const auto texts = lookupAppLocalizations(_languageController->locale());
    _buttons = {_buildFileMenu(*texts), _buildToolsMenu(*texts), _buildLanguageMenu(*texts),
                _buildHelpMenu(*texts)};

    auto *row = static_cast<QHBoxLayout *>(layout());
    for (int i = 0; i < _buttons.size(); ++i)
        row->insertWidget(i, _buttons[i]);

    // The new buttons take the old ones' place in the window's Tab order, and a keyboard user who
    // just chose a language stays on the Language menu.
    if (old.isEmpty())
        return;
    QWidget::setTabOrder(old.last(), _buttons.first());
    for (qsizetype i = 1; i < _buttons.size(); ++i)
        QWidget::setTabOrder(_buttons[i - 1], _buttons[i]);
    const qsizetype focused = old.indexOf(window()->focusWidget());
    qDeleteAll(old);
    if (focused >= 0)
        _buttons[focused]->setFocus(Qt::OtherFocusReason);
}

QList<QWidget *> CustomMenuBar::focusChain() const
{
    return {_buttons.begin(), _buttons.end()};
}

QToolButton *CustomMenuBar::_buildFileMenu(const AppLocalizations &texts)
{
    auto *button = _buildMenuButton(
        texts.fileMenu(), {
                              _buildMenuItem(texts.openEncryptedFile(), "Ctrl+O", [this] { _askForFile(); }),
                              _buildDivider(),
                              _buildMenuItem(texts.exitApp(), "Alt+F4", [this] { window()->close(); }),
                          });
    button->setObjectName("fileMenuButton");
    return button;
}

QToolButton *CustomMenuBar::_buildToolsMenu(const AppLocalizations &texts)
{
    auto *button = _buildMenuButton(
        texts.toolsMenu(), {
                               _buildMenuItem(texts.keyTestTool(), "Ctrl+T", [this] { _openKeyTestTool(); }),
                           });
    button->setObjectName("toolsMenuButton");
    return button;
}

QToolButton *CustomMenuBar::_buildLanguageMenu(const AppLocalizations &texts)
{
    // The language names stay as they are in both languages, so each reads in its own script.
    auto *button = _buildMenuButton(
        texts.languageMenu(),
        {
            _buildMenuItem(QStringLiteral("中文"), QString(),
                           [this] { _languageController->setLocale(QLocale(QStringLiteral("zh"))); }),
            _buildMenuItem(QStringLiteral("English"), QString(),
                           [this] { _languageController->setLocale(QLocale(QStringLiteral("en"))); }),
        });
    button->setObjectName("languageMenuButton");
    return button;
}

QToolButton *CustomMenuBar::_buildHelpMenu(const AppLocalizations &texts)
{
    auto *button = _buildMenuButton(texts.helpMenu(),
                                    {
                                        _buildMenuItem(texts.manual(), "F1", [this] { _showUserGuide(); }),
                                        _buildDivider(),
                                        _buildMenuItem(texts.about(), QString(), [this] { _showAbout(); }),
                                    });
    button->setObjectName("helpMenuButton");
    return button;
}

QToolButton *CustomMenuBar::_buildMenuButton(const QString &title, const QList<QAction *> &items)
{
    auto *button = new MenuButton(this);
    // Through a default action the title would be read for "&" mnemonics; set as plain text it is
    // shown as written and binds no key.
    button->setText(title);
    QFont titleFont = button->font();
    titleFont.setPointSize(titlePointSize);
    button->setFont(titleFont);

    auto *menu = new QMenu(button);
    menu->setObjectName("menu");
    for (QAction *item : items) {
        item->setParent(menu);
        menu->addAction(item);
    }
    connect(menu, &QMenu::hovered, menu, qOverload<>(&QWidget::update));
    // popup() returns at once; QToolButton's own menu support would run exec() and its nested loop.
    // Opened from the keyboard (only the keyboard gives the button the focus), the menu starts on
    // its first item, so the arrow keys and Return go on from there and a screen reader names it.
    connect(button, &QToolButton::clicked, menu, [button, menu] {
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        if (button->hasFocus() && !menu->actions().isEmpty())
            menu->setActiveAction(menu->actions().constFirst());
    });
    return button;
}

QAction *CustomMenuBar::_buildMenuItem(const QString &label, const QString &shortcut,
                                       std::function<void()> action)
{
    auto *item = new QWidgetAction(this);
    // The text is for accessibility and tests; the row widget is what is drawn. No shortcut is set,
    // so no key reaches the item.
    item->setText(label);
    item->setDefaultWidget(new MenuItemRow(item, label, shortcut, nullptr));
    connect(item, &QAction::triggered, this,
            [this, action = std::move(action)] { QTimer::singleShot(actionDelayMs, this, action); });
    return item;
}

QAction *CustomMenuBar::_buildDivider()
{
    auto *divider = new QAction(this);
    divider->setSeparator(true);
    return divider;
}

void CustomMenuBar::_showUserGuide()
{
    const QLocale locale = _languageController->locale();
    auto *dialog = new UserGuideDialog(*lookupAppLocalizations(locale), locale, window());
    dialog->present();
}

void CustomMenuBar::_showAbout()
{
    const QLocale locale = _languageController->locale();
    auto *dialog = new AboutDialog(*lookupAppLocalizations(locale), locale,
                                   AboutDialog::askApplicationVersion, window());
    dialog->present();
}

void CustomMenuBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(AppStyle::divider);
    painter.drawLine(0, height() - 1, width(), height() - 1);
}
