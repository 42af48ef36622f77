#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QApplication;
class QLabel;
class QPushButton;

// The program's one look: a light Material-like theme that stays light whatever the desktop's
// own theme is. Colours are the standard Material swatches the screens name.
namespace AppStyle {

inline const QColor primary{0x21, 0x96, 0xF3};          // blue 500
inline const QColor windowBackground{0xF5, 0xF5, 0xF5}; // grey 100
inline const QColor cardBackground{0xFF, 0xFF, 0xFF};
inline const QColor text{0x00, 0x00, 0x00};
inline const QColor secondaryText{0x75, 0x75, 0x75}; // grey 600
inline const QColor outline{0x9E, 0x9E, 0x9E};       // grey 500
inline const QColor successText{0x4C, 0xAF, 0x50};   // green 500
inline const QColor successBackground{0xE8, 0xF5, 0xE9};
inline const QColor successBorder{0xA5, 0xD6, 0xA7};
inline const QColor errorText{0xF4, 0x43, 0x36}; // red 500
inline const QColor errorBackground{0xFF, 0xEB, 0xEE};
inline const QColor errorBorder{0xEF, 0x9A, 0x9A};

// The masking character of every secret on screen.
inline constexpr QChar maskCharacter{0x2022};

// Fusion, a fixed light palette and the small style sheet for buttons and message boxes.
void apply(QApplication &app);

// The padlock, from PNGs of every size it is drawn at, so that no image plugin is needed to show
// it on any platform.
QIcon appIcon();

QFont headingFont(const QFont &base);
QLabel *makeHeading(QWidget *parent);
// The filled blue button of the screens' main actions.
QPushButton *makePrimaryButton(QWidget *parent);
// Button texts come from the catalogue; an "&" there must show as itself, never as a mnemonic.
void setButtonText(QPushButton *button, const QString &text);

} // namespace AppStyle
