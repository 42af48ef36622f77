#pragma once

#include "services/layer_guard.h"

#include "common/file_identity.h"
#include "services/content_evidence.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stop_token>

// What the chosen encrypted file can say about a key that is only a guess, without writing
// anything: a repair of a mistyped share proposes many keys, and the file tells the right one.
class FileProbe
{
public:
    // Reads the file's last two blocks (the IV being the first of them in a one-block file). Nothing
    // when the file cannot be read or is not an IV followed by whole AES blocks.
    static std::optional<FileProbe> open(const QString &path);

    // Whether the key turns the last block into the padding that every decryption checks: one wrong
    // key in about 256 passes, the right one always does.
    bool paddingFits(const QByteArray &key) const;

    // The MD5 of what the key decrypts the whole file to, streamed in blocks and kept nowhere.
    // Nothing when the file cannot be read to the end, changed since it was opened, the padding is
    // wrong, or `stop` was asked for.
    std::optional<QByteArray> decryptedMd5(const QByteArray &key, std::stop_token stop = {}) const;

    // What the file's first bytes (up to contentHeadSize) become with the key, judged by
    // judgeContent; the plaintext is wiped and never leaves the probe. A file no longer than
    // contentHeadSize is decrypted whole, and padding that does not fit gives a None evidence (the
    // key's content looks random). Nothing when the file cannot be read, changed since it was
    // opened, the key is not 16, 24 or 32 bytes long, or `stop` was asked for.
    std::optional<ContentEvidence> contentWith(const QByteArray &key, std::stop_token stop = {}) const;

    const QString &path() const { return _path; }
    // The file as it was when the probe opened it: failed keys are kept with it.
    const FileIdentity &identity() const { return _identity; }

private:
    QString _path;
    qint64 _size = 0;
    QByteArray _tail; // the last two 16-byte blocks
    FileIdentity _identity;
};
