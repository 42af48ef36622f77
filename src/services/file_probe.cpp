#include "services/file_probe.h"

#include "common/secure_memory.h"
#include "services/digest_thread.h"
#include "services/file_identities.h"
#include "services/key_decoding.h"

#include <QFile>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr qint64 blockSize = 16;
constexpr qint64 readSize = 1 << 20;

struct CipherFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

Cipher startDecryption(const QByteArray &key, const unsigned char *iv)
{
    const EVP_CIPHER *cipher = cipherForKeyLength(key.size());
    if (cipher == nullptr)
        return nullptr;
    Cipher ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr,
                                   reinterpret_cast<const unsigned char *>(key.constData()), iv) != 1)
        return nullptr;
    return ctx;
}

} // namespace

std::optional<FileProbe> FileProbe::open(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read before the size and the tail, so that a file changed in between is not taken for the
    // one identified; what the system does not tell stays zero, which no failed key holds.
    const FileIdentity identity = identityOfOpenFile(file).value_or(FileIdentity{});
    const qint64 size = file.size();
    if (size < 2 * blockSize || size % blockSize != 0 || !file.seek(size - 2 * blockSize))
        return std::nullopt;
    FileProbe probe;
    probe._path = path;
    probe._size = size;
    probe._identity = identity;
    probe._tail = file.read(2 * blockSize);
    if (probe._tail.size() != 2 * blockSize)
        return std::nullopt;
    return probe;
}

bool FileProbe::paddingFits(const QByteArray &key) const
{
    const auto *tail = reinterpret_cast<const unsigned char *>(_tail.constData());
    const Cipher ctx = startDecryption(key, tail);
    if (!ctx)
        return false;
    unsigned char plain[2 * blockSize];
    int produced = 0;
    int last = 0;
    const bool fits = EVP_DecryptUpdate(ctx.get(), plain, &produced, tail + blockSize, blockSize) == 1 &&
                      EVP_DecryptFinal_ex(ctx.get(), plain + produced, &last) == 1;
    OPENSSL_cleanse(plain, sizeof plain);
    return fits;
}

std::optional<QByteArray> FileProbe::decryptedMd5(const QByteArray &key, std::stop_token stop) const
{
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != _size)
        return std::nullopt;
    unsigned char iv[blockSize];
    if (file.read(reinterpret_cast<char *>(iv), blockSize) != blockSize)
        return std::nullopt;
    const Cipher ctx = startDecryption(key, iv);
    const Digest md5 = startMd5();
    if (!ctx || !md5)
        return std::nullopt;
    // The plaintext passes through here on its way into the digest, so it is wiped after.
    std::vector<unsigned char> cipherText(static_cast<std::size_t>(readSize));
    Secure<std::vector<unsigned char>> plainText(
        std::vector<unsigned char>(static_cast<std::size_t>(readSize + blockSize)));
    unsigned char *plain = plainText.mutableValue().data();
    qint64 remaining = _size - blockSize;
    while (remaining > 0) {
        if (stop.stop_requested())
            return std::nullopt;
        const qint64 wanted = std::min(remaining, readSize);
        if (file.read(reinterpret_cast<char *>(cipherText.data()), wanted) != wanted)
            return std::nullopt;
        int produced = 0;
        if (EVP_DecryptUpdate(ctx.get(), plain, &produced, cipherText.data(), static_cast<int>(wanted)) !=
                1 ||
            EVP_DigestUpdate(md5.get(), plain, static_cast<std::size_t>(produced)) != 1)
            return std::nullopt;
        remaining -= wanted;
    }
    int produced = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), plain, &produced) != 1 ||
        EVP_DigestUpdate(md5.get(), plain, static_cast<std::size_t>(produced)) != 1)
        return std::nullopt;
    QByteArray value = digestValue(md5);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<ContentEvidence> FileProbe::contentWith(const QByteArray &key, std::stop_token stop) const
{
    QFile file(_path);
    if (stop.stop_requested() || !file.open(QIODevice::ReadOnly) || file.size() != _size)
        return std::nullopt;
    unsigned char iv[blockSize];
    if (file.read(reinterpret_cast<char *>(iv), blockSize) != blockSize)
        return std::nullopt;
    const Cipher ctx = startDecryption(key, iv);
    if (!ctx)
        return std::nullopt;
    const qint64 cipherSize = _size - blockSize;
    // A whole file is judged without its padding; a head cut from a longer one has none to check.
    const bool wholeFile = cipherSize <= contentHeadSize;
    const qint64 headSize = wholeFile ? cipherSize : contentHeadSize / blockSize * blockSize;
    if (!wholeFile && EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        return std::nullopt;
    std::vector<unsigned char> cipherText(static_cast<std::size_t>(headSize));
    if (file.read(reinterpret_cast<char *>(cipherText.data()), headSize) != headSize || stop.stop_requested())
        return std::nullopt;
    // Room for the block that the decryption holds back until the padding is checked, so that the
    // buffer never grows and leaves an unwiped copy behind.
    Secure<std::vector<unsigned char>> plainText(
        std::vector<unsigned char>(static_cast<std::size_t>(headSize + blockSize)));
    unsigned char *plain = plainText.mutableValue().data();
    int produced = 0;
    int last = 0;
    if (EVP_DecryptUpdate(ctx.get(), plain, &produced, cipherText.data(), static_cast<int>(headSize)) != 1)
        return std::nullopt;
    // Padding that does not fit is what a wrong key gives 255 times in 256: that key's content looks
    // random, which is an answer, not a failure to read.
    if (EVP_DecryptFinal_ex(ctx.get(), plain + produced, &last) != 1)
        return ContentEvidence{};
    if (stop.stop_requested())
        return std::nullopt;
    return judgeContent(QByteArrayView(plain, produced + last), wholeFile);
}
