/*
 * Pairs the controller's fixed message with the line that says the same in the interface's
 * language. Whether a message is there decides if anything is shown; the error kind only chooses
 * the second line. An empty second line leaves the message alone, and no message gives an empty
 * string.
 */
#include "widgets/recovery_texts.h"

#include "common/recovery_rules.h"
#include "l10n/app_localizations.h"

namespace {

QString besideError(const DecryptController &controller, const AppLocalizations &texts)
{
    // Without a default label a compiler that checks enum switches can point out a kind left out
    // here; the return below covers a value outside the enumerators.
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
    // An empty translation must not add the line feed, or a blank second line would follow the
    // message.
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
