#include "services/key_decoding.h"

#include "common/secure_memory.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace {

// RFC 4648 Base64 with both alphabets accepted and padding required. Qt's decoder alone also
// takes unpadded input, so the shape is checked first: whole groups of four, "=" only as the last
// one or two characters. Bits after the last byte are ignored, as RFC 4648 decoders may do.
bool isPaddedBase64(const QByteArray &encoded)
{
    if (encoded.size() % 4 != 0)
        return false;
    const qsizetype padding = encoded.endsWith("==") ? 2 : encoded.endsWith('=') ? 1 : 0;
    return std::all_of(encoded.cbegin(), encoded.cend() - padding, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
               c == '/';
    });
}

std::optional<QByteArray> decodeBase64Strictly(const QString &text)
{
    QByteArray encoded = text.toUtf8();
    for (char &c : encoded) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }

    std::optional<QByteArray> result;
    if (isPaddedBase64(encoded)) {
        auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::Base64Encoding |
                                                                   QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            result = std::move(decoded.decoded);
        else
            wipe(decoded.decoded);
    }
    wipe(encoded);
    return result;
}

} // namespace

std::optional<QByteArray> keyFromSecret(const QString &secretText)
{
    std::optional<QByteArray> key = decodeBase64Strictly(secretText);
    // A secret of another length can never decrypt anything: calling it a restored key would only
    // send the user on to a decryption that fails every time.
    if (key && cipherForKeyLength(key->size()) == nullptr) {
        wipe(*key);
        return std::nullopt;
    }
    return key;
}

const EVP_CIPHER *cipherForKeyLength(qsizetype length)
{
    switch (length) {
    case 16:
        return EVP_aes_128_cbc();
    case 24:
        return EVP_aes_192_cbc();
    case 32:
        return EVP_aes_256_cbc();
    default:
        return nullptr;
    }
}

QString keyFingerprint(const QByteArray &key)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(key.constData(), static_cast<std::size_t>(key.size()), digest, &length, EVP_sha256(),
                   nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    const QByteArray hex = QByteArray(reinterpret_cast<const char *>(digest), 4).toHex().toUpper();
    return QString::fromLatin1(hex.left(4) + ' ' + hex.mid(4));
}
