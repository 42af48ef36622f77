#include "encrypted_file_writer.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace EncryptedFileWriter {

namespace {

struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

CipherContext encryptor(const QByteArray &key, const QByteArray &iv)
{
    const EVP_CIPHER *cipher = key.size() == 16   ? EVP_aes_128_cbc()
                               : key.size() == 24 ? EVP_aes_192_cbc()
                               : key.size() == 32 ? EVP_aes_256_cbc()
                                                  : nullptr;
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (cipher == nullptr || iv.size() != 16 || !ctx ||
        EVP_EncryptInit_ex(ctx.get(), cipher, nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData())) != 1)
        throw std::invalid_argument("EncryptedFileWriter: bad key or vector");
    return ctx;
}

// Encrypts `size` bytes at `in` and appends the ciphertext to `out`.
void update(EVP_CIPHER_CTX *ctx, const char *in, int size, QByteArray &out)
{
    const qsizetype at = out.size();
    out.resize(at + size + 16);
    int produced = 0;
    if (EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data() + at), &produced,
                          reinterpret_cast<const unsigned char *>(in), size) != 1)
        throw std::runtime_error("EncryptedFileWriter: encryption failed");
    out.resize(at + produced);
}

void finish(EVP_CIPHER_CTX *ctx, QByteArray &out)
{
    const qsizetype at = out.size();
    out.resize(at + 16);
    int produced = 0;
    if (EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data() + at), &produced) != 1)
        throw std::runtime_error("EncryptedFileWriter: encryption failed");
    out.resize(at + produced);
}

} // namespace

QByteArray encrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plaintext)
{
    CipherContext ctx = encryptor(key, iv);
    QByteArray out;
    update(ctx.get(), plaintext.constData(), static_cast<int>(plaintext.size()), out);
    finish(ctx.get(), out);
    return out;
}

QByteArray fileContent(const QByteArray &key, const QByteArray &iv, const QByteArray &plaintext)
{
    return iv + encrypt(key, iv, plaintext);
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size() &&
           file.flush();
}

char plaintextByte(qint64 offset)
{
    // Varies within and across blocks, so a misplaced or repeated block shows up.
    return static_cast<char>((offset * 31 + offset / 4093) & 0xFF);
}

bool writeLargeFile(const QString &path, const QByteArray &key, const QByteArray &iv, qint64 plaintextSize)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(iv) != iv.size())
        return false;
    CipherContext ctx = encryptor(key, iv);
    constexpr qint64 blockSize = 1 << 20;
    QByteArray plain(blockSize, Qt::Uninitialized);
    QByteArray out;
    for (qint64 at = 0; at < plaintextSize; at += blockSize) {
        const qint64 length = std::min(blockSize, plaintextSize - at);
        for (qint64 i = 0; i < length; ++i)
            plain[i] = plaintextByte(at + i);
        out.clear();
        update(ctx.get(), plain.constData(), static_cast<int>(length), out);
        if (file.write(out) != out.size())
            return false;
    }
    out.clear();
    finish(ctx.get(), out);
    return file.write(out) == out.size() && file.flush();
}

} // namespace EncryptedFileWriter
