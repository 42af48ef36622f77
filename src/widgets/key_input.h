#pragma once

#include "widgets/card.h"

#include <array>

class DecryptController;
class LanguageController;
class OutlinedTextField;
class QLabel;
class QPushButton;

// The first card of the home screen: three masked share fields and the button that rebuilds the key.
// The fields own their texts; the section only hands each edit on and never writes into a field, so
// neither a restoration nor a change of language alters what the user typed.
class KeyInputSection : public Card
{
    Q_OBJECT

public:
    static constexpr int kFieldCount = 3;
    // The notice's text when the controller gives no reason for a failed restoration.
    static inline const QString kFallbackFailureText = QStringLiteral("密钥重组失败");

    KeyInputSection(DecryptController *controller, LanguageController *languageController,
                    QWidget *parent = nullptr);

    // The section's focusable widgets, top to bottom, for the screen's tab order.
    QList<QWidget *> focusChain() const;

private:
    void _retranslate();
    void _restoreKey();

    DecryptController *_controller;
    LanguageController *_languageController;
    QLabel *_heading;
    std::array<OutlinedTextField *, kFieldCount> _fields{};
    QPushButton *_restoreButton;
};
