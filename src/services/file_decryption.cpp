#include "services/file_decryption.h"

#include "common/secure_memory.h"
#include "services/digest_thread.h"
#include "services/file_identities.h"
#include "services/file_names.h"
#include "services/key_decoding.h"
#include "services/output_file.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr qint64 aesBlockSize = 16;
constexpr qint64 ivSize = 16;
// Large enough that the per-call overhead vanishes, small enough that memory stays flat.
constexpr qint64 streamBlockSize = 1 << 20;
// A slot of the ring holds one block as read and the same block decrypted, which may come out one
// cipher block longer.
constexpr auto cipherSlotSize = static_cast<std::size_t>(streamBlockSize);
constexpr auto plainSlotSize = static_cast<std::size_t>(streamBlockSize + aesBlockSize);
// Blocks the digests may lag behind the decryption: enough to ride out the pauses of writing to
// the disk, few enough to keep memory under 20 MiB.
constexpr std::size_t digestRing = 4;
// Fewer first bytes than a cipher block say nothing of a key either way: an empty file looks as
// random as a wrong key's few bytes do.
constexpr qint64 judgedHeadMinimum = aesBlockSize;

// The folder as given, with a separator to join a name to, in the folder's own style, so that the
// path shown to the user reads as one.
QString asPrefix(const QString &folder)
{
#ifdef Q_OS_WIN
    if (folder.endsWith(u'\\') || folder.endsWith(u'/'))
        return folder;
    return folder + (folder.contains(u'/') && !folder.contains(u'\\') ? u'/' : u'\\');
#else
    return folder.endsWith(u'/') ? folder : folder + u'/';
#endif
}

// Dots in folder names are not extensions. The name is taken apart as a string, so that the bytes
// of a name that is not UTF-8 (carried as escapes) go through to the output's name unchanged.
QString outputPathFor(const QString &path, const QString &outputFolder)
{
    const QString name = QFileInfo(path).fileName();
    const QString folder =
        outputFolder.isEmpty() ? path.left(path.size() - name.size()) : asPrefix(outputFolder);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return folder + name + QStringLiteral("_decrypted");
    return folder + name.left(dot) + QStringLiteral("_decrypted") + name.mid(dot);
}

// Opens the file for reading if it is a regular file. On POSIX by the path's own bytes, and
// without waiting on a FIFO or a device put in its place after the check.
DecryptionFailure openRegularFile(QFile &input, const QString &path)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (!info.exists())
        return DecryptionFailure::InputMissing;
    if (!info.isFile())
        return DecryptionFailure::InputNotAFile;
    input.setFileName(path);
    return input.open(QIODevice::ReadOnly) ? DecryptionFailure::None : DecryptionFailure::InputUnreadable;
#else
    const int fd = ::open(FileNames::toNative(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
            return DecryptionFailure::InputMissing;
        case ENXIO:
        case ENODEV:
            return DecryptionFailure::InputNotAFile;
        default:
            return DecryptionFailure::InputUnreadable;
        }
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return DecryptionFailure::InputNotAFile;
    }
    if (!input.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
        ::close(fd);
        return DecryptionFailure::InputUnreadable;
    }
    return DecryptionFailure::None;
#endif
}

struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

using SecureBuffer = Secure<std::vector<unsigned char>>;

// One decryption of one file, its steps in the order they run. A step that fails names the cause
// and ends the decryption, and the members' ends clean up after it: the digest threads stop before
// the buffers they read go, the buffers that held plaintext are wiped, and the temporary output is
// removed.
class FileDecryption
{
public:
    explicit FileDecryption(const DecryptionOptions &options) : _options(options) {}

    DecryptionOutcome run(const QString &path, const QByteArray &key);

private:
    bool _openInput(const QString &path);
    bool _startDigests();
    bool _startCipher(const EVP_CIPHER *cipher, const QByteArray &key);
    bool _openOutput(const QString &outputPath);
    void _startStreaming();
    bool _streamBlocks();
    bool _checkInputUnchanged();
    bool _decryptLastBlock();
    QByteArray _digestInput();
    bool _checksMd5() const { return !_options.expectedMd5.isEmpty(); }
    void _collectHead(const unsigned char *plainText, int produced);
    bool _keepNoEarlierOutput(const QString &outputPath, const QByteArray &decryptedMd5);
    bool _earlierOutputLooksRandom(const QString &outputPath);
    bool _commit();
    bool _fail(DecryptionFailure failure)
    {
        _failure = failure;
        return false;
    }
    bool _outputFailed() { return _fail(_output->failure()); }

    const DecryptionOptions &_options;
    DecryptionFailure _failure = DecryptionFailure::None;
    QFile _input;
    qint64 _size = 0;
    // What tells that the file changed while it was read (its length, the time it was last
    // written), and which file it was, for the failed keys kept with it.
    std::optional<FileIdentity> _inputIdentity;
    Digest _decryptedMd5;
    unsigned char _iv[ivSize] = {};
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> _cipher;
    std::optional<OutputFile> _output;
    std::size_t _ring = 1;
    SecureBuffer _cipherSlots{std::vector<unsigned char>()};
    SecureBuffer _plainSlots{std::vector<unsigned char>()};
    // The last bytes go to a buffer of their own, since the digest may still be reading the slots.
    SecureBuffer _lastPlainText{std::vector<unsigned char>(static_cast<std::size_t>(2 * aesBlockSize))};
    // The first plaintext bytes (up to contentHeadSize), for what they say of the key, and how many
    // came out in all.
    SecureBuffer _head{std::vector<unsigned char>()};
    qint64 _headSize = 0;
    qint64 _plainSize = 0;
    std::optional<ContentEvidence> _content;
    // Declared after the buffers, so that it is done with them before the buffers go.
    std::optional<DigestThread> _decryptedDigest;
};

DecryptionOutcome FileDecryption::run(const QString &path, const QByteArray &key)
{
    DecryptionOutcome outcome;
    QByteArray decryptedMd5;
    const EVP_CIPHER *cipher = cipherForKeyLength(key.size());
    const QString outputPath = outputPathFor(path, _options.outputFolder);
    const bool written = [&] {
        if (cipher == nullptr)
            return _fail(DecryptionFailure::NoKey);
        if (_options.stop.stop_requested())
            return _fail(DecryptionFailure::Stopped);
        if (!_openInput(path) || !_startDigests() || !_startCipher(cipher, key) || !_openOutput(outputPath))
            return false;
        _startStreaming();
        if (!_streamBlocks() || !_checkInputUnchanged())
            return false;
        if (!_decryptLastBlock()) {
            if (_failure == DecryptionFailure::WrongKeyOrDamaged && _checksMd5())
                outcome.encryptedMd5 = _digestInput();
            return false;
        }
        if (_checksMd5())
            decryptedMd5 = digestValue(_decryptedMd5);
        return _keepNoEarlierOutput(outputPath, decryptedMd5) && _commit();
    }();
    outcome.inputIdentity = _inputIdentity;
    const bool kept = _failure == DecryptionFailure::KeptEarlierOutput ||
                      _failure == DecryptionFailure::KeptEarlierOutputLooksRandom;
    if (!written && !kept) {
        outcome.failure = _failure;
        if (_output)
            outcome.movedOutputPath = _output->movedTo();
        return outcome;
    }
    outcome.failure = _failure;
    outcome.content = _content;
    if (written)
        outcome.outputPath = outputPath;
    if (_checksMd5()) {
        outcome.decryptedMd5 = decryptedMd5;
        if (outcome.decryptedMd5 != _options.expectedMd5)
            outcome.encryptedMd5 = _digestInput();
    }
    return outcome;
}

// Everything that can be judged from the size is judged before the output is touched.
bool FileDecryption::_openInput(const QString &path)
{
    const DecryptionFailure opened = openRegularFile(_input, path);
    if (opened != DecryptionFailure::None)
        return _fail(opened);
    _inputIdentity = identityOfOpenFile(_input);
    _size = _inputIdentity ? _inputIdentity->size : _input.size();
    if (_size < ivSize + aesBlockSize)
        return _fail(DecryptionFailure::TooShort);
    if ((_size - ivSize) % aesBlockSize != 0)
        return _fail(DecryptionFailure::NotWholeBlocks);
    return true;
}

bool FileDecryption::_startDigests()
{
    if (!_checksMd5())
        return true;
    _decryptedMd5 = startMd5();
    return _decryptedMd5 != nullptr || _fail(DecryptionFailure::Unexpected);
}

bool FileDecryption::_startCipher(const EVP_CIPHER *cipher, const QByteArray &key)
{
    const qint64 got = _input.read(reinterpret_cast<char *>(_iv), ivSize);
    if (got != ivSize)
        return _fail(got < 0 ? DecryptionFailure::InputUnreadable : DecryptionFailure::InputChanged);
    _cipher.reset(EVP_CIPHER_CTX_new());
    return (_cipher &&
            EVP_DecryptInit_ex(_cipher.get(), cipher, nullptr,
                               reinterpret_cast<const unsigned char *>(key.constData()), _iv) == 1) ||
           _fail(DecryptionFailure::Unexpected);
}

// The output is written at its literal path by a rename from an owner-only temporary file in its
// folder, only at the very end: a failure anywhere leaves an existing output as it was. What would
// make the output the encrypted file itself is refused here, before anything is written.
bool FileDecryption::_openOutput(const QString &outputPath)
{
    _output.emplace(outputPath);
    return _output->open(OutputFile::identityOf(_input)) || _outputFailed();
}

// With the digest, the blocks take turns in a ring of slots, which lets the digest lag some blocks
// behind the decryption, so that neither waits for the other at every block; without it, one slot
// does.
void FileDecryption::_startStreaming()
{
    _ring = _checksMd5() ? digestRing : 1;
    _cipherSlots.mutableValue().resize(_ring * cipherSlotSize);
    _plainSlots.mutableValue().resize(_ring * plainSlotSize);
    _head.mutableValue().resize(static_cast<std::size_t>(contentHeadSize));
    if (_checksMd5())
        _decryptedDigest.emplace(_decryptedMd5.get());
}

// Exactly the bytes whose count was checked on opening: a file that shrinks meanwhile fails here,
// and one that grows fails once read (see _checkInputUnchanged).
bool FileDecryption::_streamBlocks()
{
    qint64 remaining = _size - ivSize;
    for (std::size_t block = 0; remaining > 0; ++block) {
        if (_options.stop.stop_requested())
            return _fail(DecryptionFailure::Stopped);
        const std::size_t slot = block % _ring;
        unsigned char *cipherText = _cipherSlots.mutableValue().data() + slot * cipherSlotSize;
        unsigned char *plainText = _plainSlots.mutableValue().data() + slot * plainSlotSize;
        // The slot's last block (one ring turn ago) must have gone into the digest.
        if (_decryptedDigest)
            _decryptedDigest->waitForRoom(_ring - 1);
        const qint64 wanted = std::min(remaining, streamBlockSize);
        const qint64 got = _input.read(reinterpret_cast<char *>(cipherText), wanted);
        if (got != wanted)
            return _fail(got < 0 ? DecryptionFailure::InputUnreadable : DecryptionFailure::InputChanged);
        remaining -= got;
        int produced = 0;
        if (EVP_DecryptUpdate(_cipher.get(), plainText, &produced, cipherText, static_cast<int>(got)) != 1)
            return _fail(DecryptionFailure::Unexpected);
        _collectHead(plainText, produced);
        if (!_output->write(plainText, produced))
            return _outputFailed();
        if (_decryptedDigest)
            _decryptedDigest->add(plainText, produced);
    }
    return true;
}

// A file still being copied (from a USB stick, or a download) grows, or is written in place, while
// it is read: its end is not yet there, and the padding verdict would blame the key. Judged before
// that verdict, and before the encrypted file's digest is given, which is then of no file at all.
bool FileDecryption::_checkInputUnchanged()
{
    if (!_inputIdentity)
        return true;
    const std::optional<FileIdentity> now = identityOfOpenFile(_input);
    return (now && *now == *_inputIdentity) || _fail(DecryptionFailure::InputChanged);
}

// The last block carries the padding, which is checked here: only a file that passes is committed.
bool FileDecryption::_decryptLastBlock()
{
    unsigned char *last = _lastPlainText.mutableValue().data();
    int produced = 0;
    if (EVP_DecryptFinal_ex(_cipher.get(), last, &produced) != 1)
        return _fail(DecryptionFailure::WrongKeyOrDamaged);
    _collectHead(last, produced);
    if (_headSize >= judgedHeadMinimum)
        _content = judgeContent(QByteArrayView(_head.value().data(), _headSize), _headSize == _plainSize);
    if (!_output->write(last, produced))
        return _outputFailed();
    if (!_decryptedDigest)
        return true;
    _decryptedDigest->add(last, produced);
    return _decryptedDigest->waitForAll() || _fail(DecryptionFailure::Unexpected);
}

void FileDecryption::_collectHead(const unsigned char *plainText, int produced)
{
    const qint64 taken = std::min<qint64>(produced, contentHeadSize - _headSize);
    std::copy_n(plainText, taken, _head.mutableValue().data() + _headSize);
    _headSize += taken;
    _plainSize += produced;
}

// The encrypted file's digest, in a second read of it: needed only when the decrypted bytes do not
// match the value the user gave (then it tells a damaged file from a mistyped value) or the key did
// not open the file (then it tells an intact file, and so a wrong key). A match, the usual case,
// costs one digest of the file beside the decryption and no second read. Empty when the file
// changed meanwhile, a stop is asked for, or it cannot be read again.
QByteArray FileDecryption::_digestInput()
{
    const Digest md5 = startMd5();
    if (!md5 || !_input.seek(0))
        return {};
    unsigned char *buffer = _cipherSlots.mutableValue().data();
    for (qint64 remaining = _size; remaining > 0;) {
        if (_options.stop.stop_requested())
            return {};
        const qint64 wanted = std::min(remaining, streamBlockSize);
        if (_input.read(reinterpret_cast<char *>(buffer), wanted) != wanted ||
            EVP_DigestUpdate(md5.get(), buffer, static_cast<std::size_t>(wanted)) != 1)
            return {};
        remaining -= wanted;
    }
    if (identityOfOpenFile(_input) != _inputIdentity)
        return {};
    return digestValue(md5);
}

// Every decryption that passes the padding used to replace an earlier output of the same name, and
// one wrong key in about 256 passes it: what the user recovered before would then give way to
// noise. So an earlier output stays when what came out this time is refuted by the MD5 value, or,
// without one, looks like the random bytes a wrong key gives while the earlier output does not.
// Where nothing stands at the name, the output is written all the same, for the user to judge.
// Taken at the last moment, when the digest is known; the temporary file then goes with the
// OutputFile.
bool FileDecryption::_keepNoEarlierOutput(const QString &outputPath, const QByteArray &decryptedMd5)
{
    if (_checksMd5()) {
        if (decryptedMd5 == _options.expectedMd5)
            return true;
        QFile earlier;
        // A file that may not be read is someone's all the same; anything else but a file at the
        // name (a link to nothing, a device) holds nothing to keep.
        const DecryptionFailure opened = openRegularFile(earlier, outputPath);
        const bool earlierOutput =
            opened == DecryptionFailure::None || opened == DecryptionFailure::InputUnreadable;
        return !earlierOutput || _fail(DecryptionFailure::KeptEarlierOutput);
    }
    if (!_content || !_content->looksRandom())
        return true;
    return _earlierOutputLooksRandom(outputPath) || _fail(DecryptionFailure::KeptEarlierOutputLooksRandom);
}

// Whether the earlier output's first bytes say as little as this decryption's; also when there is
// none, or it cannot be read, or is too short to tell, since then there is nothing to weigh.
bool FileDecryption::_earlierOutputLooksRandom(const QString &outputPath)
{
    QFile earlier;
    if (openRegularFile(earlier, outputPath) != DecryptionFailure::None)
        return true;
    SecureBuffer head{std::vector<unsigned char>(static_cast<std::size_t>(contentHeadSize))};
    const qint64 got = earlier.read(reinterpret_cast<char *>(head.mutableValue().data()), contentHeadSize);
    if (got < judgedHeadMinimum)
        return true;
    return judgeContent(QByteArrayView(head.value().data(), got), earlier.atEnd()).looksRandom();
}

bool FileDecryption::_commit()
{
    if (_options.stop.stop_requested())
        return _fail(DecryptionFailure::Stopped);
    return _output->commit() || _outputFailed();
}

} // namespace

DecryptionOutcome decryptFileWithKey(const QString &path, const QByteArray &key,
                                     const DecryptionOptions &options)
{
    return FileDecryption(options).run(path, key);
}
