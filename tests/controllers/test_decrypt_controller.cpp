/*
 * Drives a DecryptController as the window would and checks its state, its notifications and the
 * files it leaves. The usual path is to type shares, restore the key, choose a file, give an MD5
 * value if the test needs one, then decrypt and wait with the event loop turning. Two random keys
 * made once serve as the right and the wrong one, while every row gets a new temporary folder.
 * Faults such as a full disk are made for real with Linux means, and those rows are skipped where
 * the means are lacking.
 */
#include "controllers/decrypt_controller.h"

#include "common/file_name_bytes.h"
#include "encrypted_file_writer.h"
#include "l10n/app_localizations.h"
#include "read_file.h"
#include "scratch_disk.h"
#include "services/file_identities.h"
#include "share_generator.h"
#include "test_random.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The messages are spelled out here instead of being taken from the controller, so a change of a
// single character in its wording fails the tests.
const QString noFile = QStringLiteral("请先选择加密文件");
const QString noKey = QStringLiteral("请先点击\"重组密钥\"按钮进行密钥重组");
const QString decryptFailed = QStringLiteral("解密失败");
// The output's path follows directly, so a whole message is this prefix plus the path.
const QString successPrefix = QStringLiteral("解密完成！\n输出文件：");
const QString invalidShares = QStringLiteral("密钥重组失败：密钥分片可能无效或格式错误");

// The count is that of the fields holding text when the key is restored, wherever they stand:
// "S0", "", "S2" gives 2.
QString tooFewShares(int count)
{
    return QStringLiteral("密钥重组失败：需要至少3个有效的密钥分片，当前只有 %1 个").arg(count);
}

// The 16 random bytes are new at each call, so the same key and plaintext give another file each
// time. The loops that look for a file with wrong padding depend on this: without it they would
// try the same bytes for ever.
QByteArray encrypt(const QByteArray &key, const QByteArray &plaintext)
{
    return EncryptedFileWriter::fileContent(key, TestRandom::bytes(16), plaintext);
}

// Whether a wrong key happens to meet a valid PKCS#7 padding, which it does about once in 256.
bool paddingValidUnder(const QByteArray &key, const QByteArray &content)
{
    // Owned from the start, so the context is freed whichever call below fails. A null one is
    // caught by the first operand of the return.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    const auto *bytes = reinterpret_cast<const unsigned char *>(content.constData());
    // As large as the whole content, which is 16 bytes more than the ciphertext. EVP_DecryptUpdate
    // may write up to one block beyond its input, and this is just that room.
    QByteArray plaintext(content.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(plaintext.data());
    int written = 0;
    // The first 16 bytes of the content are the vector and the rest is ciphertext, so content must
    // hold at least 16 bytes and key 32. The last call is the one that checks the padding; the
    // place it writes to is worked out before it overwrites the count.
    return ctx &&
           EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                              reinterpret_cast<const unsigned char *>(key.constData()), bytes) == 1 &&
           EVP_DecryptUpdate(ctx.get(), out, &written, bytes + 16, int(content.size() - 16)) == 1 &&
           EVP_DecryptFinal_ex(ctx.get(), out + written, &written) == 1;
}

// A key with its Base64 secret text and three shares of that text.
struct KeyFixture
{
    // Files are encrypted with these raw bytes, while the controller gives back the Base64 text,
    // so comparisons with restoredKey() use secret.
    QByteArray key;
    QString secret;
    QStringList shares;
};

// The default of 32 bytes suits AES-256, which paddingValidUnder() assumes. Other sizes serve the
// rows whose shares rebuild proper Base64 of a length that is refused.
KeyFixture makeKey(int size = 32)
{
    KeyFixture fixture;
    fixture.key = TestRandom::bytes(size);
    fixture.secret = QString::fromLatin1(fixture.key.toBase64());
    fixture.shares = ShareGenerator::sharesOfKey(fixture.key, 3, 3);
    return fixture;
}

// Test tables name the shares "S0", "S1" and "S2"; any other text is typed as it stands.
QString expandShare(const QString &field, const KeyFixture &fixture)
{
    // Only a whole field equal to a token is replaced. An empty text or the beginning of a share,
    // such as "1-", goes to the controller as it is.
    static const QStringList tokens{"S0", "S1", "S2"};
    const auto index = tokens.indexOf(field);
    return index < 0 ? field : fixture.shares.at(index);
}

// Fields beyond the end of the list are not touched: two texts set the first two fields and leave
// the third with what it held. Empty a field by passing an empty text for it.
void typeShares(DecryptController &controller, const QStringList &fields)
{
    for (int i = 0; i < fields.size(); ++i)
        controller.updateKeyShare(i, fields[i]);
}

// What a listener sees at each notification.
struct Snapshot
{
    bool isDecrypting;
    double progress;
    std::optional<QString> errorMessage;
    std::optional<QString> successMessage;
    std::optional<QString> restoredKey;

    // Compares all five members, so a list of snapshots can be checked in one QCOMPARE. The
    // progress is compared exactly, which holds because the tests expect just 0.0 and 1.0.
    bool operator==(const Snapshot &) const = default;
};

Snapshot snapshot(const DecryptController &controller)
{
    return {controller.isDecrypting(), controller.progress(), controller.errorMessage(),
            controller.successMessage(), controller.restoredKey()};
}

// Keeps the controller's public state as it was at each changed() signal, in order. Comparing the
// whole list shows the number of notifications and also that the state was already up to date when
// each was sent.
class StateLog
{
public:
    explicit StateLog(DecryptController &controller)
    {
        // The slot runs directly inside the signal, so the snapshot is taken before the controller
        // goes on to its next step.
        QObject::connect(&controller, &DecryptController::changed, &_context,
                         [this, &controller] { snapshots.append(snapshot(controller)); });
    }
    QList<Snapshot> snapshots;

private:
    // Receiver of the connection, which ends with it. Being the last member it is destroyed first,
    // so no signal can reach the list of snapshots once that is gone.
    QObject _context;
};

#ifdef Q_OS_LINUX
// Lowers the file size limit while it lives, as FAT's 4 GiB would; a write past it fails with EFBIG
// instead of ending the process.
class FileSizeLimit
{
public:
    // The limit and the signal handler belong to the process, so they also hold for the pool
    // thread that writes the output. Keep the object alive only around the decryption, since other
    // files the test writes meanwhile are limited too.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &_saved);
        // Set before the limit is lowered: the default action of SIGXFSZ ends the process, and
        // with it the whole test run.
        _savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = _saved;
        // Only the soft limit changes. A process without privileges may raise it again up to the
        // hard one, which the destructor needs.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the handler does, so the lowered limit is never in force
        // together with the default action.
        setrlimit(RLIMIT_FSIZE, &_saved);
        std::signal(SIGXFSZ, _savedHandler);
    }
    // A copy would put the saved values back a second time, possibly while another limit is meant
    // to be in force.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit _saved{};
    void (*_savedHandler)(int) = SIG_DFL;
};
#endif

// The file at `path` as the program identifies it.
FileIdentity identityOf(const QString &path)
{
    QFile file(path);
    // QVERIFY returns from the function without a value, which is not possible in one that gives a
    // result; a missing file ends the run here instead.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open the test file");
    // An identity that cannot be had becomes a default one, so the tests see an unequal value
    // instead of an empty optional.
    return identityOfOpenFile(file).value_or(FileIdentity{});
}

// Gives 32 lower-case digits. Tests that need a part of a value or capitals derive them from this
// text.
QString md5Text(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// How a decryption of the test's file ends, and so what it says of the key.
enum class Ending {
    // The file is encrypted with the second key and drawn until its padding fails under the first.
    WrongPadding,
    // The padding is right and the output can be written; whether the key then counts as failed
    // depends on the MD5 value typed.
    Opened,
    FolderAtOutputName,
    ReadOnlyEarlierOutput,
    DiskFull,
    RandomOverALetter, // what came out looks random, where a letter decrypted before stands
};

// The faults a decryption meets, each made for real in the test's folder.
enum class Fault {
    InputMissing,
    InputIsFolder,
    // A file of 16 bytes, which leaves no ciphertext after the vector.
    IvOnly,
    // One byte is cut from a good file, so the ciphertext is no longer a multiple of 16.
    NotWholeBlocks,
    OtherKey,
    FolderAtOutputName,
    // The file standing at the output's name holds "kept", so the test can tell afterwards that it
    // was not replaced.
    ReadOnlyEarlierOutput,
    DiskFull,
    ReadOnlyFolder,
    // Made with a lowered file size limit, so neither a huge file nor a particular file system is
    // needed.
    FileTooLarge,
};

// The folder chosen for the output when the file's own could not take it.
enum class Target {
    Writable,
    NameNotUtf8, // handed over as Qt shows it, with U+FFFD for the byte
    ReadOnly,
    // The folder is never made, as if it had been removed after it was chosen.
    Missing,
};

} // namespace

// QTest stores the cells of a data table as QVariant, which needs these declarations for the enums
// used as columns.
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(Target)
Q_DECLARE_METATYPE(DecryptionFailure)

namespace QTest {
// QCOMPARE calls this to describe both sides when they differ. It takes over the returned text and
// frees it with delete[], for which qstrdup() allocates.
template <> char *toString(const Snapshot &s)
{
    // The quotes tell a message that is present but empty from one that is absent.
    const auto text = [](const std::optional<QString> &value) {
        return value ? QStringLiteral("\"%1\"").arg(*value) : QStringLiteral("none");
    };
    // restoredKey is a secret: only whether there is one is printed.
    return qstrdup(QStringLiteral("{decrypting=%1 progress=%2 error=%3 success=%4 key=%5}")
                       .arg(s.isDecrypting)
                       .arg(s.progress)
                       .arg(text(s.errorMessage), text(s.successMessage), s.restoredKey ? "set" : "none")
                       .toUtf8()
                       .constData());
}
} // namespace QTest

// QTest runs a slot ending in _data first, to fill the table for the slot of the same name. init()
// and cleanup() run around each row, so rows do not see one another's files.
class TestDecryptController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsEmpty();
    void restoreKey_data();
    void restoreKey();
    void restoreKeyNotifiesAfterOutcomeAndAfterEmptyingShares();
    void failedRestorationKeepsEarlierKey();
    void laterRestorationReplacesKey();
    void restorationLeavesSuccessAndProgress();
    void shareFieldsKeepOneEntryEach_data();
    void shareFieldsKeepOneEntryEach();
    void shareFaults_data();
    void shareFaults();
    void shareFaultGoesWithAnEditOrAKey();
    void setFilePathAndSecretIdNotify();
    void decryptRefused_data();
    void decryptRefused();
    void decryptSucceeds();
    void decryptFails_data();
    void decryptFails();
    void decryptionNamesItsCause_data();
    void decryptionNamesItsCause();
    void decryptsIntoAnotherFolderOnce_data();
    void decryptsIntoAnotherFolderOnce();
    void messagesCarryTheirKind();
    void errorStaysWhileDecryptingAndClearsOnSuccess();
    void successClearedAtStartAndProgressNeverSetBack();
    void largeFileKeepsEventLoopTurning();
    void destroyedWhileDecrypting_data();
    void destroyedWhileDecrypting();
    void md5Verdict_data();
    void md5Verdict();
    void md5VerdictFollowsField();
    void incompleteMd5StillDecrypts();
    void keyJudgedByHowTheDecryptionEnded_data();
    void keyJudgedByHowTheDecryptionEnded();
    void failedKeyBelongsToTheFileNotItsPath();
    void outputLooksRandom_data();
    void outputLooksRandom();

private:
    QString encryptedFile(const QString &name, const QByteArray &plaintext, const QByteArray &key);
    void restore(DecryptController &controller, const KeyFixture &fixture);
    bool await(QFuture<bool> future);

    // Held by pointer so that each row can have a new folder and cleanup() can choose the moment
    // it is removed.
    std::unique_ptr<QTemporaryDir> _dir;
    // The key the files are encrypted with unless a test wants the wrong one; _second then takes
    // that part.
    KeyFixture _first;
    KeyFixture _second;
};

void TestDecryptController::initTestCase()
{
    // Made once for the whole run. The tests only read the two keys, so no row can disturb the
    // next.
    _first = makeKey();
    _second = makeKey();
    // Tests and expandShare() index the shares from 0 to 2 without looking at the size.
    QCOMPARE(_first.shares.size(), 3);
}

void TestDecryptController::init()
{
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

void TestDecryptController::cleanup()
{
    // A worker of a test that failed midway may still be writing into the folder.
    QThreadPool::globalInstance()->waitForDone();
    // Comes after the wait, since removing the folder under a running worker could fail or leave a
    // new file behind.
    _dir.reset();
}

QString TestDecryptController::encryptedFile(const QString &name, const QByteArray &plaintext,
                                             const QByteArray &key)
{
    const QString path = _dir->filePath(name);
    // A test without its input would fail later for a misleading reason, so the run ends here.
    // QVERIFY cannot be used in a function that returns a value.
    if (!EncryptedFileWriter::writeFile(path, encrypt(key, plaintext)))
        qFatal("cannot write the test file");
    return path;
}

void TestDecryptController::restore(DecryptController &controller, const KeyFixture &fixture)
{
    typeShares(controller, fixture.shares);
    // A failure here leaves only this helper, not the test that called it; the test is marked as
    // failed and goes on.
    QVERIFY(controller.restoreKey());
}

bool TestDecryptController::await(QFuture<bool> future)
{
    // The outcome is applied through the event loop, so the test has to keep it turning.
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 60000))
        return false;
    // The order matters: result() is asked only of a future that is valid and was not cancelled,
    // because a cancelled one may hold no result to give. True therefore means finished in time,
    // not cancelled, and successful.
    return future.isValid() && !future.isCanceled() && future.result();
}

void TestDecryptController::startsEmpty()
{
    // Being const, the controller can only be read here, so what is compared is the state its
    // constructor left.
    const DecryptController controller;
    QCOMPARE(controller.filePath(), std::nullopt);
    QCOMPARE(controller.restoredKey(), std::nullopt);
    QCOMPARE(controller.isDecrypting(), false);
    QCOMPARE(controller.progress(), 0.0);
    QCOMPARE(controller.errorMessage(), std::nullopt);
    QCOMPARE(controller.successMessage(), std::nullopt);
}

void TestDecryptController::restoreKey_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("restored");
    // An empty text stands for no message at all; the test turns it into an absent value before
    // comparing.
    QTest::addColumn<QString>("error");

    QTest::newRow("three shares") << QStringList{"S0", "S1", "S2"} << true << QString();
    // The shares carry what is needed to tell them apart, so the field a share is typed in does
    // not matter.
    QTest::newRow("any order") << QStringList{"S2", "S0", "S1"} << true << QString();
    QTest::newRow("third left empty") << QStringList{"S0", "S1", ""} << false << tooFewShares(2);
    // An empty field is passed over wherever it stands, so this counts 2 like the row above it.
    QTest::newRow("gap in the middle") << QStringList{"S0", "", "S2"} << false << tooFewShares(2);
    QTest::newRow("only the last") << QStringList{"", "", "S2"} << false << tooFewShares(1);
    QTest::newRow("nothing typed") << QStringList{} << false << tooFewShares(0);
    // Texts are counted as typed, not trimmed: a blank field reaches the reconstruction.
    QTest::newRow("blank third") << QStringList{"S0", "S1", " "} << false << invalidShares;
    QTest::newRow("malformed") << QStringList{"S0", "S1", "1:6166"} << false << invalidShares;
    // All three fields are filled, so the count is met and the failure is reported as invalid
    // shares, not as too few.
    QTest::newRow("duplicate") << QStringList{"S0", "S1", "S0"} << false << invalidShares;
    // These shares rebuild "abc", which is not Base64 of a key.
    QTest::newRow("secret not Base64")
        << QStringList{"1-6166|1-66", "2-616c|2-6d", "3-6174|3-78"} << false << invalidShares;
    // Base64 of a length AES does not take: no decryption could ever use it.
    for (const int size : {1, 15, 17, 20, 33})
        QTest::addRow("secret of %d bytes", size) << makeKey(size).shares << false << invalidShares;
}

void TestDecryptController::restoreKey()
{
    QFETCH(QStringList, fields);
    QFETCH(bool, restored);
    QFETCH(QString, error);

    // The tokens are replaced here because the table is filled with names, which also keeps long
    // shares out of the rows.
    for (QString &field : fields)
        field = expandShare(field, _first);
    DecryptController controller;
    typeShares(controller, fields);

    QCOMPARE(controller.restoreKey(), restored);
    QCOMPARE(controller.errorMessage(), error.isEmpty() ? std::nullopt : std::optional(error));
    QCOMPARE(controller.restoredKey(), restored ? std::optional(_first.secret) : std::nullopt);
    // The message's kind travels beside it, with the count that went into it.
    const ErrorKind kind = restored                 ? ErrorKind::None
                           : error == invalidShares ? ErrorKind::RestorationFailed
                                                    : ErrorKind::TooFewShares;
    QCOMPARE(controller.errorKind(), kind);
    // Building the message again from the count shows that the number given to the translated text
    // is the one in the fixed message.
    if (kind == ErrorKind::TooFewShares)
        QCOMPARE(tooFewShares(controller.givenShareCount()), error);
    // A cause belongs to a failed decryption. A failed restoration reports through its error kind
    // alone.
    QCOMPARE(controller.decryptionCause(), DecryptionFailure::None);

    // Every attempt forgets the shares: pressing again without typing finds none.
    QCOMPARE(controller.restoreKey(), false);
    QCOMPARE(controller.errorMessage(), tooFewShares(0));
    QCOMPARE(controller.errorKind(), ErrorKind::TooFewShares);
    QCOMPARE(controller.givenShareCount(), 0);
    // The second attempt fails in every row, yet a key restored by the first one is still there.
    QCOMPARE(controller.restoredKey(), restored ? std::optional(_first.secret) : std::nullopt);
}

void TestDecryptController::restoreKeyNotifiesAfterOutcomeAndAfterEmptyingShares()
{
    DecryptController controller;
    typeShares(controller, {_first.shares[0], _first.shares[1]});
    // Attached after the typing, so the list holds only what restoreKey() sends.
    StateLog log(controller);

    QVERIFY(!controller.restoreKey());
    const Snapshot failed{false, 0.0, tooFewShares(2), std::nullopt, std::nullopt};
    // Two notifications, both with the outcome in place: one for the outcome and one for the
    // emptied shares. The snapshots are equal because the shares are not part of them.
    QCOMPARE(log.snapshots, (QList<Snapshot>{failed, failed}));

    typeShares(controller, _first.shares);
    // Typing the three shares notified as well, and those entries would spoil the comparison
    // below.
    log.snapshots.clear();
    QVERIFY(controller.restoreKey());
    const Snapshot restored{false, 0.0, std::nullopt, std::nullopt, _first.secret};
    QCOMPARE(log.snapshots, (QList<Snapshot>{restored, restored}));
}

void TestDecryptController::failedRestorationKeepsEarlierKey()
{
    DecryptController controller;
    restore(controller, _first);
    // The "g" in the third text is no hexadecimal digit. Two good shares of another key and an
    // unreadable one fill all the fields, so the attempt gets past the count and fails in reading
    // them.
    typeShares(controller, {_second.shares[0], _second.shares[1], "1-6g"});

    QVERIFY(!controller.restoreKey());
    QCOMPARE(controller.errorMessage(), invalidShares);
    QCOMPARE(controller.restoredKey(), _first.secret);

    // ... and the key still in force still decrypts.
    const QByteArray plaintext = "kept key";
    controller.setFilePath(encryptedFile("kept.bin", plaintext, _first.key));
    QVERIFY(await(controller.decrypt()));
    // The output stands beside its input with "_decrypted" put before the extension: kept.bin
    // gives kept_decrypted.bin.
    QCOMPARE(readFile(_dir->filePath("kept_decrypted.bin")), plaintext);
}

void TestDecryptController::laterRestorationReplacesKey()
{
    DecryptController controller;
    restore(controller, _first);
    // Three empty texts leave nothing to count. The failure they cause puts an error in place for
    // the next restoration to clear.
    typeShares(controller, {"", "", ""});
    QVERIFY(!controller.restoreKey());

    typeShares(controller, _second.shares);
    QVERIFY(controller.restoreKey());
    QCOMPARE(controller.restoredKey(), _second.secret);
    // Every restoration clears the error of the one before.
    QCOMPARE(controller.errorMessage(), std::nullopt);

    const QByteArray plaintext = "second key";
    controller.setFilePath(encryptedFile("second.bin", plaintext, _second.key));
    QVERIFY(await(controller.decrypt()));
    // Decrypting a file of the second key shows that the new key is the one used, not merely the
    // one displayed.
    QCOMPARE(readFile(_dir->filePath("second_decrypted.bin")), plaintext);
}

void TestDecryptController::restorationLeavesSuccessAndProgress()
{
    DecryptController controller;
    restore(controller, _first);
    controller.setFilePath(encryptedFile("done.txt", "done", _first.key));
    QVERIFY(await(controller.decrypt()));
    const auto success = controller.successMessage();
    QVERIFY(success);

    // The first restoration forgot the shares, so this attempt fails for lack of them. Its error
    // then stands beside the success message of the earlier decryption.
    QVERIFY(!controller.restoreKey());
    QCOMPARE(controller.successMessage(), success);
    QCOMPARE(controller.progress(), 1.0);

    typeShares(controller, _second.shares);
    // A successful restoration is tried as well, since it clears the error and might have taken
    // the success message along.
    QVERIFY(controller.restoreKey());
    QCOMPARE(controller.successMessage(), success);
    QCOMPARE(controller.progress(), 1.0);
}

void TestDecryptController::shareFieldsKeepOneEntryEach_data()
{
    // Each edit is (field index, text).
    QTest::addColumn<QList<std::pair<int, QString>>>("edits");
    // Empty when the edits leave three usable shares; otherwise the message expected from
    // restoreKey().
    QTest::addColumn<QString>("error");

    using Edits = QList<std::pair<int, QString>>;
    QTest::newRow("in order") << Edits{{0, "S0"}, {1, "S1"}, {2, "S2"}} << QString();
    // The fields are filled from the end, so a share has to be kept under its index and not in the
    // order of arrival.
    QTest::newRow("last field first") << Edits{{2, "S2"}, {0, "S0"}, {1, "S1"}} << QString();
    // Typing a share character by character must leave one entry, not one per keystroke.
    QTest::newRow("typed stepwise") << Edits{{0, "S0"}, {1, "S1"}, {2, "1"}, {2, "1-"}, {2, "S2"}}
                                    << QString();
    // Clearing a field takes its share out of the count: three were typed and two remain.
    QTest::newRow("field cleared") << Edits{{0, "S0"}, {1, "S1"}, {2, "S2"}, {1, ""}} << tooFewShares(2);
    // For a while two fields hold the same share, which would make the restoration fail. Only the
    // last text of each field counts, so it succeeds.
    QTest::newRow("field retyped") << Edits{{0, "S0"}, {1, "S0"}, {2, "S2"}, {1, "S1"}} << QString();
    // There are only three fields; other indices change nothing.
    QTest::newRow("index past the end") << Edits{{0, "S0"}, {1, "S1"}, {3, "S2"}} << tooFewShares(2);
    QTest::newRow("negative index") << Edits{{0, "S0"}, {1, "S1"}, {-1, "S2"}} << tooFewShares(2);
    // An index far outside is passed over without disturbing the three shares already typed.
    QTest::newRow("far index") << Edits{{0, "S0"}, {1, "S1"}, {2, "S2"}, {1000, "x"}} << QString();
}

void TestDecryptController::shareFieldsKeepOneEntryEach()
{
    using Edits = QList<std::pair<int, QString>>;
    QFETCH(Edits, edits);
    QFETCH(QString, error);

    DecryptController controller;
    QSignalSpy changed(&controller, &DecryptController::changed);
    int validEdits = 0;
    for (const auto &[index, text] : edits) {
        controller.updateKeyShare(index, expandShare(text, _first));
        // Counts the edits that may notify: for the indices 0, 1 and 3 that is 2.
        validEdits += index >= 0 && index < 3 ? 1 : 0;
    }
    // An index outside the fields must be silent too, so the number of signals has to match
    // exactly.
    QCOMPARE(changed.count(), validEdits);

    QCOMPARE(controller.restoreKey(), error.isEmpty());
    QCOMPARE(controller.errorMessage(), error.isEmpty() ? std::nullopt : std::optional(error));
}

void TestDecryptController::shareFaults_data()
{
    // The language of the reasons only. The error column holds the same fixed message for "zh" and
    // "en".
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("faults"); // one for each field

    QTest::newRow("zh full-width dash")
        << "zh" << QStringList{"S0", u"1\uFF0Dab"_qs, "S2"} << invalidShares
        << QStringList{"", u"不是有效的分片：含有全角字符“\uFF0D”：请将输入法切换为半角后重新输入该分片"_qs,
                       ""};
    QTest::newRow("en letter for a digit")
        << "en" << QStringList{"S0", "S1", "4-1o"} << invalidShares
        << QStringList{"", "",
                       "not a valid key fragment: the letter \u201Co\u201D in part 1 is not a digit: it is "
                       "probably 0, so "
                       "type 0 in its place"};
    // The unreadable text counts as given, so the message says 2, and its reason is reported
    // although the restoration stopped at the count.
    QTest::newRow("en too few, one of them no share")
        << "en" << QStringList{"S0", "", "4-1g"} << tooFewShares(2)
        << QStringList{"", "",
                       "not a valid key fragment: \u201Cg\u201D in part 1 is not a hexadecimal digit (0-9, "
                       "a-f): compare "
                       "the key fragment with the paper and type it again"};
    QTest::newRow("zh too long") << "zh" << QStringList{"S0", "S1", QString(2000, u'1')} << invalidShares
                                 << QStringList{"", "", "太长，不是有效的分片"};
    // Nine parts joined by "|" are one more than the 8 the reason speaks of. The fault lies in the
    // first field, which shows that reasons are not tied to the last one typed.
    QTest::newRow("en too many parts")
        << "en" << QStringList{QStringList(9, u"4-ab"_qs).join(u'|'), "S1", "S2"} << invalidShares
        << QStringList{"has 9 parts, but no key fragment has more than 8: it may be two key fragments run "
                       "together, so compare "
                       "it with the paper",
                       "", ""};
    // Every field has a fault of its own here, so one reason must not hide or replace another.
    QTest::newRow("zh none of three")
        << "zh" << QStringList{"1:ab", "4--9f", u"4-ab\u200Bcd"_qs} << invalidShares
        << QStringList{"不是有效的分片：第 1 段的序号和数值之间缺少“-”：请按纸上的分片补上",
                       "不是有效的分片：第 1 段中有两个连续的“-”：请删除其中一个",
                       "不是有效的分片：第 1 段中有一个看不见的字符（零宽空格，U+200B）："
                       "请清空输入框，手动输入该分片，不要粘贴"};
    // Shares that read but give no key: the message alone says so.
    QTest::newRow("en one share twice")
        << "en" << QStringList{"S0", "S1", "S0"} << invalidShares << QStringList{"", "", ""};
    // With a key restored there is nothing to explain, so all three reasons are empty.
    QTest::newRow("en restored") << "en" << QStringList{"S0", "S1", "S2"} << QString()
                                 << QStringList{"", "", ""};
}

// Beside the fixed message of a failed restoration, why each field's text is no share, in the
// window's language; the message itself stays as it was.
void TestDecryptController::shareFaults()
{
    QFETCH(QString, code);
    QFETCH(QStringList, fields);
    QFETCH(QString, error);
    QFETCH(QStringList, faults);

    for (QString &field : fields)
        field = expandShare(field, _first);
    DecryptController controller;
    typeShares(controller, fields);
    QCOMPARE(controller.restoreKey(), error.isEmpty());
    QCOMPARE(controller.errorMessage(), error.isEmpty() ? std::nullopt : std::optional(error));
    // The texts are looked up after restoring the key: the reason is put into words when it is
    // asked for, in the language passed then.
    const auto texts = lookupAppLocalizations(QLocale(code));
    QStringList shown;
    for (int field = 0; field < 3; ++field)
        shown << controller.shareFault(field, *texts);
    // Compared as a whole list, so a reason given for the wrong field fails as much as a missing
    // one.
    QCOMPARE(shown, faults);
    // Indices on either side of the three fields give an empty text.
    QCOMPARE(controller.shareFault(-1, *texts), QString());
    QCOMPARE(controller.shareFault(3, *texts), QString());
}

// A reason belongs to the text it was found in: it stays while the field is not edited, also
// through another attempt that finds the shares forgotten, and goes with an edit or a restored key.
void TestDecryptController::shareFaultGoesWithAnEditOrAKey()
{
    const auto texts = lookupAppLocalizations(QLocale(QStringLiteral("en")));
    // Gives one flag for each field, true where there is a reason, so the steps below can be
    // followed without comparing whole sentences.
    const auto faults = [&](const DecryptController &controller) {
        QList<bool> found;
        for (int field = 0; field < 3; ++field)
            found << !controller.shareFault(field, *texts).isEmpty();
        return found;
    };
    DecryptController controller;
    QCOMPARE(faults(controller), (QList<bool>{false, false, false}));
    typeShares(controller, {_first.shares[0], u"1\uFF0Dab"_qs, "4-1g"});
    QVERIFY(!controller.restoreKey());
    // Only the two unreadable texts get a reason. The good share in the first field gets none,
    // although the restoration failed as a whole.
    QCOMPARE(faults(controller), (QList<bool>{false, true, true}));

    // This attempt has no shares at all, and finding nothing must not wipe out the reasons of the
    // texts still standing in the fields.
    QVERIFY(!controller.restoreKey());
    QCOMPARE(controller.errorMessage(), tooFewShares(0));
    QCOMPARE(faults(controller), (QList<bool>{false, true, true}));

    QSignalSpy changed(&controller, &DecryptController::changed);
    // The new text is as faulty as the old one, but its reason is dropped at once and comes back
    // only with the next attempt.
    controller.updateKeyShare(2, "4-1h");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(faults(controller), (QList<bool>{false, true, false}));
    QVERIFY(!controller.restoreKey());
    // Only the third field was typed since the last attempt, so its reason is new while that of
    // the second is still the first attempt's.
    QCOMPARE(faults(controller), (QList<bool>{false, true, true}));
    // Naming the "h" proves that the reason was found in the new text; the old one would have
    // named the "g".
    QVERIFY(controller.shareFault(2, *texts).contains(u"\u201Ch\u201D"_qs));

    // Typed again and restored, no reason is left.
    typeShares(controller, {_first.shares[0], _first.shares[1]});
    controller.updateKeyShare(2, _first.shares[2]);
    QVERIFY(controller.restoreKey());
    QCOMPARE(faults(controller), (QList<bool>{false, false, false}));
}

void TestDecryptController::setFilePathAndSecretIdNotify()
{
    DecryptController controller;
    StateLog log(controller);

    controller.setSecretId("d47674ac2c7e54972b55dccb0338e717");
    // Neither path exists. Choosing a file reports no error by itself; a missing file shows only
    // when the decryption starts.
    controller.setFilePath("/nowhere/a.bin");
    controller.setFilePath("/nowhere/b.bin");

    const Snapshot idle{false, 0.0, std::nullopt, std::nullopt, std::nullopt};
    // Three setters give three notifications, and none of them changes what a snapshot holds,
    // neither progress nor message.
    QCOMPARE(log.snapshots, (QList<Snapshot>{idle, idle, idle}));
    QCOMPARE(controller.filePath(), QStringLiteral("/nowhere/b.bin"));
}

void TestDecryptController::decryptRefused_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<QString>("error");

    // When both are missing the file is named first, so the user is told one thing at a time.
    QTest::newRow("neither file nor key") << false << false << noFile;
    QTest::newRow("key but no file") << false << true << noFile;
    QTest::newRow("file but no key") << true << false << noKey;
}

void TestDecryptController::decryptRefused()
{
    QFETCH(bool, withFile);
    QFETCH(bool, withKey);
    QFETCH(QString, error);

    DecryptController controller;
    if (withKey)
        restore(controller, _first);
    if (withFile)
        controller.setFilePath(encryptedFile("refused.txt", "refused", _first.key));
    // Attached after the key and the file are set, because both of these notify.
    StateLog log(controller);

    QFuture<bool> outcome = controller.decrypt();

    // A refusal gives a future that is finished already, so its result can be read without turning
    // the event loop.
    QVERIFY(outcome.isFinished());
    QCOMPARE(outcome.result(), false);
    const Snapshot refused{false, 0.0, error, std::nullopt,
                           withKey ? std::optional(_first.secret) : std::nullopt};
    // One notification, with the decrypting flag down: a refused start is never shown as a running
    // decryption.
    QCOMPARE(log.snapshots, QList<Snapshot>{refused});
    QVERIFY(!QFile::exists(_dir->filePath("refused_decrypted.txt")));
}

void TestDecryptController::decryptSucceeds()
{
    DecryptController controller;
    restore(controller, _first);
    const QByteArray plaintext = "The letter, word for word.\n";
    // The file is written before it is chosen, and its path is kept to show at the end that
    // decrypting does not change the choice.
    const QString path = encryptedFile("letter.txt", plaintext, _first.key);
    controller.setFilePath(path);
    StateLog log(controller);

    // The shares were forgotten after restoring; the key alone decrypts.
    QFuture<bool> outcome = controller.decrypt();
    QVERIFY(await(outcome));

    const QString output = _dir->filePath("letter_decrypted.txt");
    QCOMPARE(readFile(output), plaintext);
    // The progress starts at 0 in a new controller, and the started state is announced before any
    // outcome.
    const Snapshot started{true, 0.0, std::nullopt, std::nullopt, _first.secret};
    // The outcome is announced while the decrypting flag is still up; taking the flag down is a
    // notification of its own. A listener that waits for the end therefore finds the message
    // already there.
    const Snapshot done{true, 1.0, std::nullopt, successPrefix + output, _first.secret};
    const Snapshot idle{false, 1.0, std::nullopt, successPrefix + output, _first.secret};
    // Any notification in between would lengthen the list and fail the test, so a file this small
    // must give just these three.
    QCOMPARE(log.snapshots, (QList<Snapshot>{started, done, idle}));
    QCOMPARE(controller.filePath(), path);
}

void TestDecryptController::decryptFails_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<DecryptionFailure>("cause");

    // This kind matches none of the branches in the test, so the content stays empty and no file
    // is written.
    QTest::newRow("missing file") << "missing" << DecryptionFailure::InputMissing;
    QTest::newRow("IV only") << "iv only" << DecryptionFailure::TooShort;
    // 33 is two blocks of 16 and one byte more, so the length alone shows that the file cannot be
    // whole.
    QTest::newRow("33 bytes of ciphertext") << "not whole blocks" << DecryptionFailure::NotWholeBlocks;
    QTest::newRow("file of another key") << "other key" << DecryptionFailure::WrongKeyOrDamaged;
}

void TestDecryptController::decryptFails()
{
    QFETCH(QString, kind);
    QFETCH(DecryptionFailure, cause);

    DecryptController controller;
    restore(controller, _first);
    const QString path = _dir->filePath("broken.dat");
    const QByteArray plaintext(100, 'p');
    QByteArray content;
    if (kind == "iv only") {
        content = TestRandom::bytes(16);
    } else if (kind == "not whole blocks") {
        content = TestRandom::bytes(16 + 33);
    } else if (kind == "other key") {
        // With the wrong key a file now and then ends in a padding that looks right, and it would
        // decrypt to noise instead of failing. Another one is drawn until the padding is wrong, so
        // the expected cause is certain.
        do {
            content = encrypt(_second.key, plaintext);
        } while (paddingValidUnder(_first.key, content));
    }
    if (!content.isEmpty())
        QVERIFY(EncryptedFileWriter::writeFile(path, content));
    controller.setFilePath(path);
    // Read before the decryption, so the snapshots also show that a failure leaves the key in
    // place.
    const auto key = controller.restoredKey();
    StateLog log(controller);

    QVERIFY(!await(controller.decrypt()));

    const Snapshot started{true, 0.0, std::nullopt, std::nullopt, key};
    // As with a success, the outcome comes first and the flag falls in the next notification. The
    // progress stays at 0.
    const Snapshot failed{true, 0.0, decryptFailed, std::nullopt, key};
    const Snapshot idle{false, 0.0, decryptFailed, std::nullopt, key};
    QCOMPARE(log.snapshots, (QList<Snapshot>{started, failed, idle}));
    // A failed decryption must leave nothing under the output's name that could be taken for the
    // decrypted file.
    QVERIFY(!QFile::exists(_dir->filePath("broken_decrypted.dat")));
    QCOMPARE(controller.errorKind(), ErrorKind::DecryptionFailed);
    QCOMPARE(controller.decryptionCause(), cause);
    QCOMPARE(controller.outputPath(), std::nullopt);
}

void TestDecryptController::decryptionNamesItsCause_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<DecryptionFailure>("cause");

    QTest::newRow("input vanished") << Fault::InputMissing << DecryptionFailure::InputMissing;
    // A path that exists but is a folder has a cause of its own, apart from a path that is gone.
    QTest::newRow("input is a folder") << Fault::InputIsFolder << DecryptionFailure::InputNotAFile;
    QTest::newRow("vector only") << Fault::IvOnly << DecryptionFailure::TooShort;
    QTest::newRow("not whole blocks") << Fault::NotWholeBlocks << DecryptionFailure::NotWholeBlocks;
    QTest::newRow("another key") << Fault::OtherKey << DecryptionFailure::WrongKeyOrDamaged;
    QTest::newRow("folder at the output's name")
        << Fault::FolderAtOutputName << DecryptionFailure::OutputNotAFile;
    QTest::newRow("read-only earlier output")
        << Fault::ReadOnlyEarlierOutput << DecryptionFailure::OutputReadOnly;
    QTest::newRow("disk full") << Fault::DiskFull << DecryptionFailure::DiskFull;
    QTest::newRow("read-only folder") << Fault::ReadOnlyFolder << DecryptionFailure::NoPermission;
    QTest::newRow("over the file size limit") << Fault::FileTooLarge << DecryptionFailure::OutputTooLarge;
}

// Each cause the core names reaches the controller as its own value, beside the unchanged message,
// and a success afterwards takes it away.
void TestDecryptController::decryptionNamesItsCause()
{
    QFETCH(Fault, fault);
    QFETCH(DecryptionFailure, cause);

    QString folder = _dir->path();
#ifdef Q_OS_LINUX
    // Holds a value only for the rows that need a mounted disk. The steps below look at it to
    // choose between remounting read-only and taking away the folder's write permission.
    std::optional<ScratchDisk> disk;
    if (fault == Fault::DiskFull || (fault == Fault::ReadOnlyFolder && ::geteuid() == 0)) {
        // Root writes into any folder; only a file system mounted read-only refuses it.
        folder = _dir->filePath("disk");
        QVERIFY(QDir().mkdir(folder));
        // 1 << 20 is 1 MiB. The encrypted file of about 600 KiB fits, but with an output of the
        // same size the two would need about 1200 KiB.
        disk.emplace(folder, 1 << 20);
        if (!disk->isMounted())
            QSKIP("needs root, and the right to mount a file system");
    }
#else
    // These faults are made with a mount, folder permissions and a resource limit, so the rows are
    // skipped on other systems instead of passing without a fault.
    if (fault == Fault::DiskFull || fault == Fault::ReadOnlyFolder || fault == Fault::FileTooLarge)
        QSKIP("made with Linux means: a small file system, a read-only mount, a file size limit");
#endif
    const QString input = folder + "/letter.bin";
    const QString output = folder + "/letter_decrypted.bin";
    // For the size limit the output has to go past 1 MiB, and 2 MiB does so clearly. A small file
    // is enough for the faults that do not depend on size.
    const QByteArray plaintext =
        TestRandom::bytes(fault == Fault::DiskFull || fault == Fault::FileTooLarge ? 2 * 1024 * 1024 : 1000);
    // Starts as a good file of the right key; the branches below spoil or replace it for the
    // faults that lie in the input.
    QByteArray content = encrypt(_first.key, plaintext);
    if (fault == Fault::IvOnly)
        content = TestRandom::bytes(16);
    else if (fault == Fault::NotWholeBlocks)
        content.chop(1);
    else if (fault == Fault::OtherKey)
        do {
            // Drawn again for as long as the padding happens to be valid, as such a file would not
            // fail for its key.
            content = encrypt(_second.key, plaintext);
        } while (paddingValidUnder(_first.key, content));
    // The disk has room for the encrypted file, and not for the decrypted one too.
    if (fault == Fault::DiskFull)
        content = encrypt(_first.key, TestRandom::bytes(600 * 1024));
    // A folder takes the input's name, so no file can be written there in this row.
    if (fault == Fault::InputIsFolder)
        QVERIFY(QDir().mkdir(input));
    else
        QVERIFY(EncryptedFileWriter::writeFile(input, content));
    if (fault == Fault::FolderAtOutputName)
        QVERIFY(QDir().mkdir(output));
    if (fault == Fault::ReadOnlyEarlierOutput) {
        // Written before its permissions are changed, with a content that no decryption in this
        // test produces.
        QVERIFY(EncryptedFileWriter::writeFile(output, "kept"));
        QVERIFY(QFile::setPermissions(output, QFile::ReadOwner | QFile::ReadUser));
    }

    DecryptController controller;
    restore(controller, _first);
    // Chosen before the removal below, which makes the file vanish between the choice and the
    // start.
    controller.setFilePath(input);
    if (fault == Fault::InputMissing)
        QVERIFY(QFile::remove(input)); // gone between the choice and the start
#ifdef Q_OS_LINUX
    // Comes only now because the input had to be written into this folder first.
    if (disk && fault == Fault::ReadOnlyFolder)
        QVERIFY(disk->makeReadOnly());
    else if (fault == Fault::ReadOnlyFolder)
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // Optional, so that the limit can be lifted right after the decryption instead of at the end
    // of the test.
    std::optional<FileSizeLimit> limit;
    // Set after the input is written: that file is about 2 MiB itself and would have hit the limit
    // of 1 MiB.
    if (fault == Fault::FileTooLarge)
        limit.emplace(1024 * 1024);
#endif

    QVERIFY(!await(controller.decrypt()));
#ifdef Q_OS_LINUX
    // Lifted before anything else is written, so the limit reaches the decryption alone.
    limit.reset();
    // Without a disk the folder is the test's own temporary one. It has to be writable again for
    // good.bin below and for its removal in cleanup().
    if (!disk && fault == Fault::ReadOnlyFolder)
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
#endif

    QCOMPARE(controller.errorMessage(), decryptFailed);
    QCOMPARE(controller.errorKind(), ErrorKind::DecryptionFailed);
    // The message is the same for all the rows, so the cause is what tells these failures apart.
    QCOMPARE(controller.decryptionCause(), cause);
    if (fault == Fault::ReadOnlyEarlierOutput) {
        // The earlier output still has its content: a failure to replace it must not have emptied
        // it.
        QCOMPARE(readFile(output), QByteArray("kept"));
        // Windows does not delete a read-only file, so the permission is given back for the
        // removal of the folder.
        QVERIFY(QFile::setPermissions(output, QFile::ReadOwner | QFile::WriteOwner));
    }

    // A good file in the temporary folder, away from a full or read-only disk, so nothing stands
    // in the way of the success that has to clear the cause.
    controller.setFilePath(encryptedFile("good.bin", "good", _first.key));
    QVERIFY(await(controller.decrypt()));
    QCOMPARE(controller.errorKind(), ErrorKind::None);
    QCOMPARE(controller.decryptionCause(), DecryptionFailure::None);
}

void TestDecryptController::decryptsIntoAnotherFolderOnce_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<DecryptionFailure>("cause");

    QTest::newRow("writable folder") << Target::Writable << DecryptionFailure::None;
    QTest::newRow("folder named not in UTF-8") << Target::NameNotUtf8 << DecryptionFailure::None;
    QTest::newRow("read-only folder") << Target::ReadOnly << DecryptionFailure::NoPermission;
    // The missing folder counts as a failed write and not as a missing input, since the file to
    // decrypt is there.
    QTest::newRow("folder gone since it was chosen") << Target::Missing << DecryptionFailure::WriteFailed;
}

// The folder chosen takes the output of one decryption, under the name it has beside the file, or
// fails with its own cause; the next decrypt() writes beside the file again.
void TestDecryptController::decryptsIntoAnotherFolderOnce()
{
    QFETCH(Target, target);
    QFETCH(DecryptionFailure, cause);

    // Input and output get separate folders, so listing each of them shows where something was
    // written.
    const QString source = _dir->filePath("source");
    QVERIFY(QDir().mkdir(source));
    QString folder = _dir->filePath("elsewhere");
    // The name is kept as bytes besides the QString, because one row uses a name that a QString
    // cannot hold without loss.
    QByteArray folderBytes = FileNames::toNative(folder);
#ifdef Q_OS_LINUX
    std::optional<ScratchDisk> disk;
    if (target == Target::NameNotUtf8) {
        // The bytes E9 and F4 each announce a longer UTF-8 sequence, but an ordinary letter
        // follows, so neither can be decoded.
        folderBytes = QFile::encodeName(_dir->path()) + "/d\xE9p\xF4t";
        // Made with the system call, which takes the bytes as they are; a QString would have
        // changed them.
        QCOMPARE(::mkdir(folderBytes.constData(), 0700), 0);
        folder = QFile::decodeName(folderBytes);
        // Makes sure that the row tests what it is meant to: the controller is handed a text from
        // which the real name cannot be worked out.
        QVERIFY(folder.contains(QChar::ReplacementCharacter));
    } else if (target == Target::ReadOnly && ::geteuid() == 0) {
        // Root writes into any folder; only a file system mounted read-only refuses it.
        QVERIFY(QDir().mkdir(folder));
        disk.emplace(folder, 1 << 20);
        if (!disk->isMounted())
            QSKIP("needs root, and the right to mount a file system");
        // The disk is remounted while still empty, so anything found in it later would come from
        // the decryption.
        QVERIFY(disk->makeReadOnly());
    } else if (target != Target::Missing) {
        QVERIFY(QDir().mkdir(folder));
    }
    // The way for a user who is not root: no write permission on the folder. With a disk mounted
    // the read-only mount does this already.
    if (target == Target::ReadOnly && !disk)
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // Runs on every way out, also when a QVERIFY returns early; otherwise the temporary folder
    // could not be removed. It is declared after the disk and so runs before the disk is
    // destroyed.
    const auto cleanUp = qScopeGuard([&] {
        if (target == Target::ReadOnly && !disk)
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // QTemporaryDir cannot remove a name that is not UTF-8.
        if (target == Target::NameNotUtf8)
            std::filesystem::remove_all(folderBytes.toStdString());
    });
#else
    // The two rows that need names of raw bytes or a read-only folder are skipped on other
    // systems; the missing and the writable folder can be tested there too.
    if (target == Target::NameNotUtf8 || target == Target::ReadOnly)
        QSKIP("made with Linux means: a name of bytes, a read-only mount");
    if (target != Target::Missing)
        QVERIFY(QDir().mkdir(folder));
#endif
    const QByteArray plaintext = "The letter, word for word.\n";
    const QString input = source + "/letter.txt";
    QVERIFY(EncryptedFileWriter::writeFile(input, encrypt(_first.key, plaintext)));
    DecryptController controller;
    restore(controller, _first);
    controller.setFilePath(input);

    // The row's cause also tells the result: no cause means that the future has to give true.
    QCOMPARE(await(controller.decryptInto(folder)), cause == DecryptionFailure::None);

    const QByteArray outputThere = folderBytes + "/letter_decrypted.txt";
    QCOMPARE(controller.decryptionCause(), cause);
    if (cause == DecryptionFailure::None) {
        QVERIFY(controller.outputPath().has_value());
        // Compared as bytes. For the name that is not UTF-8 this shows that the path reported
        // leads back to the real folder and not to the replacement character.
        QCOMPARE(FileNames::toNative(*controller.outputPath()), outputThere);
        QCOMPARE(controller.successMessage(), successPrefix + *controller.outputPath());
        // Opened through the standard library with the name's own bytes, since Qt could not find
        // this file in the row that is not UTF-8.
        std::ifstream written(outputThere.toStdString(), std::ios::binary);
        QCOMPARE(QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(written), {})),
                 plaintext);
    } else {
        QCOMPARE(controller.errorKind(), ErrorKind::DecryptionFailed);
        QCOMPARE(controller.outputPath(), std::nullopt);
        QVERIFY(!QFile::exists(QFile::decodeName(outputThere)));
    }
    // Hidden entries are listed as well, so this also catches a temporary file left beside the
    // input, after a success and after a failure.
    QCOMPARE(QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"letter.txt"});

    // Beside the file again, and nothing more in the folder chosen before.
    QVERIFY(await(controller.decrypt()));
    // The second decryption succeeds in every row, so a failed target does not stick to the
    // controller either.
    QCOMPARE(controller.outputPath(), source + "/letter_decrypted.txt");
    QCOMPARE(readFile(source + "/letter_decrypted.txt"), plaintext);
    // The missing folder is left out because a directory_iterator throws for a path that does not
    // exist.
    if (target != Target::Missing) {
        // By the folder's bytes, since Qt cannot open a folder whose name is not UTF-8.
        const std::filesystem::path there(std::u8string(folderBytes.cbegin(), folderBytes.cend()));
        const auto entries =
            std::distance(std::filesystem::directory_iterator(there), std::filesystem::directory_iterator());
        // One entry is the output of the first decryption. A second entry would mean that the
        // folder was used again, and one after a failure that something was left there.
        QCOMPARE(qsizetype(entries), qsizetype(cause == DecryptionFailure::None ? 1 : 0));
    }
}

// The refusals say which fixed message they hold; a success names the output beside its message.
void TestDecryptController::messagesCarryTheirKind()
{
    DecryptController controller;
    // Neither a file nor a key is there yet, which gives the first refusal; the file chosen next
    // leads to the second.
    QVERIFY(!await(controller.decrypt()));
    QCOMPARE(controller.errorKind(), ErrorKind::NoFileChosen);
    const QString path = encryptedFile("letter.txt", "the letter", _first.key);
    controller.setFilePath(path);
    QVERIFY(!await(controller.decrypt()));
    QCOMPARE(controller.errorKind(), ErrorKind::NoKeyRestored);
    QCOMPARE(controller.outputPath(), std::nullopt);

    restore(controller, _first);
    QFuture<bool> outcome = controller.decrypt();
    // Read before the event loop turns again, so the outcome cannot have been applied and there is
    // no output to name.
    QCOMPARE(controller.outputPath(), std::nullopt);
    QVERIFY(await(outcome));
    const QString output = _dir->filePath("letter_decrypted.txt");
    QCOMPARE(controller.outputPath(), output);
    // The same path twice: in the message and as a value of its own, so a caller need not cut it
    // out of the text.
    QCOMPARE(controller.successMessage(), successPrefix + output);
    QCOMPARE(controller.errorKind(), ErrorKind::None);

    // The next start clears it with the success message.
    outcome = controller.decrypt();
    QCOMPARE(controller.outputPath(), std::nullopt);
    QCOMPARE(controller.successMessage(), std::nullopt);
    // Waited for even though its result adds little, so that the worker is done before the
    // controller goes.
    QVERIFY(await(outcome));
}

void TestDecryptController::errorStaysWhileDecryptingAndClearsOnSuccess()
{
    DecryptController controller;
    // Puts a first error in place; the failure of the absent file then replaces it, which shows
    // that only the latest is kept.
    QVERIFY(!await(controller.decrypt()));
    QCOMPARE(controller.errorMessage(), noFile);
    restore(controller, _first);
    controller.setFilePath(_dir->filePath("absent.bin"));
    QVERIFY(!await(controller.decrypt()));
    QCOMPARE(controller.errorMessage(), decryptFailed);

    controller.setFilePath(encryptedFile("present.bin", "present", _first.key));
    QFuture<bool> outcome = controller.decrypt();
    QVERIFY(controller.isDecrypting());
    // The old error is still there while the new decryption runs. Only the outcome decides whether
    // it goes.
    QCOMPARE(controller.errorMessage(), decryptFailed);

    QVERIFY(await(outcome));
    QCOMPARE(controller.errorMessage(), std::nullopt);
}

void TestDecryptController::successClearedAtStartAndProgressNeverSetBack()
{
    DecryptController controller;
    restore(controller, _first);
    controller.setFilePath(encryptedFile("first.txt", "first", _first.key));
    QVERIFY(await(controller.decrypt()));
    const QString success = successPrefix + _dir->filePath("first_decrypted.txt");
    QCOMPARE(controller.successMessage(), success);

    // Choosing another file changes nothing else.
    controller.setFilePath(_dir->filePath("missing.txt"));
    // The message still names the file decrypted before, although the choice has moved to another
    // one.
    QCOMPARE(controller.successMessage(), success);
    QCOMPARE(controller.progress(), 1.0);

    QFuture<bool> outcome = controller.decrypt();
    QCOMPARE(controller.successMessage(), std::nullopt);
    // Starting again clears the success message but not the progress, which stays at 1.0 from the
    // run before.
    QCOMPARE(controller.progress(), 1.0);

    QVERIFY(!await(outcome));
    QCOMPARE(controller.errorMessage(), decryptFailed);
    QCOMPARE(controller.successMessage(), std::nullopt);
    // Even a failure leaves the progress where it was, since this run never reported any of its
    // own.
    QCOMPARE(controller.progress(), 1.0);
}

void TestDecryptController::largeFileKeepsEventLoopTurning()
{
    DecryptController controller;
    restore(controller, _first);
    // 48 MiB takes long enough for the timer to fire several times before the work is done; a
    // small file could be finished before the first tick.
    const QByteArray plaintext = TestRandom::bytes(48 * 1024 * 1024);
    const QString path = encryptedFile("large.bin", plaintext, _first.key);
    controller.setFilePath(path);

    int ticks = 0;
    QTimer timer;
    // One millisecond, so that even a fast machine gives some ticks while the worker runs.
    timer.setInterval(1);
    connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
    timer.start();

    QFuture<bool> outcome = controller.decrypt();
    QVERIFY(controller.isDecrypting());
    // The call has returned with the work still ahead, so it did not decrypt on this thread.
    QVERIFY(!outcome.isFinished());

    // Another key and another file while it runs belong to the next decryption only.
    typeShares(controller, _second.shares);
    QVERIFY(controller.restoreKey());
    // This file does not exist. The decryption still succeeds below, which shows that it took its
    // path when it started.
    controller.setFilePath(_dir->filePath("other.bin"));

    int ticksWhileRunning = 0;
    // Notes the ticks at the first notification with the flag down. Counting after await() would
    // include ticks that came when the work was over.
    connect(&controller, &DecryptController::changed, this, [&] {
        if (!controller.isDecrypting() && ticksWhileRunning == 0)
            ticksWhileRunning = ticks;
    });
    QVERIFY(await(outcome));
    timer.stop();

    // Two ticks or more mean that the event loop was served while the decryption ran. A blocked
    // one would have shown none or a single late one.
    QVERIFY2(ticksWhileRunning >= 2, qPrintable(QString::number(ticksWhileRunning)));
    const QString output = _dir->filePath("large_decrypted.bin");
    QCOMPARE(controller.successMessage(), successPrefix + output);
    QVERIFY(readFile(output) == plaintext);
    // The key and the file given meanwhile are still set, so the finished decryption did not put
    // its own back.
    QCOMPARE(controller.restoredKey(), _second.secret);
    QCOMPARE(controller.filePath(), _dir->filePath("other.bin"));
}

// The window closing ends the program: the decryption stops between two blocks instead of going
// on without a window and committing the output later.
void TestDecryptController::destroyedWhileDecrypting_data()
{
    QTest::addColumn<bool>("earlierOutput");
    QTest::newRow("no earlier output") << false;
    QTest::newRow("earlier output") << true;
}

void TestDecryptController::destroyedWhileDecrypting()
{
    QFETCH(bool, earlierOutput);
    const QString input = _dir->filePath("orphan.bin");
    const QString output = _dir->filePath("orphan_decrypted.bin");
    // 256 MiB keep the worker busy long enough to destroy the controller midway. The shift is done
    // in qint64, the type of the size.
    QVERIFY(EncryptedFileWriter::writeLargeFile(input, _first.key, TestRandom::bytes(16), qint64(256) << 20));
    if (earlierOutput)
        QVERIFY(EncryptedFileWriter::writeFile(output, "kept"));
    // On the heap, because the test has to destroy it at a moment of its own choosing.
    auto controller = std::make_unique<DecryptController>();
    restore(*controller, _first);
    controller->setFilePath(input);

    // What the folder has to hold before the start and again at the end; anything beyond this list
    // belongs to the running decryption.
    QStringList expected{"orphan.bin"};
    if (earlierOutput)
        expected << "orphan_decrypted.bin";
    // Hidden and system entries are included, or a temporary file with a leading dot would go
    // unseen.
    const auto entries = [this] {
        return QDir(_dir->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };

    // Well into the file: its temporary output is open in the input's folder. Where the file system
    // allows, Linux gives it no name until it is complete, so it is seen among the open files.
    const auto writing = [&] {
        // A temporary file that has a name shows up as one entry more than expected.
        if (entries().size() > expected.size())
            return true;
#ifdef Q_OS_LINUX
        // The links under /proc give resolved paths, so a temporary folder reached through a
        // symbolic link would not match by its plain name.
        const QString folder = QFileInfo(_dir->path()).canonicalFilePath() + u'/';
        for (const QFileInfo &fd :
             QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::System)) {
            // Linux shows an open file without a name as a path in its folder ending in "
            // (deleted)".
            if (fd.symLinkTarget().startsWith(folder) &&
                fd.symLinkTarget().endsWith(QStringLiteral(" (deleted)")))
                return true;
        }
#endif
        return false;
    };
    QFuture<bool> outcome = controller->decrypt();
    // Tries again while events are handled, so the controller is destroyed only when the output is
    // really being written.
    QTRY_VERIFY(writing());
    QVERIFY(controller->isDecrypting());
    // Destroys the controller with the worker in the middle of the file, as closing the window
    // would.
    controller.reset();

    // Nothing of the decryption outlives the controller: the worker has returned (the pool thread
    // itself is freed a moment later), and no temporary file or output is left.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
    QTRY_VERIFY(outcome.isFinished());
    // Cancelled, not finished with false: whoever holds the future can tell a decryption that was
    // broken off from one that failed.
    QVERIFY(outcome.isCanceled());
    // Wine removes a file a moment after DeleteFileW returns; what counts is that it goes.
    QTRY_COMPARE(entries(), expected);
    // An output from before has to survive with its content, so the broken-off decryption may not
    // have touched it.
    if (earlierOutput)
        QCOMPARE(readFile(output), QByteArray("kept"));
}

void TestDecryptController::md5Verdict_data()
{
    QTest::addColumn<QString>("file"); // "good", "damaged", "other key" or "too short"
    QTest::addColumn<QString>("md5");  // "decrypted", "encrypted", "original", "other", or typed as is
    QTest::addColumn<bool>("decrypted");
    QTest::addColumn<int>("verdict");

    // Verdicts travel through the table as int, since this enum is not among those declared for
    // QVariant above.
    const int none = int(Md5Verdict::None);
    const int matchesDecrypted = int(Md5Verdict::MatchesDecryptedFile);
    const int matchesEncrypted = int(Md5Verdict::MatchesEncryptedFile);
    const int mismatch = int(Md5Verdict::Mismatch);
    QTest::newRow("MD5 of the decrypted bytes") << "good"
                                                << "decrypted" << true << matchesDecrypted;
    // The digits are compared without regard to case, so a value copied in capitals still matches.
    QTest::newRow("the same in capitals") << "good"
                                          << "DECRYPTED" << true << matchesDecrypted;
    QTest::newRow("MD5 of the encrypted file") << "good"
                                               << "encrypted" << true << matchesEncrypted;
    // A mismatch is only a verdict here: the decryption counts as a success and its output is
    // written.
    QTest::newRow("another MD5: output still written") << "good"
                                                       << "other" << true << mismatch;
    // One byte flipped mid-file passes the padding check; only the MD5 shows the damage.
    QTest::newRow("damaged file, MD5 of the plaintext") << "damaged"
                                                        << "original" << true << mismatch;
    // The value fits neither the damaged file on the disk nor what comes out of it, so nothing
    // matches.
    QTest::newRow("damaged file, MD5 of the intact file") << "damaged"
                                                          << "original encrypted" << true << mismatch;
    // Intact, and the padding wrong: the key is to blame.
    QTest::newRow("wrong key, file intact")
        << "other key"
        << "encrypted" << false << int(Md5Verdict::MatchesEncryptedFileKeyWrong);
    QTest::newRow("wrong key, MD5 of the plaintext") << "other key"
                                                     << "original" << false << mismatch;
    // One digit short of the 32 of a whole MD5, which leaves the value unfinished instead of
    // wrong.
    QTest::newRow("31 digits") << "good"
                               << "d41d8cd98f00b204e9800998ecf8427" << true << int(Md5Verdict::Incomplete);
    QTest::newRow("1 digit") << "good"
                             << "d" << true << int(Md5Verdict::Incomplete);
    QTest::newRow("empty field") << "good"
                                 << "" << true << none;
    // The value is whole, but a file of 16 bytes gives no verdict; the decryption merely fails.
    QTest::newRow("file too short to read") << "too short"
                                            << "other" << false << none;
}

void TestDecryptController::md5Verdict()
{
    QFETCH(QString, file);
    QFETCH(QString, md5);
    QFETCH(bool, decrypted);
    QFETCH(int, verdict);

    // The 5 bytes over 3 MiB keep the plaintext from ending on a block boundary, so the last block
    // is a partial one.
    const QByteArray plaintext = TestRandom::bytes(3 * 1024 * 1024 + 5);
    const QByteArray intact = encrypt(_first.key, plaintext);
    QByteArray content = intact;
    // In CBC a changed bit spoils its own block and one bit of the next. In the middle of the file
    // this is far from the padding, so the decryption ends as if all were well.
    if (file == "damaged")
        content[content.size() / 2] = char(content.at(content.size() / 2) ^ 0x01);
    else if (file == "other key")
        do {
            content = encrypt(_second.key, plaintext);
        } while (paddingValidUnder(_first.key, content));
    else if (file == "too short")
        content = TestRandom::bytes(16);
    const QString path = _dir->filePath("letter.txt");
    QVERIFY(EncryptedFileWriter::writeFile(path, content));
    const auto hexMd5 = [](const QByteArray &bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    };
    // Text that is none of the names below is typed as it stands, which covers the unfinished
    // values and the empty field.
    QString typed = md5;
    if (md5 == "decrypted" || md5 == "original")
        typed = hexMd5(plaintext);
    else if (md5 == "DECRYPTED")
        typed = hexMd5(plaintext).toUpper();
    else if (md5 == "encrypted")
        typed = hexMd5(content);
    else if (md5 == "original encrypted")
        typed = hexMd5(intact);
    else if (md5 == "other")
        typed = hexMd5("something else");

    DecryptController controller;
    restore(controller, _first);
    controller.setFilePath(path);
    controller.setSecretId(typed);
    // The verdict must not decide success by itself: in the mismatch rows with a good padding the
    // future still gives true.
    QCOMPARE(await(controller.decrypt()), decrypted);

    QCOMPARE(int(controller.md5Verdict()), verdict);
    // The messages are those of any decryption.
    const QString output = _dir->filePath("letter_decrypted.txt");
    if (decrypted) {
        QCOMPARE(controller.successMessage(), successPrefix + output);
        QCOMPARE(controller.errorMessage(), std::nullopt);
        QCOMPARE(QFile::exists(output), true);
    } else {
        QCOMPARE(controller.errorMessage(), decryptFailed);
        // Whatever the verdict was, a failed decryption leaves no output.
        QCOMPARE(QFile::exists(output), false);
    }
}

// A verdict speaks of the MD5 in the field, the file and the key: an edit, another file, another
// key or the next decryption takes it away, and an edit while a decryption runs leaves that
// decryption without one.
void TestDecryptController::md5VerdictFollowsField()
{
    // 8 MiB keep the worker busy for a moment, so the edit made right after the start below falls
    // into the running decryption.
    const QByteArray plaintext = TestRandom::bytes(8 * 1024 * 1024);
    const QString path = encryptedFile("letter.txt", plaintext, _first.key);
    const QString md5 =
        QString::fromLatin1(QCryptographicHash::hash(plaintext, QCryptographicHash::Md5).toHex());
    DecryptController controller;
    restore(controller, _first);
    controller.setFilePath(path);
    controller.setSecretId(md5);
    QVERIFY(await(controller.decrypt()));
    QCOMPARE(controller.md5Verdict(), Md5Verdict::MatchesDecryptedFile);

    QSignalSpy spy(&controller, &DecryptController::changed);
    // The verdict goes with the edit itself and no new one is made of the 31 digits left; that
    // would take another decryption. One notification covers both changes.
    controller.setSecretId(md5.chopped(1));
    QCOMPARE(controller.md5Verdict(), Md5Verdict::None);
    QCOMPARE(spy.size(), 1);

    controller.setSecretId(md5);
    QFuture<bool> outcome = controller.decrypt();
    // 32 zeros are a whole value that does not match this file. The edit comes before the outcome
    // is applied, as the event loop has not turned since the start.
    controller.setSecretId(QString(32, u'0'));
    QCOMPARE(controller.md5Verdict(), Md5Verdict::None);
    QVERIFY(await(outcome));
    // Judging by the old value would speak of a text no longer in the field, and judging by the
    // new one of a value the decryption did not start with.
    QCOMPARE(controller.md5Verdict(), Md5Verdict::None);

    // What the value refutes does not take the place of the output that matched it; the message is
    // the usual one, with its cause.
    QVERIFY(!await(controller.decrypt()));
    QCOMPARE(controller.errorMessage(), decryptFailed);
    QCOMPARE(controller.decryptionCause(), DecryptionFailure::KeptEarlierOutput);
    QCOMPARE(controller.md5Verdict(), Md5Verdict::Mismatch);
    // The file is still the one from the decryption that matched; the refused output did not
    // replace it.
    QCOMPARE(readFile(_dir->filePath("letter_decrypted.txt")), plaintext);
    controller.setSecretId(md5);
    QVERIFY(await(controller.decrypt()));
    QCOMPARE(controller.md5Verdict(), Md5Verdict::MatchesDecryptedFile);

    // It spoke of the last file and key: a key restored, or another file chosen, takes it away.
    restore(controller, _first);
    // The same key was restored, and the verdict goes all the same: the act counts, not whether
    // the key differs.
    QCOMPARE(controller.md5Verdict(), Md5Verdict::None);
    QVERIFY(await(controller.decrypt()));
    QCOMPARE(controller.md5Verdict(), Md5Verdict::MatchesDecryptedFile);
    controller.setFilePath(_dir->filePath("missing.txt"));
    QCOMPARE(controller.md5Verdict(), Md5Verdict::None);
    outcome = controller.decrypt();
    QCOMPARE(controller.md5Verdict(), Md5Verdict::None);
    QVERIFY(!await(outcome));
    // The field still holds a whole value, but a missing file has no bytes to compare it with.
    QCOMPARE(controller.md5Verdict(), Md5Verdict::None);
}

// A part of an MD5 is said to be one as the decryption starts; the decryption runs all the same,
// and an edit takes the verdict away.
void TestDecryptController::incompleteMd5StillDecrypts()
{
    DecryptController controller;
    restore(controller, _first);
    controller.setFilePath(encryptedFile("letter.txt", "the letter", _first.key));
    // 29 digits, three short of a whole value; the two values typed later have 30 and 28.
    controller.setSecretId(QStringLiteral("9e7771f93a95c4a138cad94df0944"));
    QFuture<bool> outcome = controller.decrypt();
    // Known before the outcome, as the length of the text is enough to tell.
    QCOMPARE(controller.md5Verdict(), Md5Verdict::Incomplete);
    QCOMPARE(controller.md5Digits(), 29);
    QVERIFY(await(outcome));
    // The outcome does not replace the verdict, since a part of a value can be compared with
    // nothing.
    QCOMPARE(controller.md5Verdict(), Md5Verdict::Incomplete);
    QCOMPARE(readFile(_dir->filePath("letter_decrypted.txt")), QByteArray("the letter"));

    controller.setSecretId(QStringLiteral("9eb5f5bf1f892b3f29707b06c73d10"));
    QCOMPARE(controller.md5Verdict(), Md5Verdict::None);
    outcome = controller.decrypt();
    // Shortened while the decryption runs. The new text is incomplete as well, but its verdict
    // would belong to the next decryption.
    controller.setSecretId(QStringLiteral("9e667909dde1c9f181ff120eec5f"));
    QVERIFY(await(outcome));
    QCOMPARE(controller.md5Verdict(), Md5Verdict::None);
}

void TestDecryptController::keyJudgedByHowTheDecryptionEnded_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<bool>("failedBefore"); // the key already failed on the file (its MD5 was refuted)
    QTest::addColumn<QString>("md5");       // "none", "right" or "wrong"
    // Whether the key is on the list of failed keys at the end, for this one file.
    QTest::addColumn<bool>("failedAfter");

    QTest::newRow("wrong padding") << Ending::WrongPadding << false << "none" << true;
    QTest::newRow("MD5 value refuted") << Ending::Opened << false << "wrong" << true;
    // The key failed earlier and now opens the file with no value to speak against it, which is
    // enough to take it off the list.
    QTest::newRow("opened: forgotten") << Ending::Opened << true << "none" << false;
    QTest::newRow("opened, MD5 matches: forgotten") << Ending::Opened << true << "right" << false;
    QTest::newRow("opened, never failed") << Ending::Opened << false << "none" << false;
    QTest::newRow("folder at the output's name: kept")
        << Ending::FolderAtOutputName << true << "none" << true;
    // The value typed is wrong, but the decryption ends at the folder in its way, so the key is
    // not blamed.
    QTest::newRow("folder at the output's name: not added")
        << Ending::FolderAtOutputName << false << "wrong" << false;
    QTest::newRow("read-only earlier output: kept")
        << Ending::ReadOnlyEarlierOutput << true << "none" << true;
    QTest::newRow("disk full: not added") << Ending::DiskFull << false << "wrong" << false;
    // No MD5 is given here. The readable letter already standing at the output's name is what
    // makes the random result count against the key.
    QTest::newRow("random bytes over a letter: added")
        << Ending::RandomOverALetter << false << "none" << true;
}

// A key fails on a file when its padding is wrong or what it gives is not what the MD5 value says,
// and stops failing when it opens that file; a decryption that ended for another reason (the output
// or the disk) says nothing either way.
void TestDecryptController::keyJudgedByHowTheDecryptionEnded()
{
    QFETCH(Ending, ending);
    QFETCH(bool, failedBefore);
    QFETCH(QString, md5);
    QFETCH(bool, failedAfter);

    QString folder = _dir->path();
#ifdef Q_OS_LINUX
    std::optional<ScratchDisk> disk;
    if (ending == Ending::DiskFull) {
        folder = _dir->filePath("disk");
        QVERIFY(QDir().mkdir(folder));
        // 1 MiB again, holding the encrypted file of about 600 KiB but not a second one of that
        // size.
        disk.emplace(folder, 1 << 20);
        if (!disk->isMounted())
            QSKIP("needs root, and the right to mount a file system");
    }
#else
    if (ending == Ending::DiskFull)
        QSKIP("made with Linux means: a small file system");
#endif
    const QString input = folder + "/letter.bin";
    const QString output = folder + "/letter_decrypted.bin";
    // On the small disk there is room for the encrypted file, and not for the decrypted one too.
    const QByteArray plaintext = TestRandom::bytes(ending == Ending::DiskFull ? 600 * 1024 : 1000);
    QByteArray content = encrypt(_first.key, plaintext);
    if (ending == Ending::WrongPadding)
        do {
            // Drawn until the padding fails, for otherwise the row could end with the file opened.
            content = encrypt(_second.key, plaintext);
        } while (paddingValidUnder(_first.key, content));
    QVERIFY(EncryptedFileWriter::writeFile(input, content));
    // A failed key is recorded as a pair of the key's fingerprint and the file's identity. Taken
    // after the file is written, since there is nothing to identify before.
    const FailedKey failed{ShareGenerator::fingerprintOf(_first.key), identityOf(input)};

    DecryptController controller;
    restore(controller, _first);
    controller.setFilePath(input);
    if (failedBefore) {
        // A whole value that does not match makes a key fail although the decryption itself
        // succeeds, so this puts the key on the list by the ordinary way.
        controller.setSecretId(md5Text("something else"));
        QVERIFY(await(controller.decrypt()));
        QCOMPARE(controller.failedKeys(), QList<FailedKey>{failed});
        // The name has to be free again for the folder or the file that some rows put there, and
        // the next decryption is to meet no output of this one.
        QVERIFY(QFile::remove(output));
    }
    if (ending == Ending::FolderAtOutputName)
        QVERIFY(QDir().mkdir(output));
    if (ending == Ending::ReadOnlyEarlierOutput) {
        QVERIFY(EncryptedFileWriter::writeFile(output, "kept"));
        // Only the right to read is left, so the decryption may not replace the file.
        QVERIFY(QFile::setPermissions(output, QFile::ReadOwner));
    }
    // Readable text, in contrast to the random plaintext of this test. The same random result
    // without this file, as in the row "opened, never failed", leaves the key alone.
    if (ending == Ending::RandomOverALetter)
        QVERIFY(EncryptedFileWriter::writeFile(output,
                                               QByteArray("Dear friend, all is well here.\n").repeated(20)));
    controller.setSecretId(md5 == "right"   ? md5Text(plaintext)
                           : md5 == "wrong" ? md5Text("something else")
                                            : QString());

    // The result is not looked at because the rows end differently; the list of failed keys is
    // what they have in common.
    await(controller.decrypt());
    // Made writable again before the comparison, which returns from the test when it fails and
    // would leave the file for cleanup() as it is.
    if (ending == Ending::ReadOnlyEarlierOutput)
        QVERIFY(QFile::setPermissions(output, QFile::ReadOwner | QFile::WriteOwner));

    // Comparing the whole list also rules out a second entry for a key that failed twice on the
    // same file.
    QCOMPARE(controller.failedKeys(), failedAfter ? QList<FailedKey>{failed} : QList<FailedKey>{});
}

// A key that failed on a damaged copy is no failed key for the good copy put at the same path
// later; the damaged copy's failure stays its own, also once another file is chosen.
void TestDecryptController::failedKeyBelongsToTheFileNotItsPath()
{
    const QByteArray plaintext = "The letter, word for word.\n";
    const QByteArray good = encrypt(_first.key, plaintext);
    QByteArray damaged = good;
    do {
        // A change in the last block alters the whole decrypted block, padding included. If the
        // random byte equals the old one the file is still good, its padding is valid, and the
        // loop goes round again.
        damaged[damaged.size() - 1] = char(TestRandom::bytes(1).at(0));
    } while (paddingValidUnder(_first.key, damaged));
    const QString path = _dir->filePath("letter.txt");
    QVERIFY(EncryptedFileWriter::writeFile(path, damaged));
    // Has to be taken now, as another file will stand at this path later.
    const FailedKey failedOnDamaged{ShareGenerator::fingerprintOf(_first.key), identityOf(path)};

    DecryptController controller;
    restore(controller, _first);
    controller.setFilePath(path);
    QVERIFY(!await(controller.decrypt()));
    QCOMPARE(controller.failedKeys(), QList<FailedKey>{failedOnDamaged});

    controller.setFilePath(encryptedFile("other.txt", plaintext, _first.key));
    // The list covers more than the file chosen at the moment, so choosing another one removes
    // nothing.
    QCOMPARE(controller.failedKeys(), QList<FailedKey>{failedOnDamaged});

    // The good copy is written beside the damaged one and put in its place, as a copy from
    // another disk is: another file at the same path.
    QVERIFY(EncryptedFileWriter::writeFile(path + ".copy", good));
    // Removed first because QFile::rename() does not replace a file that exists.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(path + ".copy", path));
    const FileIdentity goodIdentity = identityOf(path);
    // The rest of the test rests on this: with equal identities the good copy would inherit the
    // failure of the damaged one.
    QVERIFY(goodIdentity != failedOnDamaged.file);
    controller.setFilePath(path);
    QCOMPARE(controller.failedKeys(), QList<FailedKey>{failedOnDamaged});
    QVERIFY(await(controller.decrypt()));
    QCOMPARE(readFile(_dir->filePath("letter_decrypted.txt")), plaintext);
    // Opening the good copy clears only what was recorded for that file, and nothing was. The
    // damaged one keeps its entry.
    QCOMPARE(controller.failedKeys(), QList<FailedKey>{failedOnDamaged});
}

void TestDecryptController::outputLooksRandom_data()
{
    QTest::addColumn<QString>("plaintext"); // "random" or "text"
    QTest::addColumn<QString>("md5");       // "none", "right" or "part" (too few digits to compare)
    QTest::addColumn<bool>("looksRandom");

    QTest::newRow("random bytes") << "random"
                                  << "none" << true;
    QTest::newRow("text") << "text"
                          << "none" << false;
    // A match proves that these are the right bytes, so random content, such as that of an
    // archive, gives no reason for doubt.
    QTest::newRow("random bytes, MD5 value matches") << "random"
                                                     << "right" << false;
    // 20 of the 32 digits prove nothing, so the doubt stays as it would without a value.
    QTest::newRow("random bytes, part of an MD5 value") << "random"
                                                        << "part" << true;
}

// What came out is said to look random after a success without a whole MD5 value, and no longer
// once the next decryption starts or another file is chosen.
void TestDecryptController::outputLooksRandom()
{
    QFETCH(QString, plaintext);
    QFETCH(QString, md5);
    QFETCH(bool, looksRandom);

    // 5000 random bytes against 2000 times the same letter, two cases that leave no room for a
    // borderline result.
    const QByteArray decrypted = plaintext == "random" ? TestRandom::bytes(5000) : QByteArray(2000, 'a');
    const QString path = encryptedFile("archive.bin", decrypted, _first.key);
    DecryptController controller;
    restore(controller, _first);
    controller.setFilePath(path);
    controller.setSecretId(md5 == "right"  ? md5Text(decrypted)
                           : md5 == "part" ? md5Text(decrypted).left(20)
                                           : QString());
    QVERIFY(await(controller.decrypt()));
    QCOMPARE(controller.outputLooksRandom(), looksRandom);

    QFuture<bool> again = controller.decrypt();
    // Withdrawn at the start, before the event loop has turned, so this is not the second outcome
    // already.
    QVERIFY(!controller.outputLooksRandom());
    QVERIFY(await(again));
    // The second run reaches the same result by itself, although an output of the same content now
    // stands at its name.
    QCOMPARE(controller.outputLooksRandom(), looksRandom);
    // The same path chosen again counts as a new choice and takes the remark away.
    controller.setFilePath(path);
    QVERIFY(!controller.outputLooksRandom());
}

// Runs the tests with a QCoreApplication: the event loop that brings the outcomes is needed, a
// window system is not.
QTEST_GUILESS_MAIN(TestDecryptController)
#include "test_decrypt_controller.moc"
