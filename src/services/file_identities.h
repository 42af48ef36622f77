#pragma once

#include "services/layer_guard.h"

#include "common/file_identity.h"

#include <optional>

class QFile;

// The identity of the file open in `file` (see FileIdentity), read from the open file itself where
// the system allows, so that a name changed meanwhile does not matter. Nothing when the system does
// not tell it. Each platform's own, in file_identities_posix.cpp or file_identities_windows.cpp.
std::optional<FileIdentity> identityOfOpenFile(const QFile &file);
