#include "encrypted_file_writer.h"
#include "read_file.h"
#include "services/encryption_service.h"
#include "services/file_names.h"
#include "share_generator.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>

using namespace Qt::StringLiterals;

// Users keep their files in folders named in their own language. Every step from the chosen path
// to the output file (the naming rule, the temporary file beside the output, the final rename)
// must carry such names unchanged, down to the bytes the file system stores.
class TestUnicodePaths : public QObject
{
    Q_OBJECT

private slots:
    void decryptsBesideTheInput_data();
    void decryptsBesideTheInput();
    void namesKeepTheirBytes_data();
    void namesKeepTheirBytes();
    void nameNotUtf8KeepsItsBytes_data();
    void nameNotUtf8KeepsItsBytes();

private:
    // The names in `folder` as the file system holds them, decoded as UTF-8 only here, so that a
    // name written in another encoding shows up as a different name.
    static QSet<QString> namesOnDisk(const QString &folder)
    {
        QSet<QString> names;
        const std::filesystem::path native(folder.toStdU16String());
        for (const auto &entry : std::filesystem::directory_iterator(native)) {
            const std::u8string bytes = entry.path().filename().u8string();
            names.insert(QString::fromUtf8(reinterpret_cast<const char *>(bytes.data()),
                                           static_cast<qsizetype>(bytes.size())));
        }
        return names;
    }
};

void TestUnicodePaths::decryptsBesideTheInput_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("outputName");
    QTest::addColumn<bool>("outputExists");

    QTest::newRow("Chinese folder and file name")
        << u"秘密文件夹"_s << u"家书.txt"_s << u"家书_decrypted.txt"_s << false;
    QTest::newRow("Chinese name without extension")
        << u"备份"_s << u"密钥文件"_s << u"密钥文件_decrypted"_s << false;
    QTest::newRow("dots in the folder name only")
        << u"资料.v1.2"_s << u"报告"_s << u"报告_decrypted"_s << false;
    // U+FF0E looks like a dot but is not the separator of an extension.
    QTest::newRow("full-width dot") << u"笔记本"_s << u"笔记．txt"_s << u"笔记．txt_decrypted"_s << false;
    QTest::newRow("two extensions and spaces")
        << u"我的 文件/第二层"_s << u"信 件.tar.gz"_s << u"信 件.tar_decrypted.gz"_s << false;
    // Characters outside the Basic Multilingual Plane are two UTF-16 units in a QString.
    QTest::newRow("characters beyond the BMP")
        << u"📁照片"_s << u"猫🐱.jpg"_s << u"猫🐱_decrypted.jpg"_s << false;
    QTest::newRow("existing output replaced")
        << u"秘密文件夹"_s << u"家书.txt"_s << u"家书_decrypted.txt"_s << true;
}

void TestUnicodePaths::decryptsBesideTheInput()
{
    QFETCH(QString, folder);
    QFETCH(QString, fileName);
    QFETCH(QString, outputName);
    QFETCH(bool, outputExists);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folderPath = QDir(root.path()).filePath(folder);
    QVERIFY(QDir().mkpath(folderPath));

    const QByteArray key =
        QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray plaintext = u"给未来的自己：密码在第三个抽屉里。"_s.toUtf8();
    const QString inputPath = QDir(folderPath).filePath(fileName);
    QVERIFY(EncryptedFileWriter::writeFile(inputPath, EncryptedFileWriter::fileContent(key, iv, plaintext)));

    const QString expectedOutput = QDir(folderPath).filePath(outputName);
    if (outputExists)
        QVERIFY(EncryptedFileWriter::writeFile(expectedOutput, "an older recovery"));

    EncryptionService service;
    QVERIFY(service.restoreKeyFromShares(ShareGenerator::sharesOfKey(key, 3, 5).mid(2, 3)));
    const std::optional<QString> output = service.decryptFile(inputPath);

    QVERIFY(output.has_value());
    QCOMPARE(*output, expectedOutput);
    QCOMPARE(readFile(expectedOutput), plaintext);
    // Exactly the input and the output, under their own names: no temporary file left behind and
    // no name mangled on its way to the disk.
    QCOMPARE(namesOnDisk(folderPath), (QSet<QString>{fileName, outputName}));
}

void TestUnicodePaths::namesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ASCII") << QByteArray("/tmp/letter.txt");
    QTest::newRow("UTF-8") << u"/秘密/家书🐱.txt"_s.toUtf8();
    QTest::newRow("Latin-1 byte") << QByteArray("caf\xE9.txt");
    QTest::newRow("every high byte alone") << [] {
        QByteArray all;
        for (int b = 0x80; b <= 0xFF; ++b)
            all.append(char(b)).append('_');
        return all;
    }();
    QTest::newRow("UTF-8 cut short") << QByteArray("\xE5\xAE");
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF");
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xB3\xA9");
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
    QTest::newRow("escape next to a real pair") << QByteArray("\xF0\x9F\x90\xB1\xE9\xF0\x9F\x90\xB1");
}

// Any bytes survive the trip through a QString and back, and valid UTF-8 reads as itself.
void TestUnicodePaths::namesKeepTheirBytes()
{
    QFETCH(QByteArray, bytes);
    const QString text = FileNames::fromNative(bytes);
    QCOMPARE(FileNames::toNative(text), bytes);
    if (!QString::fromUtf8(bytes).contains(QChar::ReplacementCharacter))
        QCOMPARE(text, QString::fromUtf8(bytes));
}

void TestUnicodePaths::nameNotUtf8KeepsItsBytes_data()
{
    QTest::addColumn<bool>("asShown");
    QTest::addColumn<QByteArray>("chosenFolder"); // under the root, for the output; empty for beside
    // As Qt's dialog or a dropped link hands the name over (U+FFFD for the byte), and as the
    // controller holds it once found.
    QTest::newRow("as Qt shows it") << true << QByteArray();
    QTest::newRow("as found by its bytes") << false << QByteArray();
    // Decrypted into another folder, itself named in Latin-1.
    QTest::newRow("into another folder, as Qt shows it") << true << QByteArray("d\xE9p\xF4t");
    QTest::newRow("into another folder, as found by its bytes") << false << QByteArray("d\xE9p\xF4t");
}

// Latin-1 "café.txt", as an old archive or another system may have written it: the output keeps
// the name's bytes.
void TestUnicodePaths::nameNotUtf8KeepsItsBytes()
{
    QFETCH(bool, asShown);
    QFETCH(QByteArray, chosenFolder);
#ifdef Q_OS_WIN
    Q_UNUSED(asShown)
    Q_UNUSED(chosenFolder)
    QSKIP("Windows names are UTF-16 and reach the program unchanged");
#else
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QByteArray folder = QFile::encodeName(root.path()) + "/caf\xE9 folder";
    QVERIFY(std::filesystem::create_directory(folder.toStdString()));
    const QByteArray key =
        QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray plaintext("bonjour");
    const QByteArray input = folder + "/caf\xE9.txt";
    {
        std::ofstream out(input.toStdString(), std::ios::binary);
        const QByteArray content = EncryptedFileWriter::fileContent(key, iv, plaintext);
        out.write(content.constData(), content.size());
    }
    const QByteArray outputFolder =
        chosenFolder.isEmpty() ? folder : QFile::encodeName(root.path()) + '/' + chosenFolder;
    // QTemporaryDir cannot remove a name that is not UTF-8.
    const auto removeAll = qScopeGuard([&] {
        std::filesystem::remove_all(folder.toStdString());
        std::filesystem::remove_all(outputFolder.toStdString());
    });
    if (!chosenFolder.isEmpty())
        QVERIFY(std::filesystem::create_directory(outputFolder.toStdString()));
    const auto asHandedOver = [asShown](const QByteArray &bytes) {
        return asShown ? FileNames::resolveChosen(QFile::decodeName(bytes)) : FileNames::fromNative(bytes);
    };

    const QString chosen = asHandedOver(input);
    QCOMPARE(FileNames::toNative(chosen), input);
    DecryptionOptions options;
    if (!chosenFolder.isEmpty())
        options.outputFolder = asHandedOver(outputFolder);
    EncryptionService service;
    QVERIFY(service.restoreKeyFromShares(ShareGenerator::sharesOfKey(key, 3, 5).mid(2, 3)));
    const std::optional<QString> output = service.decryptFile(chosen, options).outputPath;

    QVERIFY(output.has_value());
    const QByteArray expected = outputFolder + "/caf\xE9_decrypted.txt";
    QCOMPARE(FileNames::toNative(*output), expected);
    std::ifstream in(expected.toStdString(), std::ios::binary);
    QCOMPARE(QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {})), plaintext);
    const auto entries = [](const QByteArray &dir) {
        return qsizetype(std::distance(std::filesystem::directory_iterator(dir.toStdString()),
                                       std::filesystem::directory_iterator()));
    };
    const qsizetype entriesOfEach = chosenFolder.isEmpty() ? 2 : 1; // nothing but input and output
    QCOMPARE(entries(folder), entriesOfEach);
    QCOMPARE(entries(outputFolder), entriesOfEach);
#endif
}

QTEST_GUILESS_MAIN(TestUnicodePaths)
#include "test_unicode_paths.moc"
