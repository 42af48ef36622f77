#pragma once

#include <QString>
#include <QtGlobal>

// Which file a decryption or a probe read, as the system names it: a key that failed on one file
// says nothing about another put later at the same path, so failures are kept with this.
struct FileIdentity
{
    quint64 device = 0; // st_dev, or the volume's serial number
    quint64 file = 0;   // st_ino, or the file index
    qint64 size = 0;
    qint64 modifiedNs = 0; // the last modification, in nanoseconds since the epoch

    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

// A key (by its fingerprint, never its bytes) that did not open a file: its padding was wrong, or
// what it gave did not match the MD5 value the user typed.
struct FailedKey
{
    QString fingerprint;
    FileIdentity file;

    friend bool operator==(const FailedKey &, const FailedKey &) = default;
};
