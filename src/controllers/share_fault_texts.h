#pragma once

// Private to the controllers: it speaks of the core's verdicts, so a widget that included it would
// stop the build (services/layer_guard.h). Widgets get its words through a controller.
#include "services/share_check.h"

#include <QString>

#include <optional>

class AppLocalizations;

// How a text that is no share is worded, in the Key Test Tool's rows and under the main window's
// fields alike, so that both say the same thing in the same words.
namespace ShareFaultTexts {

// What is wrong with a text the grammar refuses, and how to fix it.
QString faultText(const AppLocalizations &texts, const SecretSharingService::ReadFault &fault);

// The finding on a text that reading alone rules out as a share of a key: refused by the grammar,
// too long to be read, or with more parts than such a share has. Nothing for a text that reads.
std::optional<QString> unreadableText(const AppLocalizations &texts, const ShareVerdict &verdict);

// A character put wrong at the keyboard, not read wrong from the paper: a full-width one, or a
// letter that looks like a digit. The user mends it at the keyboard; asking the friend to read the
// share again would not help.
bool isKeyboardSlip(const ShareVerdict &verdict);

} // namespace ShareFaultTexts
