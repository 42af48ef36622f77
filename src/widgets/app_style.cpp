/*
 * Gives the application its fixed light look and builds widgets that match it. apply() installs
 * style, palette and style sheet; the sheet selects buttons and message labels by dynamic
 * properties, so "primary" has to be spelled alike here and in makePrimaryButton(). makeHeading()
 * starts from makeLabel(), and the factories return widgets without text, owned by the parent
 * passed in.
 */
#include "widgets/app_style.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyleFactory>

namespace AppStyle {

namespace {

QPalette lightPalette()
{
    // This constructor derives the bevel shades from the two colours; the calls below then set the
    // remaining roles explicitly.
    QPalette palette(buttonFace, windowBackground);
    palette.setColor(QPalette::Window, windowBackground);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, cardBackground);
    palette.setColor(QPalette::AlternateBase, windowBackground);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, onPrimary);
    palette.setColor(QPalette::ToolTipBase, cardBackground);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, secondaryText);
    palette.setColor(QPalette::Highlight, primary);
    palette.setColor(QPalette::HighlightedText, onPrimary);
    palette.setColor(QPalette::Link, primary);
    // setColor() without a group writes every group, so the disabled colours must come after the
    // calls above or be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

// Only what the palette cannot say: the filled primary buttons, the progress bar, and the framed
// message boxes. Everything is scoped by a property so that the toolkit's own dialogs keep their look.
QString styleSheet()
{
    // The first arg() call fills %1 to %9 in one pass and leaves %10 to %14 to the second, so an
    // argument's position decides its number: divider, third in the second call, becomes %12.
    return QStringLiteral(R"(
QPushButton[primary="true"] {
    background: %1; color: %8; border: 2px solid %1; border-radius: 4px; padding: 6px 16px; font-weight: 600;
}
QPushButton[primary="true"]:hover { background: %9; border-color: %9; }
QPushButton[primary="true"]:pressed { background: %10; border-color: %10; }
QPushButton[primary="true"]:focus { border-color: %11; }
QPushButton[primary="true"]:disabled { background: %12; border-color: %12; color: %13; }
QProgressBar { border: none; border-radius: 3px; background: %14; max-height: 6px; min-height: 6px; }
QProgressBar::chunk { border-radius: 3px; background: %1; }
QLabel[messageBox="success"] {
    color: %2; background: %3; border: 1px solid %4; border-radius: 8px; padding: 12px;
}
QLabel[messageBox="error"] {
    color: %5; background: %6; border: 1px solid %7; border-radius: 8px; padding: 12px;
}
QLabel[messageLine="error"] { color: %5; }
)")
        .arg(primary.name(), successText.name(), successBackground.name(), successBorder.name(),
             errorText.name(), errorBackground.name(), errorBorder.name(), onPrimary.name(),
             primaryHover.name())
        .arg(primaryPressed.name(), primaryFocus.name(), divider.name(), disabledText.name(),
             primaryTrack.name());
}

} // namespace

void apply(QApplication &app)
{
    // Fusion draws from the palette on every platform, where a native style may ignore it.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(lightPalette());
    app.setStyleSheet(styleSheet());
}

QIcon appIcon()
{
    QIcon icon;
    // The sizes of packaging/icons/sizes, whose PNGs the build puts into the resources.
    for (const int size : {VELDRIN_ICON_SIZES})
        icon.addFile(QStringLiteral(":/icons/veldrin-%1.png").arg(size), QSize(size, size));
    return icon;
}

QFont headingFont(const QFont &base)
{
    QFont font = base;
    font.setPointSize(16);
    font.setBold(true);
    return font;
}

QLabel *makeLabel(QWidget *parent, Wrap wrap)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap == Wrap::AtWords);
    return label;
}

QLabel *makeHeading(QWidget *parent)
{
    QLabel *label = makeLabel(parent);
    label->setFont(headingFont(label->font()));
    // Scrolling the window never leaves a heading cut in half at the top (HomeScreenContent).
    label->setProperty("heading", true);
    return label;
}

QPushButton *makePrimaryButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    // Set before the button is first shown, because a property changed after polishing does not
    // restyle the widget by itself.
    button->setProperty("primary", true);
    // In a dialog a push button is auto-default otherwise, and Return in another field could press
    // it.
    button->setAutoDefault(false);
    return button;
}

void setButtonText(QPushButton *button, const QString &text)
{
    // replace() edits in place, hence the copy: "A & B" becomes "A && B" on the button, while the
    // accessible name keeps the single "&".
    QString shown = text;
    button->setText(shown.replace(QLatin1Char('&'), QLatin1String("&&")));
    button->setAccessibleName(text);
}

} // namespace AppStyle
