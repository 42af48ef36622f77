// What only Windows does with the paths and files of a decryption: drive letters and backslashes,
// and an earlier output that cannot be replaced because it is read-only, open in another program or
// a second name of the encrypted file. Whatever is refused, the earlier output stays as it was,
// nothing else is left in the folder, and the cause is named.

#include "encrypted_file_writer.h"
#include "read_file.h"
#include "services/encryption_service.h"
#include "share_generator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

#include <memory>

namespace {

const QByteArray key =
    QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QByteArray plaintext = QByteArrayLiteral("the letter, recovered");
const QByteArray earlierOutput = QByteArrayLiteral("the output of an earlier decryption");

enum class Obstacle { ReadOnly, OpenUnshared, OpenSharingRead, OpenSharingReadWrite, SecondNameOfInput };

} // namespace

class TestWindowsFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void namesOutputBesideInput_data();
    void namesOutputBesideInput();
    void keepsOutputThatCannotBeReplaced_data();
    void keepsOutputThatCannotBeReplaced();

private:
    QString entries() const
    {
        return QDir(_folder->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
            .join(u',');
    }

    EncryptionService _service;
    std::unique_ptr<QTemporaryDir> _folder;
};

void TestWindowsFiles::initTestCase()
{
    QVERIFY(_service.restoreKeyFromShares(ShareGenerator::sharesOfKey(key, 3, 3)));
}

void TestWindowsFiles::init()
{
    _folder = std::make_unique<QTemporaryDir>();
    QVERIFY(_folder->isValid());
}

// A path as the user's Windows gives it, with a drive letter and backslashes, or as Qt writes it
// with slashes: the output is named beside the input in the same spelling.
void TestWindowsFiles::namesOutputBesideInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("backslashes");

    for (const bool backslashes : {true, false}) {
        const char *spelling = backslashes ? "backslashes" : "slashes";
        QTest::addRow("dot in the folder only, %s", spelling)
            << u"v1.2/report"_qs << u"v1.2/report_decrypted"_qs << backslashes;
        QTest::addRow("extension, %s", spelling)
            << u"letter.txt"_qs << u"letter_decrypted.txt"_qs << backslashes;
        QTest::addRow("Chinese folder and name, %s", spelling)
            << u"资料.v2/家书.txt"_qs << u"资料.v2/家书_decrypted.txt"_qs << backslashes;
    }
}

void TestWindowsFiles::namesOutputBesideInput()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(bool, backslashes);

    QString inputPath = QDir(_folder->path()).filePath(input);
    QString outputPath = QDir(_folder->path()).filePath(output);
    QVERIFY(QDir().mkpath(QFileInfo(inputPath).path()));
    QVERIFY(EncryptedFileWriter::writeFile(inputPath, EncryptedFileWriter::fileContent(key, iv, plaintext)));
    if (backslashes) {
        inputPath = QDir::toNativeSeparators(inputPath);
        outputPath = QDir::toNativeSeparators(outputPath);
        QVERIFY(!inputPath.contains(u'/'));
    }
    // A drive-letter path such as C:\v1.2\report.
    QVERIFY2(inputPath.size() > 3 && inputPath[0].isLetter() && inputPath[1] == u':', qPrintable(inputPath));

    QCOMPARE(_service.decryptFile(inputPath), outputPath);
    QCOMPARE(readFile(outputPath), plaintext);
}

void TestWindowsFiles::keepsOutputThatCannotBeReplaced_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<DecryptionFailure>("cause");
    QTest::newRow("read-only") << Obstacle::ReadOnly << DecryptionFailure::OutputReadOnly;
    // As a program that locks what it shows (a word processor) holds a file...
    QTest::newRow("open, not shared") << Obstacle::OpenUnshared << DecryptionFailure::OutputInUse;
    // ... and as viewers and editors that let others read or write it, but not remove it.
    QTest::newRow("open, shared for reading") << Obstacle::OpenSharingRead << DecryptionFailure::OutputInUse;
    QTest::newRow("open, shared for reading and writing")
        << Obstacle::OpenSharingReadWrite << DecryptionFailure::OutputInUse;
    // A hard link: the output's name is the encrypted file itself.
    QTest::newRow("second name of the encrypted file")
        << Obstacle::SecondNameOfInput << DecryptionFailure::OutputIsInput;
}

void TestWindowsFiles::keepsOutputThatCannotBeReplaced()
{
    QFETCH(Obstacle, obstacle);
    QFETCH(DecryptionFailure, cause);

    const QString input = _folder->filePath(u"letter.txt"_qs);
    const QString output = _folder->filePath(u"letter_decrypted.txt"_qs);
    QVERIFY(EncryptedFileWriter::writeFile(input, EncryptedFileWriter::fileContent(key, iv, plaintext)));
    const auto nativeOutput = QDir::toNativeSeparators(output).toStdWString();
    if (obstacle == Obstacle::SecondNameOfInput)
        QVERIFY(CreateHardLinkW(nativeOutput.c_str(), QDir::toNativeSeparators(input).toStdWString().c_str(),
                                nullptr));
    else
        QVERIFY(EncryptedFileWriter::writeFile(output, earlierOutput));
    const QByteArray outputBefore = readFile(output);
    const QString before = entries();

    HANDLE held = INVALID_HANDLE_VALUE;
    switch (obstacle) {
    case Obstacle::SecondNameOfInput:
        break;
    case Obstacle::ReadOnly:
        QVERIFY(SetFileAttributesW(nativeOutput.c_str(), FILE_ATTRIBUTE_READONLY));
        break;
    case Obstacle::OpenUnshared:
    case Obstacle::OpenSharingRead:
    case Obstacle::OpenSharingReadWrite: {
        const DWORD share = obstacle == Obstacle::OpenUnshared      ? 0
                            : obstacle == Obstacle::OpenSharingRead ? FILE_SHARE_READ
                                                                    : FILE_SHARE_READ | FILE_SHARE_WRITE;
        held = CreateFileW(nativeOutput.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
        break;
    }
    }

    const DecryptionOutcome outcome = _service.decryptFile(input, DecryptionOptions());

    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    const bool wasReadOnly = GetFileAttributesW(nativeOutput.c_str()) & FILE_ATTRIBUTE_READONLY;
    SetFileAttributesW(nativeOutput.c_str(), FILE_ATTRIBUTE_NORMAL); // so that the folder can go
    QCOMPARE(outcome.outputPath, std::nullopt);
    QCOMPARE(outcome.failure, cause);
    QCOMPARE(readFile(output), outputBefore);
    QCOMPARE(wasReadOnly, obstacle == Obstacle::ReadOnly);
    QCOMPARE(entries(), before); // no temporary file left behind
    if (obstacle == Obstacle::SecondNameOfInput)
        return;

    // Once the obstacle is gone, the same decryption replaces the earlier output.
    QCOMPARE(_service.decryptFile(input), output);
    QCOMPARE(readFile(output), plaintext);
}

QTEST_GUILESS_MAIN(TestWindowsFiles)
#include "test_windows_files.moc"
