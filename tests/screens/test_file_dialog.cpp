// The file dialog as the user meets it, from the Select File button to the output: it opens in the
// documents folder until a file is chosen and then in that file's folder, always with an empty name
// field, its filter named in the window's language; a file whose name is not valid UTF-8 is
// decrypted under its own bytes, the MD5 verdict appears under the MD5 field. The folder dialog
// opens where it is asked to and hands the folder chosen. Neither leaves a settings file behind
// (Qt's writes one when a dialog is destroyed).
// HOME and XDG_CONFIG_HOME point into an empty folder for the whole run, set before Qt starts.

#include "controllers/decrypt_controller.h"
#include "controllers/language_controller.h"
#include "encrypted_file_writer.h"
#include "l10n/app_localizations.h"
#include "screens/home_screen.h"
#include "screens/my_app.h"
#include "screens/startup.h"
#include "share_generator.h"
#include "widget_lookup.h"
#include "widgets/file_dialog.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

const QByteArray sampleKey =
    QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QByteArray samplePlaintext("a letter kept for a long time\n");

QTemporaryDir *home = nullptr;

// Writes and checks files by the bytes of their names, which Qt cannot do for every name.
bool writeNative(const std::string &path, const QByteArray &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.constData(), bytes.size());
    return bool(out);
}

QByteArray readNative(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
}

QString hexMd5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The file dialog on screen, if any.
QFileDialog *shownFileDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<QFileDialog *>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

// Folders compared as the disk has them: /tmp may be a link, and a path may end in "/".
QString canonical(const QString &folder)
{
    return QFileInfo(folder).canonicalFilePath();
}

} // namespace

class TestFileDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // First: nothing may have been chosen through the dialog before.
    void opensInDocumentsUntilAFileIsChosen_data();
    void opensInDocumentsUntilAFileIsChosen();
    void choosesFilesInARowByTyping();
    void choosesAndDecrypts_data();
    void choosesAndDecrypts();
    void filterIsNamedInTheWindowsLanguage_data();
    void filterIsNamedInTheWindowsLanguage();
    void folderDialogHandsTheChosenFolder_data();
    void folderDialogHandsTheChosenFolder();
    // After a choice: the name field typed into then is empty again.
    void folderDialogOpensWhereAsked_data();
    void folderDialogOpensWhereAsked();
    void folderStandInReplacesTheDialog();
    // Last: after every dialog above.
    void keepsNoSettings();
};

void TestFileDialog::initTestCase()
{
    prepareApplication(*qobject_cast<QApplication *>(QCoreApplication::instance()));
}

void TestFileDialog::opensInDocumentsUntilAFileIsChosen_data()
{
    QTest::addColumn<bool>("documentsExists");

    QTest::newRow("documents folder") << true;
    QTest::newRow("no documents folder: the home folder") << false;
}

void TestFileDialog::opensInDocumentsUntilAFileIsChosen()
{
    QFETCH(bool, documentsExists);

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#ifdef Q_OS_WIN
    // Windows keeps the user's documents folder apart from any home folder a test can set, and a
    // test must not take the real one away.
    if (!documentsExists)
        QSKIP("the documents folder of Windows is not the test's to remove");
    QVERIFY(QDir().mkpath(documents));
#else
    QVERIFY(documents.startsWith(home->path()));
    if (documentsExists)
        QVERIFY(QDir().mkpath(documents));
    // The home folder is to be left as empty as it was found.
    const auto removeDocuments = qScopeGuard([&] { QDir(documents).removeRecursively(); });
#endif
    const QString expected = canonical(documentsExists ? documents : home->path());
    QVERIFY(expected != canonical(QDir::currentPath()));

    LanguageController languageController;
    MyApp frame(&languageController);
    applyWindowOptions(frame);
    showWindow(frame);
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QTest::mouseClick(findWidget<QPushButton>(&frame, "selectFileButton"), Qt::LeftButton);
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownFileDialog()) != nullptr);
    const auto closeDialog = qScopeGuard([&] { static_cast<QDialog *>(dialog)->reject(); });

    QCOMPARE(canonical(dialog->directory().absolutePath()), expected);
    QCOMPARE(findWidget<QLineEdit>(dialog, "fileNameEdit")->text(), QString());
}

// Each opening starts with an empty name field in the folder of the file chosen before, so a path
// typed there is taken as it is typed.
void TestFileDialog::choosesFilesInARowByTyping()
{
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(first.isValid() && second.isValid());
    const QStringList paths{first.filePath("a.txt"), second.filePath("b.txt")};
    for (const QString &path : paths) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(EncryptedFileWriter::fileContent(sampleKey, iv, samplePlaintext)) > 0);
    }

    LanguageController languageController;
    MyApp frame(&languageController);
    applyWindowOptions(frame);
    showWindow(frame);
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    DecryptController *controller = frame.homeScreen()->controller();
    QString chosenBefore;
    for (const QString &path : paths) {
        QTest::mouseClick(findWidget<QPushButton>(&frame, "selectFileButton"), Qt::LeftButton);
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownFileDialog()) != nullptr);
        // Left open when a check fails, the dialog would stay open for the tests after this one.
        auto closeDialog = qScopeGuard([&] { static_cast<QDialog *>(dialog)->reject(); });
        auto *nameField = findWidget<QLineEdit>(dialog, "fileNameEdit");
        QCOMPARE(nameField->text(), QString());
        // As on a desktop: the dialog is the active window, the user types into the name field.
        QTRY_VERIFY(nameField->hasFocus());
        if (!chosenBefore.isEmpty())
            QCOMPARE(canonical(dialog->directory().absolutePath()),
                     canonical(QFileInfo(chosenBefore).absolutePath()));

        // Typed through the dialog's window, as the keyboard does: while the name field's list of
        // completions is open, the keys go through it.
        for (const QChar c : path)
            QTest::keyClick(dialog->windowHandle(), c.toLatin1());
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
        QTRY_VERIFY(!dialog->isVisible());
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
        closeDialog.dismiss();
        QCOMPARE(controller->filePath().value_or(QString()), QDir::toNativeSeparators(path));
        chosenBefore = path;
    }
}

void TestFileDialog::choosesAndDecrypts_data()
{
    QTest::addColumn<QByteArray>("name"); // the file name's bytes
    QTest::addColumn<QByteArray>("outputName");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("md5"); // "plaintext", "file" or "other"
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QColor>("colour");

    const QColor green(0x4C, 0xAF, 0x50);
    const QColor red(0xF4, 0x43, 0x36);
    // The file came through intact, which says nothing for or against the output: neither colour.
    const QColor neutral(Qt::black);
    QTest::newRow("plain name, MD5 of the plaintext")
        << QByteArray("letter.txt") << QByteArray("letter_decrypted.txt") << "zh"
        << "plaintext" << QStringLiteral("与解密后的文件一致") << green;
    QTest::newRow("plain name, MD5 of the file, English")
        << QByteArray("letter.txt") << QByteArray("letter_decrypted.txt") << "en"
        << "file"
        << QStringLiteral("Matches the encrypted file: the file is intact, but this does not vouch for the "
                          "decrypted file")
        << neutral;
    QTest::newRow("plain name, another MD5")
        << QByteArray("letter.txt") << QByteArray("letter_decrypted.txt") << "zh"
        << "other"
        << QStringLiteral("与此文件不一致：MD5值可能输入有误，文件可能已损坏，或密钥有误。在查明原因之前，请"
                          "勿信赖解密后的文件。")
        << red;
    QTest::newRow("plain name, another MD5, English")
        << QByteArray("letter.txt") << QByteArray("letter_decrypted.txt") << "en"
        << "other"
        << QStringLiteral(
               "Does not match this file: the MD5 value may be mistyped, the file may be damaged, or "
               "the key may be wrong. Do not rely on the decrypted file until this is resolved.")
        << red;
#ifndef Q_OS_WIN
    // Latin-1 "café.txt", as an old archive or another system may have written it.
    QTest::newRow("name not valid UTF-8")
        << QByteArray("caf\xE9.txt") << QByteArray("caf\xE9_decrypted.txt") << "zh"
        << "plaintext" << QStringLiteral("与解密后的文件一致") << green;
#endif
}

void TestFileDialog::choosesAndDecrypts()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, outputName);
    QFETCH(QString, language);
    QFETCH(QString, md5);
    QFETCH(QString, verdict);
    QFETCH(QColor, colour);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray content = EncryptedFileWriter::fileContent(sampleKey, iv, samplePlaintext);
    const std::string folderBytes = QFile::encodeName(folder.path()).toStdString() + '/';
    QVERIFY(writeNative(folderBytes + name.toStdString(), content));
    // QTemporaryDir cannot remove a name Qt cannot spell.
    const auto removeFiles = qScopeGuard([&] { std::filesystem::remove_all(folderBytes); });

    LanguageController languageController;
    languageController.setLocale(QLocale(language));
    MyApp frame(&languageController);
    applyWindowOptions(frame);
    showWindow(frame);
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    const QStringList shares = ShareGenerator::sharesOfKey(sampleKey, 3, 3);
    for (int i = 0; i < 3; ++i)
        QTest::keyClicks(findWidget<QLineEdit>(&frame, QStringLiteral("keyFragmentField%1").arg(i + 1)),
                         shares.at(i));
    QTest::mouseClick(findWidget<QPushButton>(&frame, "restoreKeyButton"), Qt::LeftButton);

    QTest::mouseClick(findWidget<QPushButton>(&frame, "selectFileButton"), Qt::LeftButton);
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownFileDialog()) != nullptr);
    // As Qt shows the name: each byte that is not UTF-8 as U+FFFD.
    dialog->selectFile(folder.path() + u'/' + QFile::decodeName(name));
    static_cast<QDialog *>(dialog)->accept(); // public on QDialog; the dialog's own runs
    DecryptController *controller = frame.homeScreen()->controller();
    QTRY_VERIFY(controller->filePath().has_value());

    const QString typed = md5 == "plaintext" ? hexMd5(samplePlaintext)
                          : md5 == "file"    ? hexMd5(content)
                                             : hexMd5("other");
    QTest::keyClicks(findWidget<QLineEdit>(&frame, "md5Field"), typed);
    auto *verdictLabel = findWidget<QLabel>(&frame, "md5VerdictLabel");
    QVERIFY(!verdictLabel->isVisibleTo(&frame));
    QTest::mouseClick(findWidget<QPushButton>(&frame, "startDecryptionButton"), Qt::LeftButton);
    QTRY_VERIFY(controller->successMessage().has_value());

    QCOMPARE(readNative(folderBytes + outputName.toStdString()), samplePlaintext);
    QVERIFY(verdictLabel->isVisibleTo(&frame));
    QCOMPARE(verdictLabel->text(), verdict);
    QCOMPARE(verdictLabel->palette().color(QPalette::WindowText), colour);
    // Under the MD5 field, in its column.
    auto *md5Field = findWidget<QLineEdit>(&frame, "md5Field");
    QCOMPARE(verdictLabel->parentWidget(), md5Field->parentWidget());
    QVERIFY(verdictLabel->y() > md5Field->y());
    // An edit of the field takes the verdict away.
    QTest::keyClick(md5Field, Qt::Key_Backspace);
    QVERIFY(!verdictLabel->isVisibleTo(&frame));
}

void TestFileDialog::filterIsNamedInTheWindowsLanguage_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    QTest::newRow("Chinese, then English") << "zh"
                                           << "en";
    QTest::newRow("English, then Chinese") << "en"
                                           << "zh";
}

// The filter follows the language the window has at each opening, not the one it started with.
void TestFileDialog::filterIsNamedInTheWindowsLanguage()
{
    QFETCH(QString, first);
    QFETCH(QString, second);

    LanguageController languageController;
    languageController.setLocale(QLocale(first));
    MyApp frame(&languageController);
    applyWindowOptions(frame);
    showWindow(frame);
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    for (const QString &language : {first, second}) {
        languageController.setLocale(QLocale(language));
        QTest::mouseClick(findWidget<QPushButton>(&frame, "selectFileButton"), Qt::LeftButton);
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownFileDialog()) != nullptr);
        auto closeDialog = qScopeGuard([&] { static_cast<QDialog *>(dialog)->reject(); });
#ifdef Q_OS_WIN
        const QString pattern = QStringLiteral(" (*.*)");
#else
        const QString pattern = QStringLiteral(" (*)");
#endif
        QCOMPARE(dialog->nameFilters(),
                 QStringList{lookupAppLocalizations(QLocale(language))->allFiles() + pattern});
        static_cast<QDialog *>(dialog)->reject();
        closeDialog.dismiss();
        QTRY_VERIFY(!dialog->isVisible());
    }
}

void TestFileDialog::folderDialogHandsTheChosenFolder_data()
{
    QTest::addColumn<QString>("typed"); // into the name field before the keys
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("expected"); // relative to the folder it opens in; null for nothing

    const QList<int> enter{Qt::Key_Return};
    QTest::newRow("Return at once: the folder it opened in") << QString() << enter << "";
    QTest::newRow("a folder's name typed") << "inner folder" << enter << "inner folder";
    // The first Escape closes the name field's list of completions, the second the dialog.
    QTest::newRow("cancelled: nothing")
        << "inner folder" << QList<int>{Qt::Key_Escape, Qt::Key_Escape} << QString();
}

void TestFileDialog::folderDialogHandsTheChosenFolder()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, keys);
    QFETCH(QString, expected);

    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/恢复 文件-XXXXXX"));
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("inner folder")));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("other")));

    LanguageController languageController;
    auto window = std::make_unique<QWidget>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *dialogs = new FileDialog(window.get(), &languageController);
    QStringList handed;
    dialogs->askForFolder(folder.path(), [&handed](const QString &chosen) { handed << chosen; });
    QFileDialog *dialog = shownFileDialog();
    QVERIFY(dialog != nullptr);
    auto closeDialog = qScopeGuard([&] { static_cast<QDialog *>(dialog)->reject(); });
    QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
    auto *nameField = findWidget<QLineEdit>(dialog, "fileNameEdit");
    QTRY_VERIFY(nameField->hasFocus());

    for (const QChar c : typed)
        QTest::keyClick(dialog->windowHandle(), c.toLatin1());
    for (const int key : keys)
        QTest::keyClick(dialog->windowHandle(), Qt::Key(key));
    QTRY_VERIFY(!dialog->isVisible());
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    closeDialog.dismiss();

    if (expected.isNull()) {
        QCOMPARE(handed, QStringList());
    } else {
        QCOMPARE(handed.size(), 1);
        QVERIFY2(QFileInfo(handed.first()).isAbsolute(), qPrintable(handed.first()));
        QCOMPARE(canonical(handed.first()), canonical(QDir(folder.path()).filePath(expected)));
    }

    // The dialog outlives the window it was shown over: destroyed, it would write its settings.
    const QPointer<QFileDialog> kept(dialog);
    window.reset();
    QVERIFY(!kept.isNull());
    QCOMPARE(kept->parent(), nullptr);
}

void TestFileDialog::folderDialogOpensWhereAsked_data()
{
    QTest::addColumn<QString>("asked"); // "folder", "none" or "gone"

    QTest::newRow("a folder") << "folder";
    QTest::newRow("no folder: documents") << "none";
    QTest::newRow("a folder that is gone: documents") << "gone";
}

void TestFileDialog::folderDialogOpensWhereAsked()
{
    QFETCH(QString, asked);

    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/恢复 文件-XXXXXX"));
    QVERIFY(folder.isValid());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY(QDir().mkpath(documents));
#ifndef Q_OS_WIN
    // The home folder is to be left as empty as it was found.
    const auto removeDocuments = qScopeGuard([&] { QDir(documents).removeRecursively(); });
#endif
    const QString start = asked == "folder" ? folder.path()
                          : asked == "gone" ? folder.filePath(QStringLiteral("gone"))
                                            : QString();
    const QString expected = canonical(asked == "folder" ? folder.path() : documents);
    QVERIFY(expected != canonical(QDir::currentPath()));

    LanguageController languageController;
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    FileDialog dialogs(&window, &languageController);
    int handed = 0;
    dialogs.askForFolder(start, [&handed](const QString &) { ++handed; });
    QFileDialog *dialog = shownFileDialog();
    QVERIFY(dialog != nullptr);
    const auto closeDialog = qScopeGuard([&] { static_cast<QDialog *>(dialog)->reject(); });

    QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
    QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
#ifdef Q_OS_WIN
    // Qt shows Windows' own dialog only to a modal one; shown, not exec'd, it runs on its own thread.
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
#else
    QCOMPARE(dialog->windowModality(), Qt::NonModal);
#endif
    QCOMPARE(canonical(dialog->directory().absolutePath()), expected);
    QCOMPARE(findWidget<QLineEdit>(dialog, "fileNameEdit")->text(), QString());
    QCOMPARE(handed, 0);
}

// Tests of the window hand in a folder through the stand-in, which learns where the dialog would
// have opened.
void TestFileDialog::folderStandInReplacesTheDialog()
{
    QTemporaryDir start;
    QTemporaryDir chosen;
    QVERIFY(start.isValid() && chosen.isValid());
    LanguageController languageController;
    QWidget window;
    FileDialog dialogs(&window, &languageController);
    QString askedAt;
    dialogs.setFolderStandIn([&](const QString &startFolder, const FileDialog::UseFolder &useFolder) {
        askedAt = startFolder;
        useFolder(chosen.path());
    });
    QStringList handed;
    const auto use = [&handed](const QString &folder) { handed << folder; };

    dialogs.askForFolder(start.path(), use);
    QCOMPARE(askedAt, start.path());
    QCOMPARE(handed, QStringList{chosen.path()});
    QCOMPARE(shownFileDialog(), nullptr);

    // An empty stand-in brings the dialog back.
    dialogs.setFolderStandIn({});
    dialogs.askForFolder(start.path(), use);
    QFileDialog *dialog = shownFileDialog();
    QVERIFY(dialog != nullptr);
    static_cast<QDialog *>(dialog)->reject();
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(handed, QStringList{chosen.path()});
}

// Everything above chose files and folders through Qt's dialogs: nothing of it may have reached the
// disk.
void TestFileDialog::keepsNoSettings()
{
    QCoreApplication::processEvents();
    QStringList written;
    QDirIterator it(home->path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        written << it.next();
    QCOMPARE(written, QStringList());
    // Where Qt keeps settings in the registry, nothing of the dialog is there either.
    QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    QVERIFY2(!settings.childGroups().contains(QStringLiteral("FileDialog")) ||
                 !settings.value(QStringLiteral("FileDialog/lastVisited"))
                      .toString()
                      .contains(QStringLiteral("qt_temp")),
             qPrintable(settings.value(QStringLiteral("FileDialog/lastVisited")).toString()));
}

int main(int argc, char *argv[])
{
    QTemporaryDir emptyHome;
    if (!emptyHome.isValid())
        return 1;
    home = &emptyHome;
    qputenv("HOME", QFile::encodeName(emptyHome.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(emptyHome.path() + QStringLiteral("/.config")));
    QApplication app(argc, argv);
    TestFileDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_file_dialog.moc"
