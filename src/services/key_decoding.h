#pragma once

#include "services/layer_guard.h"

#include <QByteArray>
#include <QString>

#include <openssl/types.h>

#include <optional>

// From a rebuilt secret text to the bytes of an AES key.

// The key bytes a rebuilt secret text stands for: its strict Base64 decoding, when that is an AES
// key, or nothing.
std::optional<QByteArray> keyFromSecret(const QString &secretText);

// The longest secret text, in UTF-8 bytes, that can stand for a key: the Base64 of a 32-byte key,
// after a byte-order mark.
constexpr qsizetype longestKeySecretBytes = 3 + 44;

// The first 4 bytes of the key's SHA-256, "XXXX XXXX": enough to tell two keys apart on screen,
// and nothing of the key itself.
QString keyFingerprint(const QByteArray &key);

// The AES-CBC cipher for a key of this many bytes (16, 24 or 32), or nullptr for any other length.
// The one place that says which key lengths there are.
const EVP_CIPHER *cipherForKeyLength(qsizetype length);
