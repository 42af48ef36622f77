#pragma once

#include "services/layer_guard.h"

#include "common/file_name_bytes.h"

#include <QString>

// Beside the escapes of common/file_name_bytes.h: how a path as Qt hands it over finds its file.
namespace FileNames {

// A path as a file dialog or a dropped link hands it over, where each name that is not valid UTF-8
// already shows U+FFFD: gives the path that names the same file by its bytes, looking each such
// name up among the entries of its folder. Gives the path unchanged when it names a file as it
// is, or when no single entry fits. On Windows it always gives the path unchanged.
QString resolveChosen(const QString &path);

} // namespace FileNames
