// Faults from outside the program while a file is decrypted: odd things at the input or output
// path, a write that stops part-way, the input or its folder changed while it is read. Whatever
// happens, the user must get a failure or the complete plaintext, never a partial output, a
// damaged earlier output or a stray temporary file. These run as root too, so nothing here relies
// on file permissions. The faults made with POSIX means (FIFOs, links to devices, file size
// limits, /proc, removing what another program holds open) are skipped on Windows, which has none
// of them; the others run everywhere.

#include "encrypted_file_writer.h"
#include "services/encryption_service.h"
#include "share_generator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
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

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
    QCOMPARE(readAll(*output), plaintext);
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
        QCOMPARE(readAll(output), _plaintext);
    } else {
        QCOMPARE(readAll(output), earlierOutput);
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
        QCOMPARE(readAll(output), _plaintext);
    } else {
        QCOMPARE(readAll(output), earlierOutput);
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
        QCOMPARE(readAll(output), _plaintext);
    }
    verifyStillDecrypts();
#endif
}

QTEST_GUILESS_MAIN(TestFaultInjection)
#include "test_fault_injection.moc"
