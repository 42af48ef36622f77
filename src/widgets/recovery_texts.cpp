#include "widgets/recovery_texts.h"

#include "common/recovery_rules.h"
#include "l10n/app_localizations.h"

namespace {

QString besideError(const DecryptController &controller, const AppLocalizations &texts)
{
    switch (controller.errorKind()) {
    case ErrorKind::None:
        return {};
    case ErrorKind::NoFileChosen:
        return texts.besideNoFileChosen();
    case ErrorKind::NoKeyRestored:
        return texts.besideNoKeyRestored();
    case ErrorKind::DecryptionFailed:
        return texts.besideDecryptionFailed();
    case ErrorKind::DecryptionError:
        return texts.besideDecryptionError(controller.unexpectedError());
    case ErrorKind::TooFewShares:
        return texts.besideTooFewShares(minimumShares, controller.givenShareCount());
    case ErrorKind::RestorationFailed:
        return texts.besideRestorationFailed();
    case ErrorKind::RestorationError:
        return texts.besideRestorationError(controller.unexpectedError());
    }
    return {};
}

QString withLineBelow(const QString &first, const QString &below)
{
    return below.isEmpty() ? first : first + u'\n' + below;
}

} // namespace

QString RecoveryTexts::error(const DecryptController &controller, const AppLocalizations &texts)
{
    const std::optional<QString> message = controller.errorMessage();
    return message ? withLineBelow(*message, besideError(controller, texts)) : QString();
}

QString RecoveryTexts::success(const DecryptController &controller, const AppLocalizations &texts)
{
    const std::optional<QString> message = controller.successMessage();
    return message ? withLineBelow(*message, texts.besideDecryptionSucceeded()) : QString();
}

// No default: a cause added to the controller does not compile until it has its words.
QString RecoveryTexts::cause(DecryptionCause cause, const AppLocalizations &texts)
{
    switch (cause) {
    case DecryptionCause::None:
        return {};
    case DecryptionCause::NoKey:
        return texts.causeNoKey();
    case DecryptionCause::InputMissing:
        return texts.causeInputMissing();
    case DecryptionCause::InputNotAFile:
        return texts.causeInputNotAFile();
    case DecryptionCause::InputUnreadable:
        return texts.causeInputUnreadable();
    case DecryptionCause::InputChanged:
        return texts.causeInputChanged();
    case DecryptionCause::TooShort:
        return texts.causeTooShort();
    case DecryptionCause::NotWholeBlocks:
        return texts.causeNotWholeBlocks();
    case DecryptionCause::WrongKeyOrDamaged:
        return texts.causeWrongKeyOrDamaged();
    case DecryptionCause::OutputIsInput:
        return texts.causeOutputIsInput();
    case DecryptionCause::OutputNotAFile:
        return texts.causeOutputNotAFile();
    case DecryptionCause::OutputReadOnly:
        return texts.causeOutputReadOnly();
    case DecryptionCause::OutputInUse:
        return texts.causeOutputInUse();
    case DecryptionCause::NoPermission:
        return texts.causeNoPermission();
    case DecryptionCause::DiskFull:
        return texts.causeDiskFull();
    case DecryptionCause::OutputTooLarge:
        return texts.causeOutputTooLarge();
    case DecryptionCause::OutputReplaced:
        return texts.causeOutputReplaced();
    case DecryptionCause::WriteFailed:
        return texts.causeWriteFailed();
    case DecryptionCause::Stopped:
        return texts.causeStopped();
    case DecryptionCause::Unexpected:
        return texts.causeUnexpected();
    }
    return texts.causeUnexpected();
}
