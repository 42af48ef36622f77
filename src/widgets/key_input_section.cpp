#include "widgets/key_input_section.h"

#include "controllers/decrypt_controller.h"
#include "controllers/language_controller.h"
#include "l10n/app_localizations.h"
#include "widgets/app_style.h"
#include "widgets/line_feed_filter.h"
#include "widgets/outlined_text_field.h"
#include "widgets/recovery_texts.h"
#include "widgets/transient_notice.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

KeyInputSection::KeyInputSection(DecryptController *controller, LanguageController *languageController,
                                 QWidget *parent)
    : Card(parent), _controller(controller), _languageController(languageController),
      _heading(AppStyle::makeHeading(this)), _restoreButton(AppStyle::makePrimaryButton(this))
{
    setObjectName("keyInputSection");
    _heading->setObjectName("keyFragmentsHeadingLabel");
    body()->addWidget(_heading);

    auto *lineFeeds = new LineFeedFilter(this);
    for (int index = 0; index < fieldCount; ++index) {
        auto *field = new OutlinedTextField(this);
        field->setObjectName(QStringLiteral("keyFragmentField%1").arg(index + 1));
        field->setMasked(true);
        field->setValidator(lineFeeds);
        // textEdited, not textChanged: only the user's own edits count, and the whole new text goes
        // on as typed, also when it has become empty.
        connect(field, &QLineEdit::textEdited, this,
                [this, index](const QString &text) { _controller->updateKeyShare(index, text); });
        body()->addWidget(field);
        _fields[index] = field;

        QLabel *fault = AppStyle::makeLabel(this);
        fault->setObjectName(QStringLiteral("keyFragmentFault%1Label").arg(index + 1));
        QPalette palette = fault->palette();
        palette.setColor(QPalette::WindowText, AppStyle::errorText);
        fault->setPalette(palette);
        fault->hide();
        body()->addWidget(fault);
        _faults[index] = fault;
    }

    _restoreButton->setObjectName("restoreKeyButton");
    connect(_restoreButton, &QPushButton::clicked, this, &KeyInputSection::_restoreKey);
    body()->addWidget(_restoreButton);

    // After a failure the user is told only that the shares may be wrong; this leads on to the
    // tool that finds which one.
    _findWrongShareButton = new QPushButton(this);
    _findWrongShareButton->setObjectName("findWrongShareButton");
    _findWrongShareButton->setAutoDefault(false);
    _findWrongShareButton->hide();
    connect(_findWrongShareButton, &QPushButton::clicked, this, &KeyInputSection::findWrongShareRequested);
    body()->addWidget(_findWrongShareButton);

    connect(_controller, &DecryptController::changed, this, &KeyInputSection::_showFaults);
    connect(_languageController, &LanguageController::changed, this, &KeyInputSection::_retranslate);
    _retranslate();
}

QList<QWidget *> KeyInputSection::focusChain() const
{
    QList<QWidget *> chain(_fields.begin(), _fields.end());
    chain.append(_restoreButton);
    chain.append(_findWrongShareButton);
    return chain;
}

QStringList KeyInputSection::shareTexts() const
{
    QStringList texts;
    for (const OutlinedTextField *field : _fields)
        texts.append(field->text());
    return texts;
}

void KeyInputSection::enterShares(const QStringList &texts)
{
    for (int index = 0; index < fieldCount; ++index) {
        const QString text = texts.value(index);
        _fields[index]->setText(text);
        _controller->updateKeyShare(index, text);
    }
    _restoreKey();
}

void KeyInputSection::_retranslate()
{
    const auto texts = lookupAppLocalizations(_languageController->locale());
    _heading->setText(texts->keyFragments());
    for (int index = 0; index < fieldCount; ++index)
        _fields[index]->setLabelText(texts->keyFragment(index + 1));
    AppStyle::setButtonText(_restoreButton, texts->restoreKeyButton());
    AppStyle::setButtonText(_findWrongShareButton, texts->findWrongShare());
    _showFaults();
}

// The fixed message says only that the shares may be wrong; under a field whose text is no share,
// why, in the window's language, named as the Key Test Tool names it.
void KeyInputSection::_showFaults()
{
    const auto texts = lookupAppLocalizations(_languageController->locale());
    for (int index = 0; index < fieldCount; ++index) {
        const QString reason = _controller->shareFault(index, *texts);
        const QString line =
            reason.isEmpty() ? QString() : texts->shareResult(texts->keyFragment(index + 1), reason);
        _faults[index]->setText(line);
        _faults[index]->setVisible(!line.isEmpty());
        // A screen reader says it with the field, where the user is.
        _fields[index]->setAccessibleDescription(line);
    }
}

void KeyInputSection::_restoreKey()
{
    // The restoration notifies the screen, which may rebuild around this section.
    const QPointer<KeyInputSection> self(this);
    const bool restored = _controller->restoreKey();
    if (!self)
        return;
    _findWrongShareButton->setVisible(!restored);
    if (restored) {
        emit keyRestored();
        return;
    }
    if (!isVisible())
        return;
    const QString reason =
        _controller->errorMessage()
            ? RecoveryTexts::error(*_controller, *lookupAppLocalizations(_languageController->locale()))
            : fallbackFailureText;
    TransientNotice::showError(window(), reason);
}
