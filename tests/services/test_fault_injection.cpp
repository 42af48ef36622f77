// Faults from outside the program while a file is decrypted: odd things at the input or output
// path, a write that stops part-way, the input or its folder changed while it is read. Whatever
// happens, the user must get a failure or the complete plaintext, never a partial output, a
// damaged earlier output or a stray temporary file. These run as root too, so nothing here relies
// on file permissions. The faults made with POSIX means (FIFOs, links to devices, file size
// limits, /proc, removing what another program holds open) are skipped on Windows, which has none
// of them; the others run everywhere. Where a second user is needed (root only), `setpriv` acts as
// "nobody", or a child process becomes that user.

#include "encrypted_file_writer.h"
#include "read_file.h"
#include "scratch_disk.h"
#include "services/encryption_service.h"
#include "services/output_file.h"
#include "share_generator.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

// What OutputFile lets a test do that no caller of it can: meddle at set moments as another program
// would, and take the named temporary file that file systems without unnamed files get. For as long
// as it lives.
class OutputFileSeam
{
public:
    using Moment = OutputFile::Moment;
    using Meddler = std::function<void(Moment, const QString &folder, const QString &name)>;

    explicit OutputFileSeam(Meddler meddler, bool unnamed = true)
    {
        OutputFile::_seam = std::move(meddler);
        OutputFile::_unnamedAllowed = unnamed;
    }
    ~OutputFileSeam()
    {
        OutputFile::_seam = nullptr;
        OutputFile::_unnamedAllowed = true;
        OutputFile::_syncRange = nullptr;
    }
    // Stands in for the write-back step's system call while the seam lives.
    void replaceWriteback(std::function<int(int fd, qint64 offset, qint64 length, unsigned flags)> call)
    {
        OutputFile::_syncRange = std::move(call);
    }
    OutputFileSeam(const OutputFileSeam &) = delete;
    OutputFileSeam &operator=(const OutputFileSeam &) = delete;
};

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
// decryption goes on in this thread. Gives the decryption's outcome.
DecryptionOutcome decryptWhile(const EncryptionService &service, const QString &input,
                               const std::function<void()> &interfere)
{
    const QString canonicalInput = QFileInfo(input).canonicalFilePath();
    std::atomic<bool> finished{false};
    std::thread meddler([&] {
        while (!finished.load() && !isOpenHere(canonicalInput))
            std::this_thread::yield();
        interfere();
    });
    DecryptionOutcome outcome = service.decryptFile(input, DecryptionOptions());
    finished.store(true);
    meddler.join();
    return outcome;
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

// The temporary files of the output named `outputName` in `folder` that process `pid` has open or
// left: those with a name, and on Linux also the unnamed ones, seen through the process's
// descriptors. Each is a path that stat() follows to the file.
QStringList temporaryFilesOf(const QString &folder, const QString &outputName,
                             const QString &pid = QStringLiteral("self"))
{
    QStringList found;
    for (const QString &name : entriesOf(folder)) {
        if (OutputFile::isTemporaryName(outputName, name))
            found << QDir(folder).filePath(name);
    }
#ifdef Q_OS_LINUX
    const QString unnamed = QFileInfo(folder).canonicalFilePath() + QStringLiteral("/#");
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        if (target.startsWith(unnamed) && target.endsWith(QLatin1StringView(" (deleted)")))
            found << fds.filePath(fd);
    }
#else
    Q_UNUSED(pid)
#endif
    return found;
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

struct stat statOf(const QString &path)
{
    struct stat info
    {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

// "nobody", when this test runs as root and so can act as another user too.
const passwd *otherUser()
{
    return ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
}

// Runs a shell command as `user`, the way another user's program would run beside this one.
bool runAs(const passwd *user, const QString &command, const QStringList &arguments)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        return false;
    return QProcess::execute(setpriv, QStringList{QStringLiteral("--reuid=%1").arg(user->pw_uid),
                                                  QStringLiteral("--regid=%1").arg(user->pw_gid),
                                                  QStringLiteral("--clear-groups"), QStringLiteral("sh"),
                                                  QStringLiteral("-c"), command, QStringLiteral("sh")} +
                                          arguments) == 0;
}

// Runs `work` in a child process that has become `user`, and gives the number it ends with, or -1.
int inChildAs(const passwd *user, const std::function<int()> &work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const bool dropped = ::setgroups(0, nullptr) == 0 &&
                             ::setresgid(user->pw_gid, user->pw_gid, user->pw_gid) == 0 &&
                             ::setresuid(user->pw_uid, user->pw_uid, user->pw_uid) == 0;
        ::_exit(dropped ? work() : 255);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

#endif

enum class LinkTarget { OtherFile, Nowhere, Folder };
enum class LeftoverKind { File, Link, Folder, HeldOpen, OtherUsers, SecondName };
enum class Swapped { TemporaryFile, Output };
enum class Refusal { DiskFull, FolderOfAnotherUser };

enum class Fault {
    InputMissing,
    InputIsFolder,
    InputIsFifo,
    InputLinksToDevice,
    InputLinkDangles,
    OutputIsEmptyFolder,
    OutputIsFolderWithFile,
    OutputIsFifo,
    OutputIsReadOnly,
    InputLinksToOutput,
    OutputIsSecondNameOfInput,
    OutputLinksToInput,
    OutputLinksToLinkToInput,
};
enum class WritebackStep { Start, Wait };
enum class InputChange { Grows, RewrittenInPlace };
enum class OutputNameChange { FolderMade, EarlierOutputMadeReadOnly, LinkToInputMade };
enum class FolderMove { MovedAway, MovedAndReplaced };
enum class GivenMd5 { OfPlaintext, OfEncryptedFile, OfNeither };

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
    void refusedByTheDiskNamesItsCause_data();
    void refusedByTheDiskNamesItsCause();
    void writebackErrorFailsTheDecryption_data();
    void writebackErrorFailsTheDecryption();
    void inputChangedWhileReadIsNotBlamedOnTheKey_data();
    void inputChangedWhileReadIsNotBlamedOnTheKey();
    void outputNameChangedDuringDecryptionIsCheckedAgain_data();
    void outputNameChangedDuringDecryptionIsCheckedAgain();
    void tooLongOutputNameHasItsOwnCause();
    void folderMovedDuringDecryptionIsNoSuccess_data();
    void folderMovedDuringDecryptionIsNoSuccess();
    void inputShortenedWhileReadGivesNothingPartial();
    void inputRemovedWhileReadGivesNothingPartial();
    void outputFolderRemovedWhileWritingFails();
    void linkAtOutputIsReplacedNotFollowed_data();
    void linkAtOutputIsReplacedNotFollowed();
    void linkPlantedInSharedFolderByAnotherUser();
    void swapInSharedFolderIsNeverASuccess_data();
    void swapInSharedFolderIsNeverASuccess();
    void temporaryFileIsUnnamedWhereTheFileSystemAllows_data();
    void temporaryFileIsUnnamedWhereTheFileSystemAllows();
    void outputIsOwnerOnly_data();
    void outputIsOwnerOnly();
    void killLeavesOwnerOnlyTemporaryFileThatNextRunRemoves_data();
    void killLeavesOwnerOnlyTemporaryFileThatNextRunRemoves();
    void leftoverTemporaryFiles_data();
    void leftoverTemporaryFiles();
    void cleanUpSparesFileOfRunningDecryption_data();
    void cleanUpSparesFileOfRunningDecryption();
    void longNameDecryptsTwice_data();
    void longNameDecryptsTwice();
    void damagedFileShowsOnlyInMd5();
    void encryptedDigestOnlyWhenItTellsMore_data();
    void encryptedDigestOnlyWhenItTellsMore();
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
    QTest::addColumn<DecryptionFailure>("cause");

    const auto inputMissing = DecryptionFailure::InputMissing;
    const auto inputNotAFile = DecryptionFailure::InputNotAFile;
    QTest::newRow("input missing") << Fault::InputMissing << false << inputMissing;
    QTest::newRow("input missing, earlier output") << Fault::InputMissing << true << inputMissing;
    QTest::newRow("input is a folder") << Fault::InputIsFolder << false << inputNotAFile;
    QTest::newRow("input is a folder, earlier output") << Fault::InputIsFolder << true << inputNotAFile;
    QTest::newRow("input is a FIFO nobody writes to") << Fault::InputIsFifo << true << inputNotAFile;
    QTest::newRow("input links to an endless device") << Fault::InputLinksToDevice << true << inputNotAFile;
    QTest::newRow("input is a dangling link") << Fault::InputLinkDangles << true << inputMissing;
    QTest::newRow("output path is an empty folder")
        << Fault::OutputIsEmptyFolder << false << DecryptionFailure::OutputNotAFile;
    QTest::newRow("output path is a folder holding a file")
        << Fault::OutputIsFolderWithFile << false << DecryptionFailure::OutputNotAFile;
    QTest::newRow("output path is a FIFO")
        << Fault::OutputIsFifo << false << DecryptionFailure::OutputNotAFile;
    // The user protected the earlier output: it is kept, on every system.
    QTest::newRow("earlier output is read-only")
        << Fault::OutputIsReadOnly << true << DecryptionFailure::OutputReadOnly;
    // The chosen file is a link to the output's name, so that name holds the encrypted file itself.
    QTest::newRow("input is a link to the output's name")
        << Fault::InputLinksToOutput << false << DecryptionFailure::OutputIsInput;
    QTest::newRow("output's name is a second name of the input")
        << Fault::OutputIsSecondNameOfInput << false << DecryptionFailure::OutputIsInput;
    QTest::newRow("output's name is a link to the input")
        << Fault::OutputLinksToInput << false << DecryptionFailure::OutputIsInput;
    QTest::newRow("output's name is a link to a link to the input")
        << Fault::OutputLinksToLinkToInput << false << DecryptionFailure::OutputIsInput;
}

// Each is refused, with its cause, before a temporary file is even made.
void TestFaultInjection::faultAtPathLeavesNoTrace()
{
    QFETCH(Fault, fault);
    QFETCH(bool, earlierOutputExists);
    QFETCH(DecryptionFailure, cause);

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
    case Fault::OutputIsFifo:
        QVERIFY(!writeInput(QStringLiteral("letter.enc"), 100'000).isEmpty());
        QCOMPARE(mkfifo(QFile::encodeName(output).constData(), 0600), 0);
        break;
    case Fault::InputLinksToOutput:
        QVERIFY(!writeInput(QStringLiteral("letter_decrypted.enc"), 100'000).isEmpty());
        QVERIFY(QFile::link(QStringLiteral("letter_decrypted.enc"), input));
        break;
    case Fault::OutputIsSecondNameOfInput:
        QVERIFY(!writeInput(QStringLiteral("letter.enc"), 100'000).isEmpty());
        QCOMPARE(::link(QFile::encodeName(input).constData(), QFile::encodeName(output).constData()), 0);
        break;
    case Fault::OutputLinksToInput:
        QVERIFY(!writeInput(QStringLiteral("letter.enc"), 100'000).isEmpty());
        QVERIFY(QFile::link(QStringLiteral("letter.enc"), output));
        break;
    case Fault::OutputLinksToLinkToInput:
        QVERIFY(!writeInput(QStringLiteral("letter.enc"), 100'000).isEmpty());
        QVERIFY(QFile::link(QStringLiteral("letter.enc"), _folder->filePath(QStringLiteral("shortcut"))));
        QVERIFY(QFile::link(QStringLiteral("shortcut"), output));
        break;
#else
    case Fault::InputIsFifo:
    case Fault::InputLinksToDevice:
    case Fault::InputLinkDangles:
    case Fault::OutputIsFifo:
    case Fault::InputLinksToOutput:
    case Fault::OutputIsSecondNameOfInput:
    case Fault::OutputLinksToInput:
    case Fault::OutputLinksToLinkToInput:
        QSKIP("FIFOs and links are POSIX here");
#endif
    case Fault::OutputIsEmptyFolder:
    case Fault::OutputIsFolderWithFile:
        QVERIFY(!writeInput(QStringLiteral("letter.enc"), 1'000'000).isEmpty());
        QVERIFY(dir.mkdir(QStringLiteral("letter_decrypted.enc")));
        if (fault == Fault::OutputIsFolderWithFile)
            QVERIFY(EncryptedFileWriter::writeFile(output + QStringLiteral("/kept.txt"), earlierOutput));
        break;
    case Fault::OutputIsReadOnly:
        QVERIFY(!writeInput(QStringLiteral("letter.enc"), 100'000).isEmpty());
        break;
    }
    if (earlierOutputExists)
        QVERIFY(EncryptedFileWriter::writeFile(output, earlierOutput));
    // Made writable again at the end, so that the folder can go on every system.
    auto writable = qScopeGuard([&] {
        if (fault == Fault::OutputIsReadOnly)
            QFile::setPermissions(output, QFile::ReadOwner | QFile::WriteOwner);
    });
    if (fault == Fault::OutputIsReadOnly)
        QVERIFY(QFile::setPermissions(output, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const Snapshot before = snapshotOf(_folder->path());
    bool created = false;
    const OutputFileSeam seam([&](OutputFileSeam::Moment moment, const QString &, const QString &) {
        created = created || moment == OutputFileSeam::Moment::Created;
    });

    const DecryptionOutcome outcome = _service.decryptFile(input, DecryptionOptions());

    QCOMPARE(outcome.outputPath, std::nullopt);
    QCOMPARE(outcome.failure, cause);
    QVERIFY2(!created, "a temporary file was made");
    QCOMPARE(snapshotOf(_folder->path()), before);
    if (fault == Fault::OutputIsReadOnly)
        QVERIFY(!(QFile::permissions(output) & QFile::WriteOwner));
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

    DecryptionOutcome outcome;
    {
        FileSizeLimit fileSizeLimit(static_cast<rlim_t>(limit));
        QVERIFY(fileSizeLimit.isActive());
        outcome = _service.decryptFile(input, DecryptionOptions());
    }

    QCOMPARE(outcome.outputPath, std::nullopt);
    // As a file past FAT's 4 GiB would fail: the limit is the file system's, not the disk's room.
    QCOMPARE(outcome.failure, DecryptionFailure::OutputTooLarge);
    QCOMPARE(snapshotOf(_folder->path()), before);
    verifyStillDecrypts();
#endif
}

void TestFaultInjection::refusedByTheDiskNamesItsCause_data()
{
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<bool>("earlierOutputExists");
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<DecryptionFailure>("cause");

    for (const bool unnamed : {true, false}) {
        const char *kind = unnamed ? "unnamed temporary file" : "named temporary file";
        for (const bool earlier : {false, true}) {
            const char *output = earlier ? ", earlier output" : "";
            QTest::addRow("disk full%s, %s", output, kind)
                << Refusal::DiskFull << earlier << unnamed << DecryptionFailure::DiskFull;
            QTest::addRow("folder of another user%s, %s", output, kind)
                << Refusal::FolderOfAnotherUser << earlier << unnamed << DecryptionFailure::NoPermission;
        }
    }
}

// A disk too small for the output, and a folder the user may read but not write to (a file
// another user shares): the cause is named, and nothing changes.
void TestFaultInjection::refusedByTheDiskNamesItsCause()
{
    QFETCH(Refusal, refusal);
    QFETCH(bool, earlierOutputExists);
    QFETCH(bool, unnamed);
    QFETCH(DecryptionFailure, cause);
#ifndef Q_OS_UNIX
    Q_UNUSED(refusal)
    Q_UNUSED(earlierOutputExists)
    Q_UNUSED(unnamed)
    Q_UNUSED(cause)
    QSKIP("mounts and POSIX users");
#else
    const OutputFileSeam seam(nullptr, unnamed);
    const QString folder = _folder->filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkdir(folder));
    std::optional<ScratchDisk> disk;
    if (refusal == Refusal::DiskFull) {
        disk.emplace(folder, 4 << 20);
        if (!disk->isMounted())
            QSKIP("needs root, and the right to mount a file system");
    }
    const QString input = writeInput(QStringLiteral("disk/letter.bin"), 3 << 20);
    QVERIFY(!input.isEmpty());
    const QString output = folder + QStringLiteral("/letter_decrypted.bin");
    if (earlierOutputExists)
        QVERIFY(EncryptedFileWriter::writeFile(output, earlierOutput));
    const Snapshot before = snapshotOf(folder);

    DecryptionFailure failure = DecryptionFailure::None;
    if (refusal == Refusal::DiskFull) {
        failure = _service.decryptFile(input, DecryptionOptions()).failure;
    } else if (const passwd *user = otherUser()) {
        // This folder is root's; the decryption runs as the other user, who may read it only.
        QCOMPARE(::chmod(QFile::encodeName(_folder->path()).constData(), 0755), 0);
        const int code = inChildAs(
            user, [&] { return static_cast<int>(_service.decryptFile(input, DecryptionOptions()).failure); });
        QVERIFY(code >= 0);
        failure = static_cast<DecryptionFailure>(code);
    } else {
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        failure = _service.decryptFile(input, DecryptionOptions()).failure;
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    }

    QCOMPARE(failure, cause);
    QCOMPARE(snapshotOf(folder), before);
    disk.reset();
    verifyStillDecrypts();
#endif
}

void TestFaultInjection::writebackErrorFailsTheDecryption_data()
{
    QTest::addColumn<WritebackStep>("step");
    QTest::addColumn<int>("error");
    QTest::addColumn<DecryptionFailure>("cause");
    QTest::newRow("start, disk full") << WritebackStep::Start << ENOSPC << DecryptionFailure::DiskFull;
    QTest::newRow("start, input/output error")
        << WritebackStep::Start << EIO << DecryptionFailure::WriteFailed;
    QTest::newRow("wait, disk full") << WritebackStep::Wait << ENOSPC << DecryptionFailure::DiskFull;
    QTest::newRow("wait, input/output error") << WritebackStep::Wait << EIO << DecryptionFailure::WriteFailed;
}

// The write-back step reports the file's write error and clears it, so that the flushes after it
// succeed: the one report must fail the decryption, once, wherever it comes.
void TestFaultInjection::writebackErrorFailsTheDecryption()
{
    QFETCH(WritebackStep, step);
    QFETCH(int, error);
    QFETCH(DecryptionFailure, cause);
#ifndef Q_OS_LINUX
    Q_UNUSED(step)
    Q_UNUSED(error)
    Q_UNUSED(cause)
    QSKIP("the write-back step is Linux's");
#else
    // Past the 64 MiB that the write-back may lag behind, so that it is also waited for.
    const QString input = writeInput(QStringLiteral("large.bin"), 80 << 20);
    QVERIFY(!input.isEmpty());
    const QString output = _folder->filePath(QStringLiteral("large_decrypted.bin"));
    QVERIFY(EncryptedFileWriter::writeFile(output, earlierOutput));
    OutputFileSeam seam(nullptr);
    bool failed = false;
    seam.replaceWriteback([&](int fd, qint64 offset, qint64 length, unsigned flags) {
        const bool waits = (flags & SYNC_FILE_RANGE_WAIT_AFTER) != 0;
        if (!failed && waits == (step == WritebackStep::Wait)) {
            failed = true;
            errno = error;
            return -1;
        }
        return ::sync_file_range(fd, offset, length, flags);
    });

    DecryptionOptions options;
    options.expectedMd5 = QCryptographicHash::hash(_plaintext, QCryptographicHash::Md5);
    const DecryptionOutcome outcome = _service.decryptFile(input, options);

    QVERIFY(failed);
    QCOMPARE(outcome.outputPath, std::nullopt);
    QCOMPARE(outcome.failure, cause);
    QCOMPARE(readFile(output), earlierOutput);
    // The flushing thread lets go of its descriptor of the unnamed file once its flush is done.
    QTRY_COMPARE(temporaryFilesOf(_folder->path(), QStringLiteral("large_decrypted.bin")), QStringList());
    QVERIFY(outcome.decryptedMd5.isEmpty());
#endif
}

void TestFaultInjection::inputChangedWhileReadIsNotBlamedOnTheKey_data()
{
    QTest::addColumn<InputChange>("change");
    QTest::newRow("still being copied: grows") << InputChange::Grows;
    QTest::newRow("written in place, same length") << InputChange::RewrittenInPlace;
}

// A file still being copied is read while its end is not yet there. The padding would then blame
// the key, and the encrypted file's digest would be of no file at all.
void TestFaultInjection::inputChangedWhileReadIsNotBlamedOnTheKey()
{
    QFETCH(InputChange, change);
    const QString input = writeInput(QStringLiteral("copying.bin"), 3 << 20);
    QVERIFY(!input.isEmpty());
    const QByteArray whole = readFile(input);
    // Half copied, on a block boundary, as a copy that is under way leaves it.
    const qint64 half = (whole.size() / 2) & ~qint64(15);
    if (change == InputChange::Grows)
        QVERIFY(EncryptedFileWriter::writeFile(input, whole.left(half)));
    // Written long ago, so that a change now shows in the time however coarse its clock.
    {
        QFile file(input);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(
            file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3), QFileDevice::FileModificationTime));
    }
    const QString output = _folder->filePath(QStringLiteral("copying_decrypted.bin"));
    QVERIFY(EncryptedFileWriter::writeFile(output, earlierOutput));
    // The input is open and its length taken by the time the output's temporary file exists.
    bool changed = false;
    const OutputFileSeam seam([&](OutputFileSeam::Moment moment, const QString &, const QString &) {
        if (moment != OutputFileSeam::Moment::Created || changed)
            return;
        QFile file(input);
        if (!file.open(QIODevice::ReadWrite))
            return;
        if (change == InputChange::Grows)
            changed = file.seek(half) && file.write(whole.mid(half)) == whole.size() - half;
        else
            changed = file.seek(16) && file.write(whole.mid(16, 16)) == 16;
    });

    DecryptionOptions options;
    options.expectedMd5 = QCryptographicHash::hash(whole, QCryptographicHash::Md5);
    const DecryptionOutcome outcome = _service.decryptFile(input, options);

    QVERIFY(changed);
    QCOMPARE(outcome.failure, DecryptionFailure::InputChanged);
    QCOMPARE(outcome.outputPath, std::nullopt);
    QVERIFY(outcome.encryptedMd5.isEmpty());
    QCOMPARE(readFile(output), earlierOutput);
    QCOMPARE(entriesOf(_folder->path()),
             QStringList({QStringLiteral("copying.bin"), QStringLiteral("copying_decrypted.bin")}));
    // Once the copy is done, the same file decrypts.
    QCOMPARE(_service.decryptFile(input), output);
    QCOMPARE(readFile(output), _plaintext);
}

void TestFaultInjection::outputNameChangedDuringDecryptionIsCheckedAgain_data()
{
    QTest::addColumn<OutputNameChange>("change");
    QTest::addColumn<DecryptionFailure>("cause");
    QTest::newRow("folder made at the output's name")
        << OutputNameChange::FolderMade << DecryptionFailure::OutputNotAFile;
    QTest::newRow("earlier output made read-only")
        << OutputNameChange::EarlierOutputMadeReadOnly << DecryptionFailure::OutputReadOnly;
    QTest::newRow("link to the input made at the output's name")
        << OutputNameChange::LinkToInputMade << DecryptionFailure::OutputIsInput;
}

// What the user does at the output's name while the file is written is honoured as if it had been
// there at the start: the rename would otherwise replace it.
void TestFaultInjection::outputNameChangedDuringDecryptionIsCheckedAgain()
{
    QFETCH(OutputNameChange, change);
    QFETCH(DecryptionFailure, cause);
#ifndef Q_OS_UNIX
    if (change != OutputNameChange::EarlierOutputMadeReadOnly)
        QSKIP("links here are POSIX, and Windows renames over no folder anyway");
#endif
    const QString input = writeInput(QStringLiteral("letter.bin"), 1 << 20);
    QVERIFY(!input.isEmpty());
    const QString output = _folder->filePath(QStringLiteral("letter_decrypted.bin"));
    if (change == OutputNameChange::EarlierOutputMadeReadOnly)
        QVERIFY(EncryptedFileWriter::writeFile(output, earlierOutput));
    auto writable = qScopeGuard([&] { QFile::setPermissions(output, QFile::ReadOwner | QFile::WriteOwner); });
    bool changed = false;
    const OutputFileSeam seam([&](OutputFileSeam::Moment moment, const QString &, const QString &) {
        if (moment != OutputFileSeam::Moment::Renaming || changed)
            return;
        switch (change) {
        case OutputNameChange::FolderMade:
            changed = QDir().mkdir(output);
            break;
        case OutputNameChange::EarlierOutputMadeReadOnly:
            changed = QFile::setPermissions(output, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            break;
        case OutputNameChange::LinkToInputMade:
            changed = QFile::link(QStringLiteral("letter.bin"), output);
            break;
        }
    });
    const Snapshot inputBefore{{QStringLiteral("letter.bin"), readFile(input)}};

    const DecryptionOutcome outcome = _service.decryptFile(input, DecryptionOptions());

    QVERIFY(changed);
    QCOMPARE(outcome.outputPath, std::nullopt);
    QCOMPARE(outcome.failure, cause);
    QCOMPARE(readFile(input), inputBefore.value(QStringLiteral("letter.bin")));
    if (change == OutputNameChange::EarlierOutputMadeReadOnly)
        QCOMPARE(readFile(output), earlierOutput);
    if (change == OutputNameChange::FolderMade)
        QVERIFY(QFileInfo(output).isDir());
    QCOMPARE(temporaryFilesOf(_folder->path(), QStringLiteral("letter_decrypted.bin")), QStringList());
}

// A name that fits the disk gives one that does not once "_decrypted" is added; the cause says to
// shorten it, which a hint about removable drives would not.
void TestFaultInjection::tooLongOutputNameHasItsOwnCause()
{
    const QString name = QString(246, u'x') + QStringLiteral(".bin");
    const QString input = writeInput(name, 100'000);
    if (input.isEmpty())
        QSKIP("this file system does not take a 250-character name");
    const Snapshot before = snapshotOf(_folder->path());

    const DecryptionOutcome outcome = _service.decryptFile(input, DecryptionOptions());

    QCOMPARE(outcome.outputPath, std::nullopt);
    QCOMPARE(outcome.failure, DecryptionFailure::OutputNameTooLong);
    QCOMPARE(snapshotOf(_folder->path()), before);
}

void TestFaultInjection::folderMovedDuringDecryptionIsNoSuccess_data()
{
    QTest::addColumn<FolderMove>("move");
    QTest::newRow("moved away") << FolderMove::MovedAway;
    QTest::newRow("moved, and another made in its place") << FolderMove::MovedAndReplaced;
}

// Everything is written through the folder opened at the start. If that folder is moved meanwhile
// (in a folder others may write to, another user can), the path the user would be told holds
// another folder, or none: no success then, but the place where the whole file is.
void TestFaultInjection::folderMovedDuringDecryptionIsNoSuccess()
{
    QFETCH(FolderMove, move);
#ifndef Q_OS_LINUX
    Q_UNUSED(move)
    QSKIP("Windows moves no folder that holds an open file, and other systems have no /proc");
#else
    const QString letters = _folder->filePath(QStringLiteral("letters"));
    const QString movedTo = _folder->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkdir(letters));
    QVERIFY(!writeInput(QStringLiteral("letters/letter.bin"), 1 << 20).isEmpty());
    bool moved = false;
    const OutputFileSeam seam([&](OutputFileSeam::Moment moment, const QString &, const QString &) {
        if (moment != OutputFileSeam::Moment::Renaming || moved)
            return;
        moved = QDir().rename(letters, movedTo) && (move == FolderMove::MovedAway || QDir().mkdir(letters));
    });

    const DecryptionOutcome outcome =
        _service.decryptFile(letters + QStringLiteral("/letter.bin"), DecryptionOptions());

    QVERIFY(moved);
    QCOMPARE(outcome.outputPath, std::nullopt);
    QCOMPARE(outcome.failure, DecryptionFailure::FolderMoved);
    const QString whereNow = QFileInfo(movedTo).canonicalFilePath() + QStringLiteral("/letter_decrypted.bin");
    QCOMPARE(outcome.movedOutputPath, whereNow);
    QCOMPARE(readFile(whereNow), _plaintext);
    if (move == FolderMove::MovedAndReplaced)
        QCOMPARE(entriesOf(letters), QStringList());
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
    const DecryptionOutcome outcome =
        decryptWhile(_service, input, [&] { cut = QFile::resize(input, (fullSize / 2) & ~qint64(15)); });
    const std::optional<QString> &result = outcome.outputPath;
    QVERIFY(cut);

    qInfo("the cut came %s", result ? "after the last read" : "before the end of the read");
    if (result) {
        // The cut came after the last read: then the whole plaintext, nothing less.
        QCOMPARE(*result, output);
        QCOMPARE(readFile(output), _plaintext);
    } else {
        QCOMPARE(outcome.failure, DecryptionFailure::InputChanged);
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
    const std::optional<QString> result =
        decryptWhile(_service, input, [&] { gone = QFile::remove(input); }).outputPath;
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
    const DecryptionOutcome outcome = decryptWhile(_service, input, [&] {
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

    const std::optional<QString> &result = outcome.outputPath;
    qInfo("the folder was %s", removed ? "removed while the output was written" : "still there at the end");
    if (removed) {
        QCOMPARE(result, std::nullopt);
        QCOMPARE(outcome.failure, DecryptionFailure::WriteFailed);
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

void TestFaultInjection::swapInSharedFolderIsNeverASuccess_data()
{
    QTest::addColumn<Swapped>("swapped");
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<bool>("byAnotherUser");
    QTest::addColumn<bool>("earlierOutputExists");

    for (const bool byAnotherUser : {true, false}) {
        for (const bool unnamed : {true, false}) {
            const char *who = byAnotherUser ? "by another user" : "by the same user";
            const char *kind = unnamed ? "unnamed" : "named";
            QTest::addRow("temporary file swapped %s, %s", who, kind)
                << Swapped::TemporaryFile << unnamed << byAnotherUser << false;
            QTest::addRow("temporary file swapped %s, %s, earlier output", who, kind)
                << Swapped::TemporaryFile << unnamed << byAnotherUser << true;
            QTest::addRow("output swapped just after the rename %s, %s", who, kind)
                << Swapped::Output << unnamed << byAnotherUser << true;
        }
    }
}

// In a folder that all users may write to, without the sticky bit, someone puts a file of their
// own in the place of the temporary file just before its rename, or of the output just after. On
// POSIX that is seen, and the decryption fails, leaving the other's file where it was put; on
// Windows the swap itself fails, since nobody may replace the file while it is open, and the
// decryption succeeds with its own bytes.
void TestFaultInjection::swapInSharedFolderIsNeverASuccess()
{
    QFETCH(Swapped, swapped);
    QFETCH(bool, unnamed);
    QFETCH(bool, byAnotherUser);
    QFETCH(bool, earlierOutputExists);

#ifdef Q_OS_UNIX
    const passwd *user = byAnotherUser ? otherUser() : nullptr;
    if (byAnotherUser && user == nullptr)
        QSKIP("needs root to act as a second user");
#else
    if (byAnotherUser)
        QSKIP("POSIX users");
#endif
    const QString shared = _folder->filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
#ifdef Q_OS_UNIX
    QCOMPARE(::chmod(QFile::encodeName(_folder->path()).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
#endif
    const QString input = writeInput(QStringLiteral("shared/letter.txt"), 100'000);
    QVERIFY(!input.isEmpty());
    const QString output = shared + QStringLiteral("/letter_decrypted.txt");
    if (earlierOutputExists)
        QVERIFY(EncryptedFileWriter::writeFile(output, earlierOutput));
    const QByteArray theirs = QByteArrayLiteral("someone else's content");

    QString planted;
    bool swapDone = false;
    const OutputFileSeam seam(
        [&](OutputFileSeam::Moment moment, const QString &folder, const QString &name) {
            const auto at = swapped == Swapped::TemporaryFile ? OutputFileSeam::Moment::Renaming
                                                              : OutputFileSeam::Moment::Renamed;
            if (moment != at)
                return;
            planted = QDir(folder).filePath(name);
            const QString made = planted + QStringLiteral(".theirs");
#ifdef Q_OS_UNIX
            const QString swap = QStringLiteral("printf '%s' \"$1\" > \"$2\" && mv -f \"$2\" \"$3\"");
            if (user != nullptr) {
                swapDone = runAs(user, swap, {QString::fromLatin1(theirs), made, planted});
            } else {
                swapDone = EncryptedFileWriter::writeFile(made, theirs) &&
                           ::rename(QFile::encodeName(made).constData(),
                                    QFile::encodeName(planted).constData()) == 0;
            }
#else
            swapDone =
                EncryptedFileWriter::writeFile(made, theirs) &&
                MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(made).utf16()),
                            reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(planted).utf16()),
                            MOVEFILE_REPLACE_EXISTING);
            if (!swapDone)
                QFile::remove(made);
#endif
        },
        unnamed);

    const DecryptionOutcome outcome = _service.decryptFile(input, DecryptionOptions());

    QVERIFY(!planted.isEmpty());
    QStringList expected{QStringLiteral("letter.txt")};
#ifdef Q_OS_UNIX
    QVERIFY(swapDone);
    QCOMPARE(outcome.outputPath, std::nullopt);
    QCOMPARE(outcome.failure, DecryptionFailure::OutputReplaced);
    // The other's file stays where it was put, and nothing of the plaintext is left anywhere.
    QCOMPARE(readFile(planted), theirs);
    if (swapped == Swapped::TemporaryFile) {
        expected << QFileInfo(planted).fileName();
        if (earlierOutputExists) {
            expected << QStringLiteral("letter_decrypted.txt");
            QCOMPARE(readFile(output), earlierOutput);
        }
    } else {
        expected << QStringLiteral("letter_decrypted.txt");
    }
#else
    QVERIFY(!swapDone);
    QCOMPARE(outcome.outputPath, output);
    QCOMPARE(readFile(output), _plaintext);
    expected << QStringLiteral("letter_decrypted.txt");
#endif
    expected.sort();
    QCOMPARE(entriesOf(shared), expected);
}

void TestFaultInjection::temporaryFileIsUnnamedWhereTheFileSystemAllows_data()
{
    QTest::addColumn<bool>("unnamedAllowed");
    QTest::newRow("unnamed where the file system allows") << true;
    QTest::newRow("named, as on file systems without unnamed files") << false;
}

// Both ways of making the temporary file are in use: the unnamed one where the file system has such
// files (Linux), the named one elsewhere. Each gets its name in the output's folder before the rename.
void TestFaultInjection::temporaryFileIsUnnamedWhereTheFileSystemAllows()
{
    QFETCH(bool, unnamedAllowed);
    const QString input = writeInput(QStringLiteral("letter.txt"), 3 << 20);
    QVERIFY(!input.isEmpty());
    bool unnamedHere = false;
#ifdef Q_OS_LINUX
    const int probe = ::open(QFile::encodeName(_folder->path()).constData(), O_TMPFILE | O_WRONLY, 0600);
    unnamedHere = probe >= 0;
    if (probe >= 0)
        ::close(probe);
#endif
    QStringList createdAs;
    QStringList renamedFrom;
    QStringList seenWhileCreated;
    const OutputFileSeam seam(
        [&](OutputFileSeam::Moment moment, const QString &folder, const QString &name) {
            if (moment == OutputFileSeam::Moment::Created) {
                createdAs << name;
                seenWhileCreated = entriesOf(folder);
            }
            if (moment == OutputFileSeam::Moment::Renaming)
                renamedFrom << name;
        },
        unnamedAllowed);

    QCOMPARE(_service.decryptFile(input), _folder->filePath(QStringLiteral("letter_decrypted.txt")));

    QCOMPARE(readFile(_folder->filePath(QStringLiteral("letter_decrypted.txt"))), _plaintext);
    QCOMPARE(createdAs.size(), 1);
    QCOMPARE(renamedFrom.size(), 1);
    QVERIFY(OutputFile::isTemporaryName(QStringLiteral("letter_decrypted.txt"), renamedFrom.front()));
    if (unnamedAllowed && unnamedHere) {
        QCOMPARE(createdAs.front(), QString());
        QCOMPARE(seenWhileCreated, QStringList{QStringLiteral("letter.txt")});
    } else {
        QCOMPARE(createdAs.front(), renamedFrom.front());
        QVERIFY(seenWhileCreated.contains(createdAs.front()));
    }
}

void TestFaultInjection::outputIsOwnerOnly_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<bool>("earlierOutputExists");
    QTest::addColumn<bool>("unnamed");
    for (const bool unnamed : {true, false}) {
        const char *kind = unnamed ? "unnamed temporary file" : "named temporary file";
        QTest::addRow("umask 022, %s", kind) << 022 << false << unnamed;
        QTest::addRow("umask 000, %s", kind) << 0 << false << unnamed;
        QTest::addRow("umask 077, %s", kind) << 077 << false << unnamed;
        QTest::addRow("umask 022, earlier output 0644, %s", kind) << 022 << true << unnamed;
    }
}

// The plaintext is the user's alone from the first byte written, whatever the umask.
void TestFaultInjection::outputIsOwnerOnly()
{
    QFETCH(int, umask);
    QFETCH(bool, earlierOutputExists);
    QFETCH(bool, unnamed);
#ifndef Q_OS_UNIX
    Q_UNUSED(umask)
    Q_UNUSED(earlierOutputExists)
    Q_UNUSED(unnamed)
    QSKIP("on Windows the output takes the folder's inherited access");
#else
    Umask mask(static_cast<mode_t>(umask));
    const OutputFileSeam seam(nullptr, unnamed);
    const QString input = writeInput(QStringLiteral("secret.pdf"), 8 * 1024 * 1024);
    QVERIFY(!input.isEmpty());
    const QString output = _folder->filePath(QStringLiteral("secret_decrypted.pdf"));
    if (earlierOutputExists) {
        QVERIFY(EncryptedFileWriter::writeFile(output, earlierOutput));
        QCOMPARE(::chmod(QFile::encodeName(output).constData(), 0644), 0);
    }

    // The temporary file is looked at while it is written (a named one has no permissions at all
    // for an instant, until it is locked).
    mode_t temporaryMode = 0;
    const std::optional<QString> result =
        decryptWhile(_service, input, [&] {
            for (int i = 0; i < 100000 && temporaryMode == 0; ++i) {
                for (const QString &path :
                     temporaryFilesOf(_folder->path(), QStringLiteral("secret_decrypted.pdf")))
                    temporaryMode = statOf(path).st_mode & 07777;
            }
        }).outputPath;

    QCOMPARE(result, output);
    QCOMPARE(modeOf(output), mode_t(0600));
    if (temporaryMode != 0)
        QCOMPARE(temporaryMode, mode_t(0600));
    else
        qInfo("the temporary file was gone before it could be seen");
#endif
}

void TestFaultInjection::killLeavesOwnerOnlyTemporaryFileThatNextRunRemoves_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::newRow("unnamed temporary file") << true;
    QTest::newRow("named temporary file") << false;
}

// kill -9 in the middle of a decryption: an unnamed temporary file goes with the process; a named
// one stays, owner-only and named as what it is, and the next decryption of the same file removes
// it.
void TestFaultInjection::killLeavesOwnerOnlyTemporaryFileThatNextRunRemoves()
{
    QFETCH(bool, unnamed);
#ifndef Q_OS_UNIX
    Q_UNUSED(unnamed)
    QSKIP("needs fork and SIGKILL");
#else
    Umask mask(022);
    const OutputFileSeam seam(nullptr, unnamed);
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
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QString &path :
                 temporaryFilesOf(_folder->path(), outputName, QString::number(child))) {
                if (statOf(path).st_size > 0)
                    return true;
            }
            return false;
        }(),
        30000);
    ::kill(child, SIGKILL);
    QCOMPARE(::waitpid(child, nullptr, 0), child);
    reap.dismiss();

    QStringList left;
    for (const QString &name : entriesOf(_folder->path()))
        if (OutputFile::isTemporaryName(outputName, name))
            left << name;
    if (unnamed)
        QCOMPARE(left, QStringList());
    else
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
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("removed");

    const QString own = QStringLiteral("letter_decrypted.txt.veldrin-partial-");
    const int ownerOnly = 0600;
    QTest::newRow("leftover of this output")
        << own + QStringLiteral("k3x9a0m2q7zt") << LeftoverKind::File << ownerOnly << true;
    QTest::newRow("another leftover of it")
        << own + QStringLiteral("0000000000a1") << LeftoverKind::File << ownerOnly << true;
    QTest::newRow("being written by another decryption")
        << QString() << LeftoverKind::HeldOpen << ownerOnly << false;
    QTest::newRow("capital letters") << own + QStringLiteral("K3X9A0M2Q7ZT") << LeftoverKind::File
                                     << ownerOnly << false;
    QTest::newRow("eleven letters and digits")
        << own + QStringLiteral("k3x9a0m2q7z") << LeftoverKind::File << ownerOnly << false;
    QTest::newRow("thirteen letters and digits")
        << own + QStringLiteral("k3x9a0m2q7ztb") << LeftoverKind::File << ownerOnly << false;
    // What a person names a file, or what earlier versions left: never taken for a leftover.
    QTest::newRow("a word") << own + QStringLiteral("backup") << LeftoverKind::File << ownerOnly << false;
    QTest::newRow("twelve letters") << own + QStringLiteral("backupbackup") << LeftoverKind::File << ownerOnly
                                    << false;
    QTest::newRow("twelve digits") << own + QStringLiteral("202406011200") << LeftoverKind::File << ownerOnly
                                   << false;
    QTest::newRow("six letters and digits")
        << own + QStringLiteral("k3x9a0") << LeftoverKind::File << ownerOnly << false;
    QTest::newRow("of another output") << QStringLiteral("other_decrypted.txt.veldrin-partial-k3x9a0m2q7zt")
                                       << LeftoverKind::File << ownerOnly << false;
    QTest::newRow("the user's own file")
        << QStringLiteral("letter_decrypted.txt.bak") << LeftoverKind::File << ownerOnly << false;
#ifdef Q_OS_UNIX
    // Only owner-only files of the user's own, with no second name, are this program's.
    const QString form = own + QStringLiteral("k3x9a0m2q7zt");
    QTest::newRow("readable by all") << form << LeftoverKind::File << 0644 << false;
    QTest::newRow("read-only") << form << LeftoverKind::File << 0400 << false;
    QTest::newRow("no permissions") << form << LeftoverKind::File << 0 << false;
    QTest::newRow("another user's") << form << LeftoverKind::OtherUsers << ownerOnly << false;
    QTest::newRow("a second name of another file") << form << LeftoverKind::SecondName << ownerOnly << false;
    QTest::newRow("a link of that form") << form << LeftoverKind::Link << ownerOnly << false;
#endif
    QTest::newRow("a folder of that form")
        << own + QStringLiteral("k3x9a0m2q7zt") << LeftoverKind::Folder << ownerOnly << false;
}

// Exactly the leftovers of this output go, and only when no decryption is still writing them.
void TestFaultInjection::leftoverTemporaryFiles()
{
    QFETCH(QString, name);
    QFETCH(LeftoverKind, kind);
    QFETCH(int, mode);
    QFETCH(bool, removed);

    const QString input = writeInput(QStringLiteral("letter.txt"), 100'000);
    QVERIFY(!input.isEmpty());
    const QString output = _folder->filePath(QStringLiteral("letter_decrypted.txt"));
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString kept = elsewhere.filePath(QStringLiteral("kept"));
    std::unique_ptr<OutputFile> other;
    switch (kind) {
    case LeftoverKind::File:
        QVERIFY(EncryptedFileWriter::writeFile(_folder->filePath(name), "part of a plaintext"));
#ifdef Q_OS_UNIX
        QCOMPARE(::chmod(QFile::encodeName(_folder->filePath(name)).constData(), static_cast<mode_t>(mode)),
                 0);
#else
        Q_UNUSED(mode)
#endif
        break;
    case LeftoverKind::Link:
        QVERIFY(EncryptedFileWriter::writeFile(kept, "kept"));
        QVERIFY(QFile::link(kept, _folder->filePath(name)));
        break;
    case LeftoverKind::Folder:
        QVERIFY(QDir(_folder->path()).mkdir(name));
        break;
    case LeftoverKind::HeldOpen: {
        // Another decryption's file, which a file system without unnamed files shows by its name.
        const OutputFileSeam seam(nullptr, false);
        other = std::make_unique<OutputFile>(output);
        QVERIFY(other->open());
        QVERIFY(other->write(reinterpret_cast<const unsigned char *>("partial"), 7));
        for (const QString &entry : entriesOf(_folder->path()))
            if (OutputFile::isTemporaryName(QStringLiteral("letter_decrypted.txt"), entry))
                name = entry;
        QVERIFY(!name.isEmpty());
        break;
    }
#ifdef Q_OS_UNIX
    case LeftoverKind::OtherUsers: {
        // Made by another user in a folder that all may write to.
        const passwd *user = otherUser();
        if (user == nullptr)
            QSKIP("needs root to act as a second user");
        QCOMPARE(::chmod(QFile::encodeName(_folder->path()).constData(), 0777), 0);
        QVERIFY(runAs(user, QStringLiteral("umask 077 && printf 'their file' > \"$1\""),
                      {_folder->filePath(name)}));
        QCOMPARE(statOf(_folder->filePath(name)).st_uid, user->pw_uid);
        break;
    }
    case LeftoverKind::SecondName:
        QVERIFY(EncryptedFileWriter::writeFile(kept, "kept"));
        QCOMPARE(::chmod(QFile::encodeName(kept).constData(), 0600), 0);
        QCOMPARE(::link(QFile::encodeName(kept).constData(),
                        QFile::encodeName(_folder->filePath(name)).constData()),
                 0);
        break;
#else
    case LeftoverKind::OtherUsers:
    case LeftoverKind::SecondName:
        QSKIP("POSIX users and links");
#endif
    }

    QCOMPARE(_service.decryptFile(input), output);

    QCOMPARE(readFile(output), _plaintext);
    QStringList expected{QStringLiteral("letter.txt"), QStringLiteral("letter_decrypted.txt")};
    if (!removed)
        expected << name;
    expected.sort();
    QCOMPARE(entriesOf(_folder->path()), expected);
    if (kind == LeftoverKind::Link || kind == LeftoverKind::SecondName)
        QCOMPARE(readFile(kept), QByteArray("kept"));
    other.reset();
    if (kind == LeftoverKind::HeldOpen)
        QVERIFY(!QFileInfo::exists(_folder->filePath(name)));
}

void TestFaultInjection::cleanUpSparesFileOfRunningDecryption_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<bool>("atCreation");
    for (const bool unnamed : {true, false}) {
        const char *kind = unnamed ? "unnamed" : "named";
        QTest::addRow("just created, not yet locked, %s", kind) << unnamed << true;
        QTest::addRow("complete and named, before the rename, %s", kind) << unnamed << false;
    }
}

// A second decryption of the same output starts, and so cleans up, at the worst moments of the
// first: the first's file is never taken for a leftover, and the first succeeds.
void TestFaultInjection::cleanUpSparesFileOfRunningDecryption()
{
    QFETCH(bool, unnamed);
    QFETCH(bool, atCreation);
    const QString input = writeInput(QStringLiteral("letter.txt"), 3 << 20);
    QVERIFY(!input.isEmpty());
    const QString output = _folder->filePath(QStringLiteral("letter_decrypted.txt"));
    bool rivalStarted = false;
    bool rivalOpened = false;
    const OutputFileSeam seam(
        [&](OutputFileSeam::Moment moment, const QString &, const QString &) {
            const auto at = atCreation ? OutputFileSeam::Moment::Created : OutputFileSeam::Moment::Renaming;
            if (moment != at || rivalStarted)
                return;
            rivalStarted = true;
            OutputFile rival(output);
            rivalOpened = rival.open();
        },
        unnamed);

    QCOMPARE(_service.decryptFile(input), output);

    QVERIFY(rivalStarted);
    QVERIFY(rivalOpened);
    QCOMPARE(readFile(output), _plaintext);
    QCOMPARE(entriesOf(_folder->path()),
             QStringList({QStringLiteral("letter.txt"), QStringLiteral("letter_decrypted.txt")}));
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
    const QString temporary = OutputFile::temporaryName(outputName, QStringLiteral("abc123def456"));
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

    // The value the user was given, of the file as it was made.
    DecryptionOptions options;
    options.expectedMd5 = QCryptographicHash::hash(_plaintext, QCryptographicHash::Md5);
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

void TestFaultInjection::encryptedDigestOnlyWhenItTellsMore_data()
{
    QTest::addColumn<GivenMd5>("given");
    QTest::addColumn<bool>("rightKey");
    QTest::addColumn<bool>("encryptedDigestTaken");
    // The usual case: one digest, beside the decryption, and no second read of the file.
    QTest::newRow("value of the plaintext") << GivenMd5::OfPlaintext << true << false;
    QTest::newRow("value of the encrypted file") << GivenMd5::OfEncryptedFile << true << true;
    QTest::newRow("value of neither") << GivenMd5::OfNeither << true << true;
    QTest::newRow("wrong key, value of the encrypted file") << GivenMd5::OfEncryptedFile << false << true;
    QTest::newRow("wrong key, value of the plaintext") << GivenMd5::OfPlaintext << false << true;
}

void TestFaultInjection::encryptedDigestOnlyWhenItTellsMore()
{
    QFETCH(GivenMd5, given);
    QFETCH(bool, rightKey);
    QFETCH(bool, encryptedDigestTaken);
    const QString input = writeInput(QStringLiteral("letter.bin"), 3 * 1024 * 1024 + 7);
    QVERIFY(!input.isEmpty());
    const QByteArray encrypted = readFile(input);
    const QByteArray plaintextMd5 = QCryptographicHash::hash(_plaintext, QCryptographicHash::Md5);
    const QByteArray encryptedMd5 = QCryptographicHash::hash(encrypted, QCryptographicHash::Md5);
    DecryptionOptions options;
    options.expectedMd5 = given == GivenMd5::OfPlaintext       ? plaintextMd5
                          : given == GivenMd5::OfEncryptedFile ? encryptedMd5
                                                               : QByteArray(16, '\x5a');
    EncryptionService otherKey;
    QVERIFY(otherKey.restoreKeyFromShares(ShareGenerator::sharesOfKey(QByteArray(32, '\x11'), 3, 3)));

    const DecryptionOutcome outcome = (rightKey ? _service : otherKey).decryptFile(input, options);

    if (rightKey) {
        QCOMPARE(outcome.failure, DecryptionFailure::None);
        QCOMPARE(outcome.decryptedMd5, plaintextMd5);
    } else {
        // About one wrong key in 256 passes the padding check; this one is known not to.
        QCOMPARE(outcome.failure, DecryptionFailure::WrongKeyOrDamaged);
        QVERIFY(outcome.decryptedMd5.isEmpty());
    }
    QCOMPARE(outcome.encryptedMd5, encryptedDigestTaken ? encryptedMd5 : QByteArray());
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
    options.expectedMd5 =
        QCryptographicHash::hash(QByteArrayLiteral("another file"), QCryptographicHash::Md5);
    options.stop = stop.get_token();
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        // As soon as the temporary file has grown past its first block.
        while (!done.load()) {
            for (const QString &path :
                 temporaryFilesOf(_folder->path(), QStringLiteral("big_decrypted.bin"))) {
                if (QFileInfo(path).size() > (1 << 20)) {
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
    QCOMPARE(outcome.failure, DecryptionFailure::Stopped);
    QCOMPARE(outcome.decryptedMd5, QByteArray());
    QCOMPARE(snapshotOf(_folder->path()), before);
    verifyStillDecrypts();
}

QTEST_GUILESS_MAIN(TestFaultInjection)
#include "test_fault_injection.moc"
