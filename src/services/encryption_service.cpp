#include "services/encryption_service.h"

#include "services/secret_sharing_service.h"
#include "services/secure_memory.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <openssl/evp.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int aesBlockSize = 16;
constexpr qint64 ivSize = 16;
// Large enough that the per-call overhead vanishes, small enough that memory stays flat.
constexpr qint64 streamBlockSize = 1 << 20;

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

// The output sits beside the input: "_decrypted" goes before the last "." of the file name, or at
// the end when the name has none. Dots in folder names are not extensions.
QString outputPathFor(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const QString folder = path.left(path.size() - name.size());
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return path + QStringLiteral("_decrypted");
    return folder + name.left(dot) + QStringLiteral("_decrypted") + name.mid(dot);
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

struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Plaintext passes through these buffers; clear them before the memory goes back.
struct ScrubbedBuffer
{
    explicit ScrubbedBuffer(std::size_t size) : bytes(size) {}
    ~ScrubbedBuffer() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    unsigned char *data() { return bytes.data(); }
    std::vector<unsigned char> bytes;
};

std::optional<QString> decryptInto(const QString &path, const QByteArray &key)
{
    const EVP_CIPHER *cipher = cipherForKeyLength(key.size());
    if (cipher == nullptr)
        return std::nullopt;

    QFile input(path);
    if (!input.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Everything that can be judged from the size is judged before the output is touched.
    const qint64 size = input.size();
    if (size < ivSize + aesBlockSize || (size - ivSize) % aesBlockSize != 0)
        return std::nullopt;

    unsigned char iv[ivSize];
    if (input.read(reinterpret_cast<char *>(iv), ivSize) != ivSize)
        return std::nullopt;

    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr,
                                   reinterpret_cast<const unsigned char *>(key.constData()), iv) != 1)
        return std::nullopt;

    const QString outputPath = outputPathFor(path);
    // The temporary file lives in the output's folder and becomes the output only by the rename
    // in commit(), so a failure anywhere leaves an existing output exactly as it was.
    QSaveFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly))
        return std::nullopt;

    ScrubbedBuffer in(static_cast<std::size_t>(streamBlockSize));
    ScrubbedBuffer out(static_cast<std::size_t>(streamBlockSize + aesBlockSize));
    // Exactly the bytes whose count was checked above: a file that shrinks meanwhile fails, and
    // bytes appended meanwhile are not read.
    qint64 remaining = size - ivSize;
    while (remaining > 0) {
        const qint64 wanted = std::min(remaining, streamBlockSize);
        const qint64 got = input.read(reinterpret_cast<char *>(in.data()), wanted);
        if (got != wanted)
            return std::nullopt;
        remaining -= got;
        int produced = 0;
        if (EVP_DecryptUpdate(ctx.get(), out.data(), &produced, in.data(), static_cast<int>(got)) != 1)
            return std::nullopt;
        if (produced > 0 && output.write(reinterpret_cast<const char *>(out.data()), produced) != produced)
            return std::nullopt;
    }
    int produced = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), out.data(), &produced) != 1)
        return std::nullopt;
    if (produced > 0 && output.write(reinterpret_cast<const char *>(out.data()), produced) != produced)
        return std::nullopt;
    if (!output.commit())
        return std::nullopt;
    return outputPath;
}

} // namespace

bool EncryptionService::restoreKeyFromShares(const QStringList &shares)
{
    // Every failure, whatever raised it, is the same answer to the caller: no new key.
    try {
        auto secret =
            std::make_shared<const SecureText>(SecretSharingService().restoreSecretFromShares(shares));
        if (secret->text().isEmpty())
            return false;
        std::optional<QByteArray> key = keyFromSecret(secret->text());
        if (!key)
            return false;
        auto installed = std::make_shared<const SecureBytes>(std::move(*key));
        // Only non-throwing steps from here on, so a failure never leaves half a restoration.
        _key = std::move(installed);
        _restoredSecret = std::move(secret);
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<QString> EncryptionService::decryptFile(const QString &path) const
{
    try {
        if (!QFileInfo(path).isFile())
            return std::nullopt;
        if (!_key)
            return std::nullopt;
        return decryptInto(path, _key->bytes());
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QByteArray> EncryptionService::keyFromSecret(const QString &secretText)
{
    return decodeBase64Strictly(secretText);
}

std::optional<QString> EncryptionService::restoredSecret() const
{
    if (!_restoredSecret)
        return std::nullopt;
    return _restoredSecret->text();
}
