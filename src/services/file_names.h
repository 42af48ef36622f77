#pragma once

#include "services/layer_guard.h"

#include <QByteArray>
#include <QString>

// Paths as the program carries them (QString) and as the file system stores them (bytes).
//
// A Linux file name is any string of bytes; Qt reads names through UTF-8 and turns every byte
// that is not part of a valid sequence into U+FFFD, so a name such as "caf\xE9.txt" can be neither
// opened nor named again from its QString. Here such a byte is carried as the lone surrogate
// U+DC80 + (byte - 0x80) instead, the way Python's "surrogateescape" does, and given back exactly:
// valid UTF-8 never holds a surrogate, so no other name can be mistaken for an escaped one.
// On Windows, names are UTF-16 and pass through Qt unchanged; these functions are for POSIX.
namespace FileNames {

// The path's characters, with each byte that is not valid UTF-8 kept as its escape.
QString fromNative(const QByteArray &bytes);

// The bytes of a path made by fromNative, or of any other path (as UTF-8).
QByteArray toNative(const QString &path);

// A path as a file dialog or a dropped link hands it over, where each name that is not valid UTF-8
// already shows U+FFFD: gives the path that names the same file by its bytes, looking each such
// name up among the entries of its folder. Gives the path unchanged when it names a file as it
// is, or when no single entry fits. On Windows it always gives the path unchanged.
QString resolveChosen(const QString &path);

} // namespace FileNames
