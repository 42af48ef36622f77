#pragma once

#include "services/layer_guard.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stop_token>

// What a decryption does besides writing the output.
struct DecryptionOptions
{
    // Also the MD5 digests of the encrypted file and of the decrypted bytes, taken while streaming.
    bool md5 = false;
    // Once a stop is asked for, the decryption gives up between two blocks (or before its rename),
    // removes its temporary file and leaves an existing output as it was.
    std::stop_token stop;
};

// Why a decryption wrote no output, so that the window can tell the user what to do about it.
// Every failure leaves an earlier output as it was, unless the cause says otherwise.
enum class DecryptionFailure {
    None,              // the output was written
    NoKey,             // no key restored, or one AES does not take
    InputMissing,      // nothing at the chosen path, or a link to nothing
    InputNotAFile,     // a folder, a FIFO or a device at the chosen path
    InputUnreadable,   // the chosen file may not be opened, or reading it failed
    InputChanged,      // the chosen file got shorter while it was read
    TooShort,          // under the 32 bytes of an initialisation vector and one cipher block
    NotWholeBlocks,    // not whole 16-byte blocks after the vector: damaged or not such a file
    WrongKeyOrDamaged, // the last block's padding is wrong: another key, or a damaged end
    OutputIsInput,     // the output's name is a link or a second name of the chosen file itself
    OutputNotAFile,    // a folder (or a device, FIFO or socket) stands at the output's name
    OutputReadOnly,    // the earlier output is marked read-only; it is kept
    OutputInUse,       // another program holds the earlier output open (Windows); it is kept
    NoPermission,      // the output's folder may not be written to
    DiskFull,          // no room left on the disk (or over the user's quota)
    OutputTooLarge,    // more than the output's file system takes in one file (FAT's 4 GiB)
    OutputReplaced,    // someone else swapped the temporary file, or the output just after its rename
    WriteFailed,       // writing, flushing or renaming the output failed otherwise
    Stopped,           // a stop was asked for
    Unexpected,        // inside the program itself (out of memory)
};

struct DecryptionOutcome
{
    std::optional<QString> outputPath;                   // set only when the output was written
    QByteArray encryptedMd5;                             // when asked for and the whole file was read
    QByteArray decryptedMd5;                             // when asked for and the output was written
    DecryptionFailure failure = DecryptionFailure::None; // None exactly when outputPath is set
};

// Decrypts the file at `path` (a 16-byte IV, then AES-CBC with PKCS#7 padding) with the key into
// its output beside it: "_decrypted" goes before the last "." of the file name, or at the end when
// the name has none. Blocking, and in memory that stays flat whatever the file's size. The output
// appears whole or not at all.
DecryptionOutcome decryptFileWithKey(const QString &path, const QByteArray &key,
                                     const DecryptionOptions &options);
