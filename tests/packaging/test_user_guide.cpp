#include "controllers/decrypt_controller.h"
#include "l10n/app_localizations.h"

#include "encrypted_file_writer.h"
#include "read_file.h"
#include "share_generator.h"
#include "test_random.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

// The user guide that goes into the Windows zip (使用说明.txt) quotes the program's own words:
// the messages the decryption controller chooses and the names of buttons, fields and results on
// screen. A text changed in the program but not in the guide would send a user in an emergency
// looking for words the window never shows, so each is taken from the program itself here and
// looked for in the guide.

namespace {

QString guide(const QString &language)
{
    return QString::fromUtf8(
        readFile(QStringLiteral(VELDRIN_WINDOWS_PACKAGING_DIR "/guide-%1.txt").arg(language)));
}

enum class FileToChoose {
    None,
    Broken, // shorter than the initialisation vector and one block: it cannot be decrypted
    Valid,  // encrypted with the key the shares rebuild
};

} // namespace

Q_DECLARE_METATYPE(FileToChoose)

class TestUserGuide : public QObject
{
    Q_OBJECT

private slots:
    void quotesTheControllersMessages_data();
    void quotesTheControllersMessages();
    void quotesTheScreenTexts_data();
    void quotesTheScreenTexts();
};

void TestUserGuide::quotesTheControllersMessages_data()
{
    // Shares are named "S0".."S2" (shares of the key); other texts are typed as they stand.
    QTest::addColumn<QStringList>("shares");
    QTest::addColumn<FileToChoose>("file");

    QTest::addRow("too few shares") << QStringList{"S0", "S1"} << FileToChoose::None;
    QTest::addRow("shares that are not shares")
        << QStringList{"1-abc", "2-def", "not a share"} << FileToChoose::None;
    QTest::addRow("no file chosen") << QStringList{"S0", "S1", "S2"} << FileToChoose::None;
    QTest::addRow("no key restored") << QStringList{} << FileToChoose::Valid;
    QTest::addRow("decryption failed") << QStringList{"S0", "S1", "S2"} << FileToChoose::Broken;
    QTest::addRow("decryption done") << QStringList{"S0", "S1", "S2"} << FileToChoose::Valid;
}

void TestUserGuide::quotesTheControllersMessages()
{
    QFETCH(QStringList, shares);
    QFETCH(FileToChoose, file);

    const QByteArray key = TestRandom::bytes(32);
    const QStringList keyShares = ShareGenerator::sharesOfKey(key, 3, 3);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = QDir(folder.path()).filePath(QStringLiteral("letter.txt"));

    DecryptController controller;
    for (int i = 0; i < shares.size(); ++i) {
        const qsizetype share = QStringList{"S0", "S1", "S2"}.indexOf(shares[i]);
        controller.updateKeyShare(i, share < 0 ? shares[i] : keyShares[share]);
    }
    const bool restorationFailed = !shares.isEmpty() && !controller.restoreKey();
    if (!restorationFailed) {
        if (file != FileToChoose::None) {
            const QByteArray content = file == FileToChoose::Valid
                                           ? EncryptedFileWriter::fileContent(
                                                 key, TestRandom::bytes(16), QByteArrayLiteral("Dear friend"))
                                           : TestRandom::bytes(20);
            QVERIFY(EncryptedFileWriter::writeFile(path, content));
            controller.setFilePath(path);
        }
        QFuture<bool> outcome = controller.decrypt();
        QTRY_VERIFY(outcome.isFinished());
    }

    // A success message ends with the output's path, which the guide cannot know: the lines
    // before it are what the guide quotes.
    QStringList lines;
    if (const auto success = controller.successMessage()) {
        const QString output = QDir(folder.path()).filePath(QStringLiteral("letter_decrypted.txt"));
        QVERIFY2(success->endsWith(QDir::toNativeSeparators(output)) || success->endsWith(output),
                 qPrintable(*success));
        lines =
            success
                ->chopped(success->endsWith(output) ? output.size() : QDir::toNativeSeparators(output).size())
                .split(QLatin1Char('\n'));
    } else {
        QVERIFY(controller.errorMessage().has_value());
        lines = {*controller.errorMessage()};
    }

    // The messages are Chinese in both languages, and both halves of the guide quote them.
    for (const QString &language : {QStringLiteral("zh"), QStringLiteral("en")}) {
        const QString text = guide(language);
        for (const QString &line : std::as_const(lines)) {
            QVERIFY(!line.isEmpty());
            QVERIFY2(text.contains(QLatin1Char('"') + line),
                     qPrintable(QStringLiteral("guide-%1.txt does not quote \"%2\"").arg(language, line)));
        }
    }
}

void TestUserGuide::quotesTheScreenTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");

    for (const QString &language : {QStringLiteral("zh"), QStringLiteral("en")}) {
        const auto texts = lookupAppLocalizations(QLocale(language));
        const QList<std::pair<const char *, QString>> named{
            {"key fragment", texts->keyFragment(1)},
            {"restore key", texts->restoreKeyButton()},
            {"restored key card", texts->restoredAesKey()},
            {"select file", texts->selectFile()},
            {"open encrypted file", texts->openEncryptedFile()},
            {"md5 field", texts->md5Label()},
            {"start decryption", texts->startDecryption()},
            {"tools menu", texts->toolsMenu()},
            {"key test tool", texts->keyTestTool()},
            {"add a share field", texts->addShareField()},
            {"check shares", texts->checkShares()},
            {"use these shares", texts->useTheseShares()},
            {"find the wrong share", texts->findWrongShare()},
            {"show shares", texts->showShares()},
            {"try to repair", texts->tryRepair()},
            {"use this repair", texts->useThisRepair()},
            {"repair confirmed by md5", texts->repairByMd5()},
            {"repair confirmed by shares", texts->repairByShares()},
            {"share fits", texts->shareFits()},
            {"share does not fit", texts->shareDoesNotFit()},
            {"share not valid", texts->shareNotValid(QString())},
            {"same share", texts->shareSameAs(2)},
            {"same index", texts->shareSameIndex(2)},
            {"md5 matches decrypted", texts->md5MatchesDecryptedFile()},
            {"md5 matches encrypted", texts->md5MatchesEncryptedFile()},
            {"md5 does not match", texts->md5DoesNotMatch()},
        };
        for (const auto &[name, text] : named)
            QTest::addRow("%s: %s", qPrintable(language), name) << language << text;
    }
}

void TestUserGuide::quotesTheScreenTexts()
{
    QFETCH(QString, language);
    QFETCH(QString, text);

    QVERIFY(!text.isEmpty());
    QVERIFY2(guide(language).contains(text),
             qPrintable(QStringLiteral("guide-%1.txt does not name \"%2\"").arg(language, text)));
}

QTEST_GUILESS_MAIN(TestUserGuide)
#include "test_user_guide.moc"
