// Faults from outside the program while a file is decrypted: odd things at the input or output
// path, a write that stops part-way, the input or its folder changed while it is read. Whatever
// happens, the user must get a failure or the complete plaintext, never a partial output, a
// damaged earlier output or a stray temporary file. These run as root too, so nothing here relies
// on file permissions. The faults made with POSIX means (FIFOs, links to devices, file size
// limits, /proc, removing what another program holds open) are skipped on Windows, which has none
// of them; the others run everywhere.

#include "encrypted_file_writer.h"
#include "read_file.h"
#include "services/encryption_service.h"
#include "services/output_file.h"
#include "share_generator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

const QByteArray key =
    QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QByteArray earlierOutput = QByteArrayLiteral("the output of an earlier decryption");

// Every byte is above 16, so no block boundary inside it can pass for PKCS#7 padding: any
// shortened copy of its ciphertext fails to decrypt instead of giving a plausible prefix.
QByteArray plaintextOf(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('A' + (i * 7 + i / 4096) % 26);
    return bytes;
}

// What a folder holds, down to the bytes of each file, to prove that a failure changed nothing.
using Snapshot = QMap<QString, QByteArray>;

Snapshot snapshotOf(const QString &folder)
{
    Snapshot snapshot;
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink()) {
            snapshot.insert(entry.fileName(), "<link to " + entry.symLinkTarget().toUtf8() + '>');
        } else if (entry.isDir()) {
            snapshot.insert(entry.fileName(), "<folder>");
            const Snapshot inside = snapshotOf(entry.filePath());
            for (auto it = inside.begin(); it != inside.end(); ++it)
                snapshot.insert(entry.fileName() + u'/' + it.key(), it.value());
        } else if (entry.isFile()) {
            QFile file(entry.filePath());
            snapshot.insert(entry.fileName(),
                            file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>");
        } else {
            snapshot.insert(entry.fileName(), "<special>");
        }
    }
    return snapshot;
}

#ifdef Q_OS_UNIX
// True while some descriptor of this process is open on `path`: the service has opened the input.
bool isOpenHere(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == target)
            return true;
    }
    return false;
}

// Runs `interfere` on a second thread as soon as the service has opened `input`, while the
// decryption goes on in this thread. Gives the decryption's result.
std::optional<QString> decryptWhile(const EncryptionService &service, const QString &input,
                                    const std::function<void()> &interfere)
{
    const QString canonicalInput = QFileInfo(input).canonicalFilePath();
    std::atomic<bool> finished{false};
    std::thread meddler([&] {
        while (!finished.load() && !isOpenHere(canonicalInput))
            std::this_thread::yield();
        interfere();
    });
    std::optional<QString> result = service.decryptFile(input);
    finished.store(true);
    meddler.join();
    return result;
}

// Lowers the file size limit for as long as it lives; SIGXFSZ is ignored meanwhile, so that a write
// past the limit fails with EFBIG instead of killing the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &_saved);
        _savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = _saved;
        lowered.rlim_cur = bytes;
        _active = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &_saved);
        std::signal(SIGXFSZ, _savedHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool isActive() const { return _active; }

private:
    rlimit _saved{};
    void (*_savedHandler)(int) = SIG_DFL;
    bool _active = false;
};
#endif

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

#ifdef Q_OS_UNIX
mode_t modeOf(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Sets the umask for as long as it lives.
class Umask
{
public:
    explicit Umask(mode_t mask) : _saved(::umask(mask)) {}
    ~Umask() { ::umask(_saved); }
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;

private:
    mode_t _saved;
};
#endif

enum class LinkTarget { Input, OtherFile, Nowhere, Folder };
enum class LeftoverKind { File, Link, Folder, HeldOpen };

enum class Fault {
    InputMissing,
    InputIsFolder,
    InputIsFifo,
    InputLinksToDevice,
    InputLinkDangles,
    OutputIsEmptyFolder,
    OutputIsFolderWithFile,
};

} // namespace

class TestFaultInjection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void faultAtPathLeavesNoTrace_data();
    void faultAtPathLeavesNoTrace();
    void writeFailingPartWayLeavesNoTrace_data();
    void writeFailingPartWayLeavesNoTrace();
    void inputShortenedWhileReadGivesNothingPartial();
    void inputRemovedWhileReadGivesNothingPartial();
    void outputFolderRemovedWhileWritingFails();
    void linkAtOutputIsReplacedNotFollowed_data();
    void linkAtOutputIsReplacedNotFollowed();
    void linkPlantedInSharedFolderByAnotherUser();
    void outputIsOwnerOnly_data();
    void outputIsOwnerOnly();
    void killLeavesOwnerOnlyTemporaryFileThatNextRunRemoves();
    void leftoverTemporaryFiles_data();
    void leftoverTemporaryFiles();
    void longNameDecryptsTwice_data();
    void longNameDecryptsTwice();
    void damagedFileShowsOnlyInMd5();
    void stopBetweenBlocksLeavesNoTrace_data();
    void stopBetweenBlocksLeavesNoTrace();

private:
    void verifyStillDecrypts();
    QString writeInput(const QString &name, qsizetype plaintextSize);

    EncryptionService _service;
    std::unique_ptr<QTemporaryDir> _folder;
    QByteArray _plaintext;
};

void TestFaultInjection::initTestCase()
{
    QVERIFY(_service.restoreKeyFromShares(ShareGenerator::sharesOfKey(key, 3, 3)));
}

void TestFaultInjection::init()
{
    _folder = std::make_unique<QTemporaryDir>();
    QVERIFY(_folder->isValid());
}

QString TestFaultInjection::writeInput(const QString &name, qsizetype plaintextSize)
{
    _plaintext = plaintextOf(plaintextSize);
    const QString path = _folder->filePath(name);
    if (!EncryptedFileWriter::writeFile(path, EncryptedFileWriter::fileContent(key, iv, _plaintext)))
        return {};
    return path;
}

// After any fault the same service must go on working: a fresh file decrypts completely.
void TestFaultInjection::verifyStillDecrypts()
{
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QByteArray plaintext = plaintextOf(100'000);
    const QString input = elsewhere.filePath(QStringLiteral("after.bin"));
    QVERIFY(EncryptedFileWriter::writeFile(input, EncryptedFileWriter::fileContent(key, iv, plaintext)));
    const std::optional<QString> output = _service.decryptFile(input);
    QCOMPARE(output, elsewhere.filePath(QStringLiteral("after_decrypted.bin")));
    QCOMPARE(readFile(*output), plaintext);
}

void TestFaultInjection::faultAtPathLeavesNoTrace_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("earlierOutputExists");

    QTest::newRow("input missing") << Fault::InputMissing << false;
    QTest::newRow("input missing, earlier output") << Fault::InputMissing << true;
    QTest::newRow("input is a folder") << Fault::InputIsFolder << false;
    QTest::newRow("input is a folder, earlier output") << Fault::InputIsFolder << true;
    QTest::newRow("input is a FIFO nobody writes to") << Fault::InputIsFifo << true;
    QTest::newRow("input links to an endless device") << Fault::InputLinksToDevice << true;
    QTest::newRow("input is a dangling link") << Fault::InputLinkDangles << true;
    QTest::newRow("output path is an empty folder") << Fault::OutputIsEmptyFolder << false;
    QTest::newRow("output path is a folder holding a file") << Fault::OutputIsFolderWithFile << false;
}

void TestFaultInjection::faultAtPathLeavesNoTrace()
{
    QFETCH(Fault, fault);
    QFETCH(bool, earlierOutputExists);

    const QString input = _folder->filePath(QStringLiteral("letter.enc"));
    const QString output = _folder->filePath(QStringLiteral("letter_decrypted.enc"));
    const QDir dir(_folder->path());
    switch (fault) {
    case Fault::InputMissing:
        break;
    case Fault::InputIsFolder:
        QVERIFY(dir.mkdir(QStringLiteral("letter.enc")));
        break;
#ifdef Q_OS_UNIX
    case Fault::InputIsFifo:
        QCOMPARE(mkfifo(QFile::encodeName(input).constData(), 0600), 0);
        break;
    case Fault::InputLinksToDevice:
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), input));
        break;
    case Fault::InputLinkDangles:
        QVERIFY(QFile::link(_folder->filePath(QStringLiteral("nowhere.enc")), input));
        break;
#else
    case Fault::InputIsFifo:
    case Fault::InputLinksToDevice:
    case Fault::InputLinkDangles:
        QSKIP("FIFOs and symbolic links to devices are POSIX");
#endif
    case Fault::OutputIsEmptyFolder:
    case Fault::OutputIsFolderWithFile:
        QVERIFY(!writeInput(QStringLiteral("letter.enc"), 1'000'000).isEmpty());
        QVERIFY(dir.mkdir(QStringLiteral("letter_decrypted.enc")));
        if (fault == Fault::OutputIsFolderWithFile)
            QVERIFY(EncryptedFileWriter::writeFile(output + QStringLiteral("/kept.txt"), earlierOutput));
        break;
    }
    if (earlierOutputExists)
        QVERIFY(EncryptedFileWriter::writeFile(output, earlierOutput));
    const Snapshot before = snapshotOf(_folder->path());

    QCOMPARE(_service.decryptFile(input), std::nullopt);

    QCOMPARE(snapshotOf(_folder->path()), before);
    verifyStillDecrypts();
}

void TestFaultInjection::writeFailingPartWayLeavesNoTrace_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("earlierOutputExists");

    // The limits fall before the first byte, inside the first block written, and mid-way through
    // a later one; the plaintext is several megabytes.
    for (qint64 limit : {qint64(0), qint64(4096), qint64(3 * 1024 * 1024 + 7)}) {
        QTest::addRow("limit %lld", static_cast<long long>(limit)) << limit << false;
        QTest::addRow("limit %lld, earlier output", static_cast<long long>(limit)) << limit << true;
    }
}

void TestFaultInjection::writeFailingPartWayLeavesNoTrace()
{
    QFETCH(qint64, limit);
    QFETCH(bool, earlierOutputExists);
#ifndef Q_OS_UNIX
    Q_UNUSED(limit)
    Q_UNUSED(earlierOutputExists)
    QSKIP("needs a file size limit (RLIMIT_FSIZE), which Windows lacks");
#else

    const QString input = writeInput(QStringLiteral("big.bin"), 5 * 1024 * 1024);
    QVERIFY(!input.isEmpty());
    const QString output = _folder->filePath(QStringLiteral("big_decrypted.bin"));
    if (earlierOutputExists)
        QVERIFY(EncryptedFileWriter::writeFile(output, earlierOutput));
    const Snapshot before = snapshotOf(_folder->path());

    std::optional<QString> result;
    {
        FileSizeLimit fileSizeLimit(static_cast<rlim_t>(limit));
        QVERIFY(fileSizeLimit.isActive());
        result = _service.decryptFile(input);
    }

    QCOMPARE(result, std::nullopt);
    QCOMPARE(snapshotOf(_folder->path()), before);
    verifyStillDecrypts();
#endif
}

void TestFaultInjection::inputShortenedWhileReadGivesNothingPartial()
{
#ifndef Q_OS_UNIX
    QSKIP("needs /proc to see the moment the input is open");
#else
    const QString input = writeInput(QStringLiteral("shrinking.bin"), 32 * 1024 * 1024);
    QVERIFY(!input.isEmpty());
    const QString output = _folder->filePath(QStringLiteral("shrinking_decrypted.bin"));
    QVERIFY(EncryptedFileWriter::writeFile(output, earlierOutput));
    const qint64 fullSize = QFileInfo(input).size();

    // Cut on a block boundary, so that only the read itself can notice.
    bool cut = false;
    const std::optional<QString> result =
        decryptWhile(_service, input, [&] { cut = QFile::resize(input, (fullSize / 2) & ~qint64(15)); });
    QVERIFY(cut);

    qInfo("the cut came %s", result ? "after the last read" : "before the end of the read");
    if (result) {
        // The cut came after the last read: then the whole plaintext, nothing less.
        QCOMPARE(*result, output);
        QCOMPARE(readFile(output), _plaintext);
    } else {
        QCOMPARE(readFile(output), earlierOutput);
    }
    QCOMPARE(QDir(_folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("shrinking.bin"), QStringLiteral("shrinking_decrypted.bin")}));
    verifyStillDecrypts();
#endif
}

void TestFaultInjection::inputRemovedWhileReadGivesNothingPartial()
{
#ifndef Q_OS_UNIX
    QSKIP("Windows removes no file that is open for reading");
#else
    const QString input = writeInput(QStringLiteral("vanishing.bin"), 32 * 1024 * 1024);
    QVERIFY(!input.isEmpty());
    const QString output = _folder->filePath(QStringLiteral("vanishing_decrypted.bin"));
    QVERIFY(EncryptedFileWriter::writeFile(output, earlierOutput));

    bool gone = false;
    const std::optional<QString> result = decryptWhile(_service, input, [&] { gone = QFile::remove(input); });
    QVERIFY(gone);

    // An open file outlives its name, so finishing the read is as right as giving up.
    qInfo("the decryption %s", result ? "finished from the open file" : "gave up");
    if (result) {
        QCOMPARE(*result, output);
        QCOMPARE(readFile(output), _plaintext);
    } else {
        QCOMPARE(readFile(output), earlierOutput);
    }
    QCOMPARE(QDir(_folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("vanishing_decrypted.bin")}));
    verifyStillDecrypts();
#endif
}

void TestFaultInjection::outputFolderRemovedWhileWritingFails()
{
#ifndef Q_OS_UNIX
    QSKIP("Windows removes no folder that holds an open file");
#else
    const QString subfolder = _folder->filePath(QStringLiteral("letters"));
    QVERIFY(QDir().mkdir(subfolder));
    const QString inputName = QStringLiteral("letter.bin");
    QVERIFY(!writeInput(QStringLiteral("letters/") + inputName, 32 * 1024 * 1024).isEmpty());
    const QString input = subfolder + u'/' + inputName;
    const QString output = subfolder + QStringLiteral("/letter_decrypted.bin");

    // Empties the folder, a temporary file of the service included, and removes it; stops if the
    // finished output is already there, since then there is nothing left to break.
    bool removed = false;
    const std::optional<QString> result = decryptWhile(_service, input, [&] {
        QDir dir(subfolder);
        while (!QFileInfo::exists(output)) {
            for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
                dir.remove(name);
            if (QDir().rmdir(subfolder)) {
                removed = true;
                return;
            }
            std::this_thread::yield();
        }
    });

    qInfo("the folder was %s", removed ? "removed while the output was written" : "still there at the end");
    if (removed) {
        QCOMPARE(result, std::nullopt);
        QVERIFY(!QFileInfo::exists(subfolder));
    } else {
        QCOMPARE(result, output);
        QCOMPARE(readFile(output), _plaintext);
    }
    verifyStillDecrypts();
#endif
}

void TestFaultInjection::linkAtOutputIsReplacedNotFollowed_data()
{
    QTest::addColumn<LinkTarget>("target");
    QTest::newRow("link to the input itself") << LinkTarget::Input;
    QTest::newRow("link to another file of the user") << LinkTarget::OtherFile;
    QTest::newRow("dangling link") << LinkTarget::Nowhere;
    QTest::newRow("link to a folder") << LinkTarget::Folder;
}

// A link at the output's name, planted or left over, is replaced as a link: neither the input nor
// whatever it points to is ever written.
void TestFaultInjection::linkAtOutputIsReplacedNotFollowed()
{
    QFETCH(LinkTarget, target);
#ifndef Q_OS_UNIX
    Q_UNUSED(target)
    QSKIP("making symbolic links needs a privilege on Windows");
#else
    const QString input = writeInput(QStringLiteral("letter.txt"), 100'000);
    QVERIFY(!input.isEmpty());
    const QString output = _folder->filePath(QStringLiteral("letter_decrypted.txt"));
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString victim = elsewhere.filePath(QStringLiteral(".bashrc"));
    QVERIFY(EncryptedFileWriter::writeFile(victim, "the user's own file"));
    QString linkTarget;
    switch (target) {
    case LinkTarget::Input:
        linkTarget = QStringLiteral("letter.txt");
        break;
    case LinkTarget::OtherFile:
        linkTarget = victim;
        break;
    case LinkTarget::Nowhere:
        linkTarget = elsewhere.filePath(QStringLiteral("nothing-here"));
        break;
    case LinkTarget::Folder:
        linkTarget = elsewhere.path();
        break;
    }
    QVERIFY(QFile::link(linkTarget, output));
    const QByteArray inputBytes = readFile(input);
    const Snapshot elsewhereBefore = snapshotOf(elsewhere.path());

    QCOMPARE(_service.decryptFile(input), output);

    QVERIFY(!QFileInfo(output).isSymLink());
    QCOMPARE(readFile(output), _plaintext);
    QCOMPARE(readFile(input), inputBytes);
    QCOMPARE(snapshotOf(elsewhere.path()), elsewhereBefore);
    QCOMPARE(entriesOf(_folder->path()),
             QStringList({QStringLiteral("letter.txt"), QStringLiteral("letter_decrypted.txt")}));
#endif
}

// In a folder all users share (mode 1777), another user plants a link at the output's name that
// points at the victim's own file. Needs root, to be two users.
void TestFaultInjection::linkPlantedInSharedFolderByAnotherUser()
{
#ifndef Q_OS_UNIX
    QSKIP("POSIX users and sticky folders");
#else
    if (::geteuid() != 0)
        QSKIP("needs root to act as a second user");
    const passwd *other = ::getpwnam("nobody");
    if (other == nullptr)
        QSKIP("no user 'nobody'");
    const QString shared = _folder->filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString input = shared + QStringLiteral("/letter.txt");
    _plaintext = plaintextOf(100'000);
    QVERIFY(EncryptedFileWriter::writeFile(input, EncryptedFileWriter::fileContent(key, iv, _plaintext)));
    const QString victim = _folder->filePath(QStringLiteral(".bashrc"));
    QVERIFY(EncryptedFileWriter::writeFile(victim, "the victim's own file"));
    const QString output = shared + QStringLiteral("/letter_decrypted.txt");
    QVERIFY(QFile::link(victim, output));
    QCOMPARE(::lchown(QFile::encodeName(output).constData(), other->pw_uid, other->pw_gid), 0);

    const std::optional<QString> result = _service.decryptFile(input);

    // Root may replace the other user's link; a plain user may not, and then the decryption fails.
    // Either way the victim's file is untouched.
    QCOMPARE(readFile(victim), QByteArray("the victim's own file"));
    QCOMPARE(result, output);
    QVERIFY(!QFileInfo(output).isSymLink());
    QCOMPARE(readFile(output), _plaintext);
    QCOMPARE(modeOf(output), mode_t(0600));
#endif
}

void TestFaultInjection::outputIsOwnerOnly_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<bool>("earlierOutputExists");
    QTest::newRow("umask 022") << 022 << false;
    QTest::newRow("umask 000") << 0 << false;
    QTest::newRow("umask 077") << 077 << false;
    QTest::newRow("umask 022, earlier output 0644") << 022 << true;
}

// The plaintext is the user's alone from the first byte written, whatever the umask.
void TestFaultInjection::outputIsOwnerOnly()
{
    QFETCH(int, umask);
    QFETCH(bool, earlierOutputExists);
#ifndef Q_OS_UNIX
    Q_UNUSED(umask)
    Q_UNUSED(earlierOutputExists)
    QSKIP("on Windows the output takes the folder's inherited access");
#else
    Umask mask(static_cast<mode_t>(umask));
    const QString input = writeInput(QStringLiteral("secret.pdf"), 8 * 1024 * 1024);
    QVERIFY(!input.isEmpty());
    const QString output = _folder->filePath(QStringLiteral("secret_decrypted.pdf"));
    if (earlierOutputExists) {
        QVERIFY(EncryptedFileWriter::writeFile(output, earlierOutput));
        QCOMPARE(::chmod(QFile::encodeName(output).constData(), 0644), 0);
    }

    // The temporary file is looked at while it is written.
    mode_t temporaryMode = 0;
    const std::optional<QString> result = decryptWhile(_service, input, [&] {
        for (int i = 0; i < 100000 && temporaryMode == 0; ++i) {
            for (const QString &name : entriesOf(_folder->path())) {
                if (OutputFile::isTemporaryName(QStringLiteral("secret_decrypted.pdf"), name))
                    temporaryMode = modeOf(_folder->filePath(name));
            }
        }
    });

    QCOMPARE(result, output);
    QCOMPARE(modeOf(output), mode_t(0600));
    if (temporaryMode != 0)
        QCOMPARE(temporaryMode, mode_t(0600));
    else
        qInfo("the temporary file was gone before it could be seen");
#endif
}

// kill -9 in the middle of a decryption leaves the temporary file; it is owner-only, named as
// what it is, and the next decryption of the same file removes it.
void TestFaultInjection::killLeavesOwnerOnlyTemporaryFileThatNextRunRemoves()
{
#ifndef Q_OS_UNIX
    QSKIP("needs fork and SIGKILL");
#else
    Umask mask(022);
    const QString input = writeInput(QStringLiteral("letter.txt"), 64 * 1024 * 1024);
    QVERIFY(!input.isEmpty());
    const QString outputName = QStringLiteral("letter_decrypted.txt");
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Decrypts again and again, so that the kill always finds a decryption mid-way.
        for (;;)
            (void)_service.decryptFile(input);
    }
    // Whatever happens below, the child does not outlive the test.
    auto reap = qScopeGuard([child] {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    });
    QString leftover;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QString &name : entriesOf(_folder->path())) {
                if (OutputFile::isTemporaryName(outputName, name) &&
                    QFileInfo(_folder->filePath(name)).size() > 0)
                    leftover = name;
            }
            return !leftover.isEmpty();
        }(),
        30000);
    ::kill(child, SIGKILL);
    QCOMPARE(::waitpid(child, nullptr, 0), child);
    reap.dismiss();

    QStringList left;
    for (const QString &name : entriesOf(_folder->path()))
        if (OutputFile::isTemporaryName(outputName, name))
            left << name;
    QVERIFY(!left.isEmpty());
    for (const QString &name : left) {
        QVERIFY2(name.startsWith(outputName + QStringLiteral(".veldrin-partial-")), qPrintable(name));
        QCOMPARE(modeOf(_folder->filePath(name)), mode_t(0600));
    }

    QCOMPARE(_service.decryptFile(input), _folder->filePath(outputName));
    QCOMPARE(readFile(_folder->filePath(outputName)), _plaintext);
    QCOMPARE(entriesOf(_folder->path()), QStringList({QStringLiteral("letter.txt"), outputName}));
#endif
}

void TestFaultInjection::leftoverTemporaryFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<LeftoverKind>("kind");
    QTest::addColumn<bool>("removed");

    const QString own = QStringLiteral("letter_decrypted.txt.veldrin-partial-");
    QTest::newRow("leftover of this output") << own + QStringLiteral("k3x9a0") << LeftoverKind::File << true;
    QTest::newRow("another leftover of it") << own + QStringLiteral("000000") << LeftoverKind::File << true;
    QTest::newRow("being written by another decryption") << QString() << LeftoverKind::HeldOpen << false;
    QTest::newRow("capital letters") << own + QStringLiteral("K3X9A0") << LeftoverKind::File << false;
    QTest::newRow("five letters") << own + QStringLiteral("k3x9a") << LeftoverKind::File << false;
    QTest::newRow("seven letters") << own + QStringLiteral("k3x9a0b") << LeftoverKind::File << false;
    QTest::newRow("of another output")
        << QStringLiteral("other_decrypted.txt.veldrin-partial-k3x9a0") << LeftoverKind::File << false;
    QTest::newRow("the user's own file")
        << QStringLiteral("letter_decrypted.txt.bak") << LeftoverKind::File << false;
#ifdef Q_OS_UNIX
    QTest::newRow("a link of that form") << own + QStringLiteral("k3x9a0") << LeftoverKind::Link << false;
#endif
    QTest::newRow("a folder of that form") << own + QStringLiteral("k3x9a0") << LeftoverKind::Folder << false;
}

// Exactly the leftovers of this output go, and only when no decryption is still writing them.
void TestFaultInjection::leftoverTemporaryFiles()
{
    QFETCH(QString, name);
    QFETCH(LeftoverKind, kind);
    QFETCH(bool, removed);

    const QString input = writeInput(QStringLiteral("letter.txt"), 100'000);
    QVERIFY(!input.isEmpty());
    const QString output = _folder->filePath(QStringLiteral("letter_decrypted.txt"));
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    std::unique_ptr<OutputFile> other;
    switch (kind) {
    case LeftoverKind::File:
        QVERIFY(EncryptedFileWriter::writeFile(_folder->filePath(name), "part of a plaintext"));
        break;
    case LeftoverKind::Link:
        QVERIFY(EncryptedFileWriter::writeFile(elsewhere.filePath(QStringLiteral("kept")), "kept"));
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("kept")), _folder->filePath(name)));
        break;
    case LeftoverKind::Folder:
        QVERIFY(QDir(_folder->path()).mkdir(name));
        break;
    case LeftoverKind::HeldOpen:
        other = std::make_unique<OutputFile>(output);
        QVERIFY(other->open());
        QVERIFY(other->write(reinterpret_cast<const unsigned char *>("partial"), 7));
        for (const QString &entry : entriesOf(_folder->path()))
            if (OutputFile::isTemporaryName(QStringLiteral("letter_decrypted.txt"), entry))
                name = entry;
        QVERIFY(!name.isEmpty());
        break;
    }

    QCOMPARE(_service.decryptFile(input), output);

    QCOMPARE(readFile(output), _plaintext);
    QStringList expected{QStringLiteral("letter.txt"), QStringLiteral("letter_decrypted.txt")};
    if (!removed)
        expected << name;
    expected.sort();
    QCOMPARE(entriesOf(_folder->path()), expected);
    if (kind == LeftoverKind::Link)
        QCOMPARE(readFile(elsewhere.filePath(QStringLiteral("kept"))), QByteArray("kept"));
    other.reset();
    if (kind == LeftoverKind::HeldOpen)
        QVERIFY(!QFileInfo::exists(_folder->filePath(name)));
}

void TestFaultInjection::longNameDecryptsTwice_data()
{
    QTest::addColumn<QString>("inputName");
    // The output names are 255 units long, the most a name may be on Linux and Windows alike.
    QTest::newRow("ASCII, 255 bytes") << QString(241, u'n') + QStringLiteral(".txt");
    QTest::newRow("ASCII, 249 bytes") << QString(235, u'n') + QStringLiteral(".txt");
    QTest::newRow("ASCII, 255 bytes, no extension") << QString(245, u'n');
    QTest::newRow("Chinese, 254 bytes") << QString(80, QChar(0x4FE1)) + QStringLiteral(".txt");
    QTest::newRow("ASCII, 41 bytes") << QString(27, u'n') + QStringLiteral(".txt");
}

// The temporary name never outgrows the output's: a name that fits decrypts every time.
void TestFaultInjection::longNameDecryptsTwice()
{
    QFETCH(QString, inputName);
    const QString input = writeInput(inputName, 100'000);
    QVERIFY(!input.isEmpty());
    const qsizetype dot = inputName.lastIndexOf(u'.');
    const QString outputName = dot < 0
                                   ? inputName + QStringLiteral("_decrypted")
                                   : inputName.left(dot) + QStringLiteral("_decrypted") + inputName.mid(dot);
    QVERIFY(outputName.toUtf8().size() <= 255);
    const QString temporary = OutputFile::temporaryName(outputName, QStringLiteral("abc123"));
    QVERIFY(temporary.toUtf8().size() <= std::max<qsizetype>(outputName.toUtf8().size(), 64));
    QVERIFY(temporary.size() <= std::max<qsizetype>(outputName.size(), 64));
    QVERIFY(OutputFile::isTemporaryName(outputName, temporary));

    for (int run = 0; run < 2; ++run) {
        QCOMPARE(_service.decryptFile(input), _folder->filePath(outputName));
        QCOMPARE(readFile(_folder->filePath(outputName)), _plaintext);
    }
    QStringList expected{inputName, outputName};
    expected.sort();
    QCOMPARE(entriesOf(_folder->path()), expected);
}

// One flipped byte in the middle spoils 17 bytes of the plaintext but passes the padding check:
// the decryption succeeds, and only the digests tell.
void TestFaultInjection::damagedFileShowsOnlyInMd5()
{
    const QString input = writeInput(QStringLiteral("photo.jpg"), 3 * 1024 * 1024 + 5);
    QVERIFY(!input.isEmpty());
    const QByteArray intact = readFile(input);
    QByteArray damaged = intact;
    damaged[damaged.size() / 2] = char(damaged.at(damaged.size() / 2) ^ 0x40);
    QVERIFY(EncryptedFileWriter::writeFile(input, damaged));

    DecryptionOptions options;
    options.md5 = true;
    const DecryptionOutcome outcome = _service.decryptFile(input, options);

    QCOMPARE(outcome.outputPath, _folder->filePath(QStringLiteral("photo_decrypted.jpg")));
    const QByteArray written = readFile(*outcome.outputPath);
    QCOMPARE(written.size(), _plaintext.size());
    qsizetype wrong = 0;
    for (qsizetype i = 0; i < written.size(); ++i)
        wrong += written.at(i) != _plaintext.at(i);
    QCOMPARE(wrong, qsizetype(17));
    QCOMPARE(outcome.decryptedMd5, QCryptographicHash::hash(written, QCryptographicHash::Md5));
    QVERIFY(outcome.decryptedMd5 != QCryptographicHash::hash(_plaintext, QCryptographicHash::Md5));
    QCOMPARE(outcome.encryptedMd5, QCryptographicHash::hash(damaged, QCryptographicHash::Md5));
    QVERIFY(outcome.encryptedMd5 != QCryptographicHash::hash(intact, QCryptographicHash::Md5));
}

void TestFaultInjection::stopBetweenBlocksLeavesNoTrace_data()
{
    QTest::addColumn<bool>("earlierOutputExists");
    QTest::addColumn<bool>("beforeStart");
    QTest::newRow("stopped mid-way") << false << false;
    QTest::newRow("stopped mid-way, earlier output") << true << false;
    QTest::newRow("stopped before it starts, earlier output") << true << true;
}

// A stop asked for while the file is decrypted ends it at the next block: the temporary file goes
// and an earlier output stays as it was.
void TestFaultInjection::stopBetweenBlocksLeavesNoTrace()
{
    QFETCH(bool, earlierOutputExists);
    QFETCH(bool, beforeStart);
    const QString input = writeInput(QStringLiteral("big.bin"), 64 * 1024 * 1024);
    QVERIFY(!input.isEmpty());
    const QString output = _folder->filePath(QStringLiteral("big_decrypted.bin"));
    if (earlierOutputExists)
        QVERIFY(EncryptedFileWriter::writeFile(output, earlierOutput));
    const Snapshot before = snapshotOf(_folder->path());

    std::stop_source stop;
    if (beforeStart)
        stop.request_stop();
    DecryptionOptions options;
    options.md5 = true;
    options.stop = stop.get_token();
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        // As soon as the temporary file has grown past its first block.
        while (!done.load()) {
            for (const QString &name : entriesOf(_folder->path())) {
                if (OutputFile::isTemporaryName(QStringLiteral("big_decrypted.bin"), name) &&
                    QFileInfo(_folder->filePath(name)).size() > (1 << 20)) {
                    stop.request_stop();
                    return;
                }
            }
            std::this_thread::yield();
        }
    });
    const DecryptionOutcome outcome = _service.decryptFile(input, options);
    done.store(true);
    stopper.join();

    QVERIFY(stop.stop_requested());
    QCOMPARE(outcome.outputPath, std::nullopt);
    QCOMPARE(outcome.decryptedMd5, QByteArray());
    QCOMPARE(snapshotOf(_folder->path()), before);
    verifyStillDecrypts();
}

QTEST_GUILESS_MAIN(TestFaultInjection)
#include "test_fault_injection.moc"
