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
// The filled buttons' states and the progress bar's track.
inline const QColor primaryHover{0x1E, 0x88, 0xE5};   // blue 600
inline const QColor primaryPressed{0x19, 0x76, 0xD2}; // blue 700
inline const QColor primaryFocus{0x0D, 0x47, 0xA1};   // blue 900
inline const QColor primaryTrack{0xBB, 0xDE, 0xFB};   // blue 100
inline const QColor onPrimary{0xFF, 0xFF, 0xFF};      // text on blue or red
inline const QColor disabledText{0x9E, 0x9E, 0x9E};   // grey 500
inline const QColor buttonFace{0xFA, 0xFA, 0xFA};     // grey 50
// Lines and surfaces of the menus and popups.
inline const QColor divider{0xE0, 0xE0, 0xE0};     // grey 300, also a disabled button's face
inline const QColor hover{0xEE, 0xEE, 0xEE};       // grey 200
inline const QColor popupBorder{0xBD, 0xBD, 0xBD}; // grey 400
inline const QColor shadow{0x00, 0x00, 0x00};      // drawn in faint layers

// The masking character of every secret on screen.
inline constexpr QChar maskCharacter{0x2022};

// Fusion, a fixed light palette and the small style sheet for buttons and message boxes.
void apply(QApplication &app);

// The padlock, from PNGs of every size it is drawn at, so that no image plugin is needed to show
// it on any platform.
QIcon appIcon();

// How a label lays out a text wider than itself.
enum class Wrap { AtWords, Never };
// A label that shows its text as written, never as rich text.
QLabel *makeLabel(QWidget *parent, Wrap wrap = Wrap::AtWords);

QFont headingFont(const QFont &base);
QLabel *makeHeading(QWidget *parent);
// The filled blue button of the screens' main actions.
QPushButton *makePrimaryButton(QWidget *parent);
// Button texts come from the catalogue; an "&" there must show as itself, never as a mnemonic.
void setButtonText(QPushButton *button, const QString &text);

} // namespace AppStyle
