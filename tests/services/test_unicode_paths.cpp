#include "encrypted_file_writer.h"
#include "services/encryption_service.h"
#include "share_generator.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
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

private:
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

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
    QCOMPARE(readAll(expectedOutput), plaintext);
    // Exactly the input and the output, under their own names: no temporary file left behind and
    // no name mangled on its way to the disk.
    QCOMPARE(namesOnDisk(folderPath), (QSet<QString>{fileName, outputName}));
}

QTEST_GUILESS_MAIN(TestUnicodePaths)
#include "test_unicode_paths.moc"
