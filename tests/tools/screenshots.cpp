// Drives the program's own frame, built by the same start-up steps as the program, into a list of
// named scenes and saves a picture of each, in Chinese and in English. Run it on a real display
// server (scripts/screenshot.sh starts one under Xvfb), not on the offscreen platform.
//
// To add a scene, append to scenes(): a name, the steps that reach it from a fresh window, and
// whether the picture is of the whole screen (open menus and dialogs are windows of their own).

#include "controllers/decrypt_controller.h"
#include "controllers/language_controller.h"
#include "encrypted_file_writer.h"
#include "program_window.h"
#include "screens/home_screen.h"
#include "share_generator.h"
#include "test_random.h"
#include "widget_lookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <functional>

namespace {

// What every scene can reach: the window, and a file with shares that open it.
struct Stage
{
    const ProgramWindow &window;
    MyApp &frame;
    QStringList shares; // threshold 3
    QString encryptedFile;
    QString md5;             // of the decrypted file, as the service's record would give it
    QString otherKeyFile;    // encrypted under another key: the shares do not open it
    QString randomBytesFile; // the shares open it to bytes that show no known kind of file

    DecryptController *controller() const { return window.controller(); }
    void typeShare(int field, const QString &text) const { window.typeShare(field, text); }
    void click(const QString &button) const { window.click(button); }

    void restoreKey() const
    {
        for (int i = 0; i < 3; ++i)
            typeShare(i + 1, shares.at(i));
        click("restoreKeyButton");
    }
    void chooseFile() const { chooseFile(encryptedFile, md5); }
    void chooseFile(const QString &file, const QString &typedMd5) const
    {
        window.chooseFile(file);
        QTest::keyClicks(window.find<QLineEdit>("md5Field"), typedMd5);
    }
    void decrypt() const
    {
        click("startDecryptionButton");
        if (!QTest::qWaitFor(
                [this] { return controller()->successMessage() || controller()->errorMessage(); }))
            qFatal("the decryption did not finish");
    }
};

struct Scene
{
    QString name;
    std::function<void(const Stage &)> prepare;
    bool wholeScreen = false;
    // The object name of a window of its own that the picture is cut down to, rather than show it
    // over the bare screen of a display without a window manager.
    QString cropTo = {};
};

// The menu bar's scenes: a menu held open, and the dialogs its items open.
QMenu *openMenu(const Stage &s, const QString &button)
{
    QMenu *menu = s.window.openMenu(button);
    if (menu == nullptr)
        qFatal("the menu behind %s did not open", qPrintable(button));
    return menu;
}

void hoverFirstItem(QMenu *menu)
{
    QTest::mouseMove(menu, menu->actionGeometry(menu->actions().first()).center());
}

void chooseItem(const Stage &s, const QString &button, int index, const QString &dialog)
{
    QMenu *menu = openMenu(s, button);
    const QPoint centre = menu->actionGeometry(menu->actions().at(index)).center();
    QTest::mouseMove(menu, centre);
    QTest::mouseClick(menu, Qt::LeftButton, {}, centre);
    if (!QTest::qWaitFor([&] { return s.frame.findChild<QWidget *>(dialog) != nullptr; }))
        qFatal("%s did not open", qPrintable(dialog));
}

// A restoration that failed: the second share was typed with a full-width dash, as a Chinese input
// method in full-width mode gives it.
void failWithFullWidthDash(const Stage &s)
{
    QString fullWidth = s.shares.at(1);
    fullWidth.replace(fullWidth.indexOf(u'-'), 1, QChar(0xFF0D));
    s.typeShare(1, s.shares.at(0));
    auto *second = s.window.find<QLineEdit>(QStringLiteral("keyFragmentField2"));
    second->setFocus();
    QInputMethodEvent typed;
    typed.setCommitString(fullWidth);
    QApplication::sendEvent(second, &typed);
    s.typeShare(3, s.shares.at(2));
    s.click(QStringLiteral("restoreKeyButton"));
}

// Find the Wrong Key Fragment opens the Key Test Tool checking at once: its results show when that is done.
void waitForCheck(QWidget *tool)
{
    auto *results = findWidget<QWidget>(tool, "shareCheckResultsWidget");
    if (!QTest::qWaitFor([results] { return results->isVisible(); }))
        qFatal("the check did not finish");
}

// Check Key Fragments after a field was edited: the button takes a click again once the check the edit
// dropped has stopped.
void checkAgain(QWidget *tool)
{
    auto *check = findWidget<QPushButton>(tool, "checkSharesButton");
    if (!QTest::qWaitFor([check] { return check->isEnabled(); }))
        qFatal("Check Key Fragments stayed disabled");
    QTest::mouseClick(check, Qt::LeftButton);
    waitForCheck(tool);
}

// The Key Test Tool after Find the Wrong Key Fragment, with a fourth friend's share added.
void findWrongShare(const Stage &s, bool showShares)
{
    failWithFullWidthDash(s);
    s.click(QStringLiteral("findWrongShareButton"));
    if (!QTest::qWaitFor([&] { return s.frame.findChild<QWidget *>("keyTestDialog") != nullptr; }))
        qFatal("the Key Test Tool did not open");
    auto *tool = s.window.find<QWidget>("keyTestDialog");
    waitForCheck(tool);
    QTest::keyClicks(findWidget<QLineEdit>(tool, "keyTestField4"), s.shares.at(3));
    if (showShares)
        findWidget<QCheckBox>(tool, "showSharesCheckBox")->setChecked(true);
    checkAgain(tool);
}

// The tool checks the shares it was opened with at once; Try to Repair comes with the results, and
// the search's summary when it is done.
void pressTryToRepair(QWidget *tool)
{
    QPushButton *repair = nullptr;
    if (!QTest::qWaitFor([&] {
            repair = tool->findChild<QPushButton *>(QStringLiteral("tryRepairButton"));
            return repair != nullptr && repair->isEnabled();
        }))
        qFatal("Try to Repair was not offered");
    QTest::mouseClick(repair, Qt::LeftButton);
    if (!QTest::qWaitFor([tool] { return tool->findChild<QWidget *>("repairSummaryLabel") != nullptr; },
                         60000))
        qFatal("the repair search did not finish");
}

// Try to Repair in the Key Test Tool, opened by Find the Wrong Key Fragment after the second of three
// shares (their numbers on paper in `held`) was typed with a slip. With the encrypted file chosen
// first, and its MD5 value typed when `md5` is set, the proposals say what confirms them. With
// No. 1, 2 and 3 a slip in No. 2 often has a twin in No. 1 that gives the same key: both are shown.
void tryToRepair(const Stage &s, const QList<int> &held, bool md5, bool showShares)
{
    s.chooseFile(s.encryptedFile, md5 ? s.md5 : QString());
    s.typeShare(1, s.shares.at(held.at(0) - 1));
    s.typeShare(2, ShareGenerator::withSlip(s.shares.at(held.at(1) - 1), 3));
    s.typeShare(3, s.shares.at(held.at(2) - 1));
    s.click(QStringLiteral("restoreKeyButton"));
    s.click(QStringLiteral("findWrongShareButton"));
    if (!QTest::qWaitFor([&] { return s.frame.findChild<QWidget *>("keyTestDialog") != nullptr; }))
        qFatal("the Key Test Tool did not open");
    auto *tool = s.window.find<QWidget>("keyTestDialog");
    if (showShares)
        findWidget<QCheckBox>(tool, "showSharesCheckBox")->setChecked(true);
    pressTryToRepair(tool);
}

void showAbout(const Stage &s)
{
    chooseItem(s, QStringLiteral("helpMenuButton"), 2, QStringLiteral("aboutDialog"));
    if (!QTest::qWaitFor([&] { return s.frame.findChild<QWidget *>("aboutVersion") != nullptr; }))
        qFatal("the About box never got its version");
}

QList<Scene> scenes()
{
    return {
        {QStringLiteral("start"), [](const Stage &) {}},
        {QStringLiteral("key-restored-file-chosen"),
         [](const Stage &s) {
             s.restoreKey();
             s.chooseFile();
         }},
        {QStringLiteral("decrypted"),
         [](const Stage &s) {
             s.restoreKey();
             s.chooseFile();
             s.decrypt();
         }},
        {QStringLiteral("restore-failed"),
         [](const Stage &s) {
             s.typeShare(1, s.shares.at(0));
             s.typeShare(2, s.shares.at(1));
             s.click(QStringLiteral("restoreKeyButton"));
         }},
        {QStringLiteral("restore-failed-full-width"), [](const Stage &s) { failWithFullWidthDash(s); }},
        {QStringLiteral("decrypted-then-restore-failed"),
         [](const Stage &s) {
             s.restoreKey();
             s.chooseFile();
             s.decrypt();
             s.click(QStringLiteral("restoreKeyButton"));
         }},
        {QStringLiteral("menu-file"),
         [](const Stage &s) { hoverFirstItem(openMenu(s, QStringLiteral("fileMenuButton"))); }, true},
        {QStringLiteral("menu-tools"),
         [](const Stage &s) { hoverFirstItem(openMenu(s, QStringLiteral("toolsMenuButton"))); }, true},
        {QStringLiteral("menu-language"),
         [](const Stage &s) { hoverFirstItem(openMenu(s, QStringLiteral("languageMenuButton"))); }, true},
        {QStringLiteral("menu-help"),
         [](const Stage &s) { hoverFirstItem(openMenu(s, QStringLiteral("helpMenuButton"))); }, true},
        {QStringLiteral("dialog-key-test"),
         [](const Stage &s) {
             s.typeShare(1, s.shares.at(0));
             s.typeShare(2, s.shares.at(1));
             chooseItem(s, QStringLiteral("toolsMenuButton"), 0, QStringLiteral("keyTestDialog"));
         },
         true, QStringLiteral("keyTestDialog")},
        {QStringLiteral("dialog-key-test-checked"),
         [](const Stage &s) {
             // Five friends' shares, the second typed with a slip.
             const QString slip = ShareGenerator::withSlip(s.shares.at(1), 3);
             s.typeShare(1, s.shares.at(0));
             s.typeShare(2, slip);
             s.typeShare(3, s.shares.at(2));
             // From the menu the tool checks only when asked.
             chooseItem(s, QStringLiteral("toolsMenuButton"), 0, QStringLiteral("keyTestDialog"));
             auto *tool = s.window.find<QWidget>("keyTestDialog");
             QTest::keyClicks(findWidget<QLineEdit>(tool, "keyTestField4"), s.shares.at(3));
             QTest::keyClicks(findWidget<QLineEdit>(tool, "keyTestField5"), s.shares.at(4));
             checkAgain(tool);
         },
         true, QStringLiteral("keyTestDialog")},
        {QStringLiteral("dialog-key-test-full-width"), [](const Stage &s) { findWrongShare(s, false); }, true,
         QStringLiteral("keyTestDialog")},
        {QStringLiteral("dialog-key-test-shown"), [](const Stage &s) { findWrongShare(s, true); }, true,
         QStringLiteral("keyTestDialog")},
        {QStringLiteral("dialog-key-test-proofreading"),
         [](const Stage &s) {
             // Three shares shown to be read against the paper, one with a space typed into it.
             s.typeShare(1, s.shares.at(0));
             s.typeShare(2, s.shares.at(1).left(20) + u' ' + s.shares.at(1).mid(20));
             s.typeShare(3, s.shares.at(2));
             chooseItem(s, QStringLiteral("toolsMenuButton"), 0, QStringLiteral("keyTestDialog"));
             auto *tool = s.window.find<QWidget>("keyTestDialog");
             findWidget<QCheckBox>(tool, "showSharesCheckBox")->setChecked(true);
         },
         true, QStringLiteral("keyTestDialog")},
        {QStringLiteral("dialog-key-test-repair"),
         [](const Stage &s) {
             tryToRepair(s, {2, 4, 5}, true, false);
         },
         true, QStringLiteral("keyTestDialog")},
        {QStringLiteral("dialog-key-test-repair-file-shown"),
         [](const Stage &s) {
             tryToRepair(s, {1, 2, 3}, false, true);
         },
         true, QStringLiteral("keyTestDialog")},
        {QStringLiteral("dialog-key-test-repair-other-deposit"),
         [](const Stage &s) {
             // Right shares of another deposit: the file refuses their key, and nothing is proposed.
             const QStringList other = ShareGenerator::sharesOfKey(QByteArray(32, '\x5a'), 3, 3);
             s.chooseFile(s.encryptedFile, QString());
             for (int i = 0; i < 3; ++i)
                 s.typeShare(i + 1, other.at(i));
             s.click(QStringLiteral("restoreKeyButton"));
             s.decrypt();
             s.click(QStringLiteral("findWrongShareAfterDecryptionButton"));
             if (!QTest::qWaitFor([&] { return s.frame.findChild<QWidget *>("keyTestDialog") != nullptr; }))
                 qFatal("the Key Test Tool did not open");
             pressTryToRepair(s.window.find<QWidget>("keyTestDialog"));
         },
         true, QStringLiteral("keyTestDialog")},
        {QStringLiteral("dialog-user-guide"),
         [](const Stage &s) {
             chooseItem(s, QStringLiteral("helpMenuButton"), 0, QStringLiteral("userGuideDialog"));
         },
         true},
        {QStringLiteral("dialog-about"), [](const Stage &s) { showAbout(s); }, true},
        {QStringLiteral("decrypt-failed-wrong-key"),
         [](const Stage &s) {
             s.restoreKey();
             s.chooseFile(s.otherKeyFile, QString());
             s.decrypt();
         }},
        {QStringLiteral("decrypt-failed-folder-at-output"),
         [](const Stage &s) {
             const QString output = QFileInfo(s.encryptedFile).absolutePath() + "/letter_decrypted.txt";
             QFile::remove(output);
             QDir().mkdir(output);
             s.restoreKey();
             s.chooseFile();
             s.decrypt();
             QDir().rmdir(output);
         }},
        {QStringLiteral("decrypted-looks-random"),
         [](const Stage &s) {
             s.restoreKey();
             s.chooseFile(s.randomBytesFile, QString());
             s.decrypt();
         }},
        {QStringLiteral("decrypted-md5-incomplete"),
         [](const Stage &s) {
             s.restoreKey();
             s.chooseFile(s.encryptedFile, s.md5.left(29));
             s.decrypt();
         }},
        {QStringLiteral("dialog-licenses"),
         [](const Stage &s) {
             showAbout(s);
             QTest::mouseClick(s.window.find<QPushButton>(QStringLiteral("aboutLicensesButton")),
                               Qt::LeftButton);
             if (!QTest::qWaitFor([&] { return s.frame.findChild<QWidget *>("licensesDialog") != nullptr; }))
                 qFatal("the licences list did not open");
         },
         true},
    };
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ProgramWindow::prepareApplication();

    const QString outputDir =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screenshots");
    if (!QDir().mkpath(outputDir))
        qFatal("cannot create %s", qPrintable(outputDir));

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/veldrin-screens-XXXXXX"));
    const QByteArray key = TestRandom::bytes(32);
    const QString encryptedFile = work.filePath(QStringLiteral("letter.txt"));
    const QByteArray letter = "Dear friend,\n";
    if (!EncryptedFileWriter::writeFile(encryptedFile,
                                        EncryptedFileWriter::fileContent(key, TestRandom::bytes(16), letter)))
        qFatal("cannot write the sample file");
    const QString md5 =
        QString::fromLatin1(QCryptographicHash::hash(letter, QCryptographicHash::Md5).toHex());
    const QStringList shares = ShareGenerator::sharesOfKey(key, 3, 5);
    // Another key's file: the shares' key fails its padding (all but once in 256 runs).
    const QString otherKeyFile = work.filePath(QStringLiteral("other.txt"));
    if (!EncryptedFileWriter::writeFile(
            otherKeyFile,
            EncryptedFileWriter::fileContent(TestRandom::bytes(32), TestRandom::bytes(16), letter)))
        qFatal("cannot write the second sample file");
    const QString randomBytesFile = work.filePath(QStringLiteral("archive.bin"));
    if (!EncryptedFileWriter::writeFile(
            randomBytesFile,
            EncryptedFileWriter::fileContent(key, TestRandom::bytes(16), TestRandom::bytes(4096))))
        qFatal("cannot write the third sample file");

    // Scenes by name, to look again at a few.
    const QRegularExpression only(qEnvironmentVariable("VELDRIN_SCREENSHOT_SCENES", QStringLiteral(".")));
    int written = 0;
    for (const QString &code : {QStringLiteral("zh"), QStringLiteral("en")}) {
        int number = 0;
        for (const Scene &scene : scenes()) {
            ++number;
            if (!only.match(scene.name).hasMatch())
                continue;
            ProgramWindow window;
            window.language().setLocale(QLocale(code));
            if (!window.show())
                qFatal("the window never showed");
            MyApp &frame = window.frame();

            scene.prepare(Stage{window, frame, shares, encryptedFile, md5, otherKeyFile, randomBytesFile});
            QTest::qWait(300); // let the last repaint reach the screen before the picture

            QPixmap picture = scene.wholeScreen ? frame.screen()->grabWindow(0) : frame.grab();
            if (!scene.cropTo.isEmpty()) {
                const QWidget *shown = window.find<QWidget>(scene.cropTo);
                const qreal scale = picture.devicePixelRatio();
                const QRect area = shown->frameGeometry();
                picture = picture.copy(QRect((area.topLeft() - frame.screen()->geometry().topLeft()) * scale,
                                             area.size() * scale));
            }
            const QString path = QDir(outputDir).filePath(QStringLiteral("%1-%2-%3.png")
                                                              .arg(code)
                                                              .arg(number, 2, 10, QLatin1Char('0'))
                                                              .arg(scene.name));
            if (!picture.save(path))
                qFatal("cannot write %s", qPrintable(path));
            std::printf("%s\n", qPrintable(path));
            ++written;
        }
    }
    return written > 0 ? 0 : 1;
}
