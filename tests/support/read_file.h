#pragma once

#include <QByteArray>
#include <QString>

#include <source_location>

// The whole content of the file at `path`. A file that cannot be read records a failure of the
// running test at the caller's line, naming the path and the reason, and gives an empty array: the
// test fails even where it expected an empty file.
QByteArray readFile(const QString &path, std::source_location caller = std::source_location::current());
