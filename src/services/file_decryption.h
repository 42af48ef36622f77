#pragma once

#include "services/layer_guard.h"

#include "common/decryption_failure.h"
#include "common/file_identity.h"
#include "services/content_evidence.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stop_token>

// What a decryption does besides writing the output.
struct DecryptionOptions
{
    // The MD5 value the user expects (16 bytes), or empty. With one, the decrypted bytes' digest is
    // taken while they stream, and the encrypted file's only when it can tell more: when the
    // decrypted bytes' digest differs from the value, or when the key did not open the file.
    QByteArray expectedMd5;
    // Once a stop is asked for, the decryption gives up between two blocks (or before its rename),
    // removes its temporary file and leaves an existing output as it was.
    std::stop_token stop;
    // Where the output goes when the encrypted file's own folder cannot take it (a CD, a
    // write-protected stick, a full disk); empty for beside the file. The output keeps its name,
    // and is written there in the same way as beside the file.
    QString outputFolder;
};

struct DecryptionOutcome
{
    std::optional<QString> outputPath;      // set only when the output was written
    std::optional<QString> movedOutputPath; // with FolderMoved: where the output is now
    // With an expected MD5 that the decrypted bytes do not match, or a wrong key.
    QByteArray encryptedMd5;
    // With an expected MD5, when the output was written or an earlier one kept in its place.
    QByteArray decryptedMd5;
    DecryptionFailure failure = DecryptionFailure::None; // None exactly when outputPath is set
    // The encrypted file as it was opened, whenever it was and the system told: a key that failed
    // is remembered with it.
    std::optional<FileIdentity> inputIdentity;
    // What the first contentHeadSize decrypted bytes say of the key, when the output was written or
    // an earlier one kept in its place; none when fewer than 16 bytes came out, too few to tell.
    std::optional<ContentEvidence> content;
};

// Decrypts the file at `path` (a 16-byte IV, then AES-CBC with PKCS#7 padding) with the key into
// its output beside it, or in options.outputFolder: "_decrypted" goes before the last "." of the
// file name, or at the end when the name has none. Blocking, and in memory that stays flat whatever
// the file's size. The output appears whole or not at all.
DecryptionOutcome decryptFileWithKey(const QString &path, const QByteArray &key,
                                     const DecryptionOptions &options);
