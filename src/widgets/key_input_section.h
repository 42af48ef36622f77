#pragma once

#include "common/recovery_rules.h"
#include "widgets/card.h"

#include <array>

class DecryptController;
class LanguageController;
class OutlinedTextField;
class QLabel;
class QPushButton;

// The first card of the home screen: three masked share fields and the button that rebuilds the key.
// The fields own their texts; the section hands each edit on and writes into a field only when the
// user asks it to through the Key Test Tool, so neither a restoration nor a change of language
// alters what the user typed. After a failed restoration, a field whose text is no share says why
// under it, until it is edited.
class KeyInputSection : public Card
{
    Q_OBJECT

public:
    static constexpr int fieldCount = minimumShares;
    // The notice's text when the controller gives no reason for a failed restoration.
    static inline const QString fallbackFailureText = QStringLiteral("密钥重组失败");

    KeyInputSection(DecryptController *controller, LanguageController *languageController,
                    QWidget *parent = nullptr);

    // The section's focusable widgets, top to bottom, for the screen's tab order.
    QList<QWidget *> focusChain() const;

    QStringList shareTexts() const;
    // Puts the texts into the fields as if the user had typed them, then restores the key.
    void enterShares(const QStringList &texts);

signals:
    // Find the Wrong Share was pressed: the Key Test Tool should check the fields as they stand.
    void findWrongShareRequested();
    // A restoration asked for here has given a key.
    void keyRestored();

private:
    void _retranslate();
    void _restoreKey();
    void _showFaults();

    DecryptController *_controller;
    LanguageController *_languageController;
    QLabel *_heading;
    std::array<OutlinedTextField *, fieldCount> _fields{};
    std::array<QLabel *, fieldCount> _faults{}; // under each field
    QPushButton *_restoreButton;
    // Shown from a failed restoration until the next successful one.
    QPushButton *_findWrongShareButton;
};
