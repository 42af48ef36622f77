#pragma once

#include "controllers/decrypt_controller.h"

#include <QString>

class AppLocalizations;

// How the window words the controller's state. The controller's messages are fixed Chinese texts;
// they are shown first and as they are, with the same said in the interface's language on the line
// below whenever that is not Chinese.
namespace RecoveryTexts {

// The error message with its translation beneath, or an empty text when there is no error.
QString error(const DecryptController &controller, const AppLocalizations &texts);
// The success message with its translation beneath, or an empty text when there is none.
QString success(const DecryptController &controller, const AppLocalizations &texts);

} // namespace RecoveryTexts
