#include "services/encryption_service.h"

#include "common/secure_memory.h"
#include "services/file_names.h"
#include "services/output_file.h"
#include "services/secret_sharing_service.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr int aesBlockSize = 16;
constexpr qint64 ivSize = 16;
// Large enough that the per-call overhead vanishes, small enough that memory stays flat.
constexpr qint64 streamBlockSize = 1 << 20;
// Blocks the digests may lag behind the decryption: enough to ride out the pauses of writing to
// the disk, few enough to keep memory under 20 MiB.
constexpr std::size_t digestRing = 4;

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

struct DigestContextFree
{
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

Digest startMd5()
{
    Digest digest(EVP_MD_CTX_new());
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_md5(), nullptr) != 1)
        return nullptr;
    return digest;
}

// Feeds a digest on a thread of its own, from blocks the caller has finished with, while the
// caller reads, decrypts and writes the next ones. MD5 runs at about half the disk's speed here, so
// on the decrypting thread the two digests took three times as long as the decryption itself. The
// caller cycles through a ring of buffers and calls waitForRoom() before refilling one, so a block
// stays as it is until its digest is done with it.
class DigestThread
{
public:
    explicit DigestThread(EVP_MD_CTX *digest) : _digest(digest), _thread([this] { _run(); }) {}
    ~DigestThread()
    {
        {
            std::lock_guard lock(_mutex);
            _ending = true;
        }
        _changed.notify_all();
        _thread.join();
    }
    DigestThread(const DigestThread &) = delete;
    DigestThread &operator=(const DigestThread &) = delete;

    void add(const unsigned char *data, qint64 size)
    {
        {
            std::lock_guard lock(_mutex);
            _queue.push_back({data, size});
        }
        _changed.notify_all();
    }

    // Returns once at most `pending` blocks are still to be digested.
    void waitForRoom(std::size_t pending)
    {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [&] { return _queue.size() <= pending; });
    }

    // Whether every block went in; afterwards the digest may be read.
    bool finish()
    {
        waitForRoom(0);
        std::lock_guard lock(_mutex);
        return _ok;
    }

private:
    struct Block
    {
        const unsigned char *data;
        qint64 size;
    };

    void _run()
    {
        std::unique_lock lock(_mutex);
        while (true) {
            _changed.wait(lock, [this] { return _ending || !_queue.empty(); });
            if (_ending)
                return;
            const Block block = _queue.front();
            lock.unlock();
            const bool ok = EVP_DigestUpdate(_digest, block.data, static_cast<size_t>(block.size)) == 1;
            lock.lock();
            _ok = _ok && ok;
            // Taken off the queue only now: the block is in use until the update returns.
            _queue.pop_front();
            _changed.notify_all();
        }
    }

    EVP_MD_CTX *_digest;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Block> _queue;
    bool _ok = true;
    bool _ending = false;
    std::thread _thread; // last, so that it starts once everything else is in place
};

QByteArray finish(const Digest &digest)
{
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!digest || EVP_DigestFinal_ex(digest.get(), value, &length) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(value), static_cast<qsizetype>(length));
}

// Opens the input for reading if it is a regular file. On POSIX by the path's own bytes, and
// without waiting on a FIFO or a device put in its place after the check.
bool openInput(QFile &input, const QString &path)
{
#ifdef Q_OS_WIN
    if (!QFileInfo(path).isFile())
        return false;
    input.setFileName(path);
    return input.open(QIODevice::ReadOnly);
#else
    const int fd = ::open(FileNames::toNative(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !input.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#endif
}

DecryptionOutcome decryptInto(const QString &path, const QByteArray &key, const DecryptionOptions &options)
{
    DecryptionOutcome outcome;
    const EVP_CIPHER *cipher = cipherForKeyLength(key.size());
    if (cipher == nullptr || options.stop.stop_requested())
        return outcome;

    QFile input;
    if (!openInput(input, path))
        return outcome;
    // Everything that can be judged from the size is judged before the output is touched.
    const qint64 size = input.size();
    if (size < ivSize + aesBlockSize || (size - ivSize) % aesBlockSize != 0)
        return outcome;

    Digest encryptedMd5;
    Digest decryptedMd5;
    if (options.md5) {
        encryptedMd5 = startMd5();
        decryptedMd5 = startMd5();
        if (!encryptedMd5 || !decryptedMd5)
            return outcome;
    }

    unsigned char iv[ivSize];
    if (input.read(reinterpret_cast<char *>(iv), ivSize) != ivSize)
        return outcome;

    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr,
                                   reinterpret_cast<const unsigned char *>(key.constData()), iv) != 1)
        return outcome;

    const QString outputPath = outputPathFor(path);
    // The output is written at its literal path by a rename from an owner-only temporary file in
    // its folder, only at the very end: a failure anywhere leaves an existing output as it was.
    OutputFile output(outputPath);
    if (!output.open())
        return outcome;

    // With the digests, a ring of buffers lets them lag some blocks behind the decryption, so
    // that neither waits for the other at every block; without them, one buffer of each does.
    const std::size_t ring = options.md5 ? digestRing : 1;
    std::vector<ScrubbedBuffer> in;
    std::vector<ScrubbedBuffer> out;
    in.reserve(ring);
    out.reserve(ring);
    for (std::size_t i = 0; i < ring; ++i) {
        in.emplace_back(static_cast<std::size_t>(streamBlockSize));
        out.emplace_back(static_cast<std::size_t>(streamBlockSize + aesBlockSize));
    }
    // Declared after the buffers, so that they are done with them before the buffers go.
    std::optional<DigestThread> encryptedDigest;
    std::optional<DigestThread> decryptedDigest;
    if (options.md5) {
        encryptedDigest.emplace(encryptedMd5.get());
        decryptedDigest.emplace(decryptedMd5.get());
        encryptedDigest->add(iv, ivSize);
    }
    // Exactly the bytes whose count was checked above: a file that shrinks meanwhile fails, and
    // bytes appended meanwhile are not read.
    qint64 remaining = size - ivSize;
    for (std::size_t block = 0; remaining > 0; ++block) {
        if (options.stop.stop_requested())
            return outcome;
        ScrubbedBuffer &cipherText = in[block % ring];
        ScrubbedBuffer &plainText = out[block % ring];
        if (options.md5) {
            // The buffers' last block (this one's ring turn ago) must have gone into the digests.
            encryptedDigest->waitForRoom(ring - 1);
            decryptedDigest->waitForRoom(ring - 1);
        }
        const qint64 wanted = std::min(remaining, streamBlockSize);
        const qint64 got = input.read(reinterpret_cast<char *>(cipherText.data()), wanted);
        if (got != wanted)
            return outcome;
        remaining -= got;
        int produced = 0;
        if (EVP_DecryptUpdate(ctx.get(), plainText.data(), &produced, cipherText.data(),
                              static_cast<int>(got)) != 1)
            return outcome;
        if (!output.write(plainText.data(), produced))
            return outcome;
        if (options.md5) {
            encryptedDigest->add(cipherText.data(), got);
            decryptedDigest->add(plainText.data(), produced);
        }
    }
    if (options.md5) {
        if (!encryptedDigest->finish())
            return outcome;
        outcome.encryptedMd5 = finish(encryptedMd5);
    }
    // The last bytes go to a block of their own, since the digest may still be reading the others.
    unsigned char last[aesBlockSize * 2];
    int produced = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), last, &produced) != 1 || !output.write(last, produced)) {
        OPENSSL_cleanse(last, sizeof last);
        return outcome;
    }
    bool digested = true;
    if (options.md5) {
        decryptedDigest->add(last, produced);
        digested = decryptedDigest->finish();
    }
    OPENSSL_cleanse(last, sizeof last);
    if (!digested)
        return outcome;
    if (options.stop.stop_requested() || !output.commit())
        return outcome;
    outcome.outputPath = outputPath;
    outcome.decryptedMd5 = finish(decryptedMd5);
    return outcome;
}

} // namespace

bool EncryptionService::restoreKeyFromShares(const QStringList &shares)
{
    // Every failure, whatever raised it, is the same answer to the caller: no new key.
    try {
        auto secret =
            std::make_shared<const SecureText>(SecretSharingService().restoreSecretFromShares(shares));
        if (secret->value().isEmpty())
            return false;
        std::optional<QByteArray> key = keyFromSecret(secret->value());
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
    return decryptFile(path, DecryptionOptions()).outputPath;
}

DecryptionOutcome EncryptionService::decryptFile(const QString &path, const DecryptionOptions &options) const
{
    try {
        if (!_key)
            return {};
        return decryptInto(path, _key->value(), options);
    } catch (...) {
        return {};
    }
}

std::optional<QByteArray> EncryptionService::keyFromSecret(const QString &secretText)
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

std::optional<QString> EncryptionService::restoredSecret() const
{
    if (!_restoredSecret)
        return std::nullopt;
    return _restoredSecret->value();
}
