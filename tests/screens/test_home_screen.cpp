#include "controllers/decrypt_controller.h"
#include "controllers/language_controller.h"
#include "encrypted_file_writer.h"
#include "program_window.h"
#include "screens/home_screen.h"
#include "screens/home_screen_content.h"
#include "share_generator.h"
#include "widgets/card.h"
#include "widgets/file_dialog.h"
#include "widgets/outlined_text_field.h"
#include "widgets/transient_notice.h"
#include "widgets/wrapping_label.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QByteArray sampleKey =
    QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QByteArray samplePlaintext =
    QByteArray("Dear friend,\nthe letter you kept for me.\n") + QByteArray("\x00\xff\x10", 3);
const QString md5 = QStringLiteral("9e107d9d372bb6826bd81d3542a419d6");

// Colours compared with a little room for anti-aliasing.
bool near(QColor actual, QColor expected)
{
    return qAbs(actual.red() - expected.red()) <= 6 && qAbs(actual.green() - expected.green()) <= 6 &&
           qAbs(actual.blue() - expected.blue()) <= 6;
}

QString bullets(qsizetype count)
{
    return QString(count, QChar(0x2022));
}

} // namespace

// The whole frame as the program builds it, driven through its widgets.
class TestHomeScreen : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<ProgramWindow> _window;
    MyApp *frame() const { return &_window->frame(); }
    QStringList _shares; // three of five
    QString _encryptedFile;

    template <typename T> T *get(const char *name) const
    {
        return _window->find<T>(QString::fromLatin1(name));
    }
    DecryptController *controller() const { return _window->controller(); }
    HomeScreenContent *content() const { return _window->content(); }
    QPushButton *button(const char *name) const { return get<QPushButton>(name); }
    void click(const char *name) const { _window->click(QString::fromLatin1(name)); }
    // What the user sees of a widget: shown within the window as it is now.
    bool shown(const char *name) const { return get<QWidget>(name)->isVisibleTo(frame()); }

    void restoreThroughFields() const
    {
        for (int i = 0; i < 3; ++i)
            _window->typeShare(i + 1, _shares.at(i));
        click("restoreKeyButton");
    }

    // Through the seam, as the file dialog would hand the path over.
    void chooseFile(const QString &path) const { _window->chooseFile(path); }

    static QFileDialog *openFileDialog()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }

    static int openFileDialogs()
    {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += qobject_cast<QFileDialog *>(widget) != nullptr && widget->isVisible();
        return count;
    }

    int yInColumn(const char *name) const
    {
        QWidget *widget = get<QWidget>(name);
        return widget->mapTo(get<QWidget>("cardsColumnWidget"), QPoint(0, 0)).y();
    }

    QString outputPath() const { return _dir->filePath(QStringLiteral("letter_decrypted.txt")); }

private slots:
    void initTestCase()
    {
        ProgramWindow::prepareApplication();
        const QStringList all = ShareGenerator::sharesOfKey(sampleKey, 3, 5);
        _shares = {all.at(0), all.at(2), all.at(4)};
    }

    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        _encryptedFile = _dir->filePath(QStringLiteral("letter.txt"));
        QVERIFY(EncryptedFileWriter::writeFile(
            _encryptedFile, EncryptedFileWriter::fileContent(sampleKey, iv, samplePlaintext)));

        _window = std::make_unique<ProgramWindow>();
        QVERIFY(_window->show());
    }

    void cleanup()
    {
        _window.reset();
        _dir.reset();
    }

    void initialState_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("headings"); // encrypted file, MD5
        QTest::addColumn<QString>("noFile");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QStringList>("buttons"); // select, start

        QTest::newRow("zh") << "zh" << QStringList{"加密文件", "MD5值（秘密ID）"} << "未选择文件"
                            << "请输入MD5值（秘密ID）" << QStringList{"选择文件", "开始解密"};
        QTest::newRow("en") << "en" << QStringList{"Encrypted File", "MD5 Value (Secret ID)"}
                            << "No file selected"
                            << "Please enter MD5 value (Secret ID)"
                            << QStringList{"Select File", "Start Decryption"};
    }

    void initialState()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, headings);
        QFETCH(QString, noFile);
        QFETCH(QString, hint);
        QFETCH(QStringList, buttons);

        _window->language().setLocale(QLocale(code));
        QVERIFY(!shown("restoredKeyCard"));
        QCOMPARE(get<QLabel>("encryptedFileHeadingLabel")->text(), headings.at(0));
        QCOMPARE(get<QLabel>("md5HeadingLabel")->text(), headings.at(1));
        QCOMPARE(get<WrappingLabel>("filePathLabel")->text(), noFile);
        QCOMPARE(get<WrappingLabel>("filePathLabel")->textColor(), QColor(0x75, 0x75, 0x75));
        QCOMPARE(get<QLineEdit>("md5Field")->placeholderText(), hint);
        QVERIFY(get<QLineEdit>("md5Field")->text().isEmpty());
        QCOMPARE(button("selectFileButton")->text(), buttons.at(0));
        QCOMPARE(button("startDecryptionButton")->text(), buttons.at(1));
        QCOMPARE(get<QProgressBar>("decryptionProgressBar")->value(),
                 get<QProgressBar>("decryptionProgressBar")->minimum());
        QVERIFY(button("startDecryptionButton")->isEnabled());
        QVERIFY(button("selectFileButton")->isEnabled());
        QVERIFY(!shown("successMessageLabel"));
        QVERIFY(!shown("errorMessageLabel"));
        QVERIFY(!shown("errorLineLabel"));
        QVERIFY(frame()->findChildren<TransientNotice *>().isEmpty());
    }

    void headingsAreBold16()
    {
        restoreThroughFields();
        for (const char *name : {"keyFragmentsHeadingLabel", "restoredKeyHeadingLabel",
                                 "encryptedFileHeadingLabel", "md5HeadingLabel"}) {
            QFont font = get<QLabel>(name)->font();
            QCOMPARE(font.pointSize(), 16);
            QVERIFY2(font.bold(), name);
        }
    }

    // The menu bar stays on top, across the window, outside the scrolling cards.
    void menuBarOnTopNotScrolling()
    {
        QWidget *bar = get<QWidget>("customMenuBar");
        auto *scroll = get<QScrollArea>("cardsScrollArea");
        QVERIFY(!scroll->isAncestorOf(bar));
        QCOMPARE(bar->mapTo(frame(), QPoint(0, 0)), QPoint(0, 0));
        QCOMPARE(bar->width(), frame()->width());
        QVERIFY(scroll->mapTo(frame(), QPoint(0, 0)).y() >= bar->height());
    }

    void cardsInOrderAcrossFullWidth()
    {
        restoreThroughFields();
        click("startDecryptionButton"); // no file yet: an error, so every part shows
        QVERIFY(shown("errorLineLabel"));
        QTRY_VERIFY(get<QWidget>("errorLineLabel")->height() > 0);

        const QList<const char *> order{"keyInputSection", "restoredKeyCard", "fileAndMd5Card",
                                        "progressCard", "errorLineLabel"};
        for (qsizetype i = 1; i < order.size(); ++i)
            QVERIFY2(yInColumn(order.at(i - 1)) < yInColumn(order.at(i)), order.at(i));
        const int width = get<QWidget>("keyInputSection")->width();
        for (const char *card : {"restoredKeyCard", "fileAndMd5Card", "progressCard"})
            QCOMPARE(get<QWidget>(card)->width(), width);
        QVERIFY(width > get<QWidget>("cardsColumnWidget")->width() - 40);
    }

    void fileAndMd5SplitTwoToOne_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<QString>("path");
        QTest::newRow("800, no file") << 800 << QString();
        QTest::newRow("600, no file") << 600 << QString();
        QTest::newRow("1400, no file") << 1400 << QString();
        QTest::newRow("800, very long path") << 800 << "/srv/" + QString(400, QLatin1Char('x')) + ".bin";
    }

    void fileAndMd5SplitTwoToOne()
    {
        QFETCH(int, windowWidth);
        QFETCH(QString, path);
        if (!path.isEmpty())
            chooseFile(path);
        frame()->resize(windowWidth, 600);
        QWidget *left = get<QWidget>("fileColumnWidget");
        QWidget *right = get<QWidget>("md5ColumnWidget");
        QTRY_COMPARE(frame()->width(), windowWidth);
        QTRY_VERIFY(qAbs(left->width() - 2 * right->width()) <= 2);
        QVERIFY(right->x() > left->x() + left->width());
        // A long path wraps inside its column rather than widening the window.
        auto *pathLabel = get<WrappingLabel>("filePathLabel");
        QVERIFY(pathLabel->mapTo(left, QPoint(pathLabel->width(), 0)).x() <= left->width());
        QVERIFY(pathLabel->x() + pathLabel->width() <= button("selectFileButton")->x());
        if (!path.isEmpty())
            QTRY_VERIFY(pathLabel->height() >= 3 * pathLabel->fontMetrics().height());
    }

    void md5Field_data()
    {
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("g, minus and space typed") << false << "g- "
                                                  << "";
        QTest::newRow("33 digits typed") << false << md5 + "7" << md5;
        QTest::newRow("mixed paste") << true << "9e10-7d9d 372B/xyz"
                                     << "9e107d9d372B";
        QTest::newRow("long paste") << true << md5 + md5 << md5;
    }

    void md5Field()
    {
        QFETCH(bool, paste);
        QFETCH(QString, input);
        QFETCH(QString, expected);

        auto *field = get<QLineEdit>("md5Field");
        QCOMPARE(field->font().family(), QStringLiteral("Monospace"));
        if (paste) {
            QGuiApplication::clipboard()->setText(input);
            QTest::keySequence(field, QKeySequence::Paste);
        } else {
            QTest::keyClicks(field, input);
        }
        QCOMPARE(field->text(), expected);
        // The secret ID takes no part: typing it changes nothing else on the screen.
        QVERIFY(!shown("errorMessageLabel"));
        QVERIFY(!controller()->errorMessage());
    }

    void restoredKeyCardMasksKeyAndStays()
    {
        restoreThroughFields();
        QVERIFY(controller()->restoredKey().has_value());
        QVERIFY(shown("restoredKeyCard"));
        QCOMPARE(get<QLabel>("restoredKeyHeadingLabel")->text(), QStringLiteral("重组后的AES密钥"));
        const QString masked = get<QLabel>("restoredKeyLabel")->text();
        QCOMPARE(masked, bullets(controller()->restoredKey()->size()));

        // Failing restorations and a language switch leave it in place.
        click("restoreKeyButton");
        QVERIFY(controller()->errorMessage().has_value());
        _window->language().setLocale(QLocale(QLocale::English));
        QVERIFY(shown("restoredKeyCard"));
        QCOMPARE(get<QLabel>("restoredKeyHeadingLabel")->text(), QStringLiteral("Restored AES Key"));
        QCOMPARE(get<QLabel>("restoredKeyLabel")->text(), masked);
    }

    // In the red box of the progress card and once more as red text under it.
    void errorShownTwice_data()
    {
        QTest::addColumn<bool>("restoreFirst");
        QTest::addColumn<QString>("message");
        QTest::newRow("no file, no key") << false << "请先选择加密文件";
        QTest::newRow("restoration failed")
            << true << "密钥重组失败：需要至少3个有效的密钥分片，当前只有 0 个";
    }

    void errorShownTwice()
    {
        QFETCH(bool, restoreFirst);
        QFETCH(QString, message);
        if (restoreFirst) {
            restoreThroughFields();
            click("restoreKeyButton");
        } else {
            click("startDecryptionButton");
        }
        auto *box = get<QLabel>("errorMessageLabel");
        auto *line = get<QLabel>("errorLineLabel");
        QVERIFY(shown("errorMessageLabel"));
        QVERIFY(shown("errorLineLabel"));
        QCOMPARE(box->text(), message);
        QCOMPARE(line->text(), message);
        QTRY_VERIFY(line->height() > 0);
        QVERIFY(yInColumn("errorLineLabel") >
                yInColumn("progressCard") + get<QWidget>("progressCard")->height() - 8);
        QCOMPARE(box->textInteractionFlags(), Qt::NoTextInteraction);

        const QImage boxPicture = box->grab().toImage();
        QVERIFY(near(boxPicture.pixelColor(boxPicture.width() / 2, 0), QColor(0xEF, 0x9A, 0x9A)));
        QVERIFY(near(boxPicture.pixelColor(5, boxPicture.height() / 2), QColor(0xFF, 0xEB, 0xEE)));
        QCOMPARE(box->palette().color(QPalette::WindowText), QColor(0xF4, 0x43, 0x36));
        QCOMPARE(line->palette().color(QPalette::WindowText), QColor(0xF4, 0x43, 0x36));

        // The controller's texts stay Chinese in English.
        _window->language().setLocale(QLocale(QLocale::English));
        QCOMPARE(box->text(), message);
        QCOMPARE(line->text(), message);
    }

    // A whole recovery, in either language, through the widgets and the real file dialog.
    void recoversFileEndToEnd_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("zh") << "zh";
        QTest::newRow("en") << "en";
    }

    void recoversFileEndToEnd()
    {
        QFETCH(QString, code);
        _window->language().setLocale(QLocale(code));

        restoreThroughFields();
        QVERIFY(shown("restoredKeyCard"));

        click("selectFileButton");
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openFileDialog()) != nullptr);
        dialog->selectFile(_encryptedFile);
        static_cast<QDialog *>(dialog)->accept(); // public on QDialog, QFileDialog's own runs
        QTRY_COMPARE(get<WrappingLabel>("filePathLabel")->text(), QDir::toNativeSeparators(_encryptedFile));
        QCOMPARE(get<WrappingLabel>("filePathLabel")->textColor(), QColor(Qt::black));

        QTest::keyClicks(get<QLineEdit>("md5Field"), md5);
        click("startDecryptionButton");
        QTRY_VERIFY(shown("successMessageLabel"));

        auto *success = get<QLabel>("successMessageLabel");
        QCOMPARE(success->text(),
                 QStringLiteral("解密完成！\n输出文件：") + QDir::toNativeSeparators(outputPath()));
        QVERIFY(success->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(success->palette().color(QPalette::WindowText), QColor(0x4C, 0xAF, 0x50));
        const QImage picture = success->grab().toImage();
        QVERIFY(near(picture.pixelColor(picture.width() / 2, 0), QColor(0xA5, 0xD6, 0xA7)));
        QVERIFY(near(picture.pixelColor(5, picture.height() / 2), QColor(0xE8, 0xF5, 0xE9)));
        QVERIFY(!shown("errorMessageLabel"));
        auto *bar = get<QProgressBar>("decryptionProgressBar");
        QCOMPARE(bar->value(), bar->maximum());

        QFile output(outputPath());
        QVERIFY(output.open(QIODevice::ReadOnly));
        QCOMPARE(output.readAll(), samplePlaintext);
    }

    // While it runs the button is off and everything else stays usable; it comes back either way.
    void startDisabledWhileDecrypting_data()
    {
        QTest::addColumn<bool>("goodFile");
        QTest::newRow("succeeds") << true;
        QTest::newRow("fails") << false;
    }

    void startDisabledWhileDecrypting()
    {
        QFETCH(bool, goodFile);
        restoreThroughFields();
        if (!goodFile)
            QVERIFY(EncryptedFileWriter::writeFile(_encryptedFile, QByteArray(48, '\x07')));
        chooseFile(_encryptedFile);

        auto *start = button("startDecryptionButton");
        start->setFocus();
        click("startDecryptionButton");
        QVERIFY(!start->isEnabled());
        QVERIFY(button("selectFileButton")->isEnabled());
        QVERIFY(button("restoreKeyButton")->isEnabled());
        QVERIFY(get<QLineEdit>("md5Field")->isEnabled());

        QTRY_VERIFY(start->isEnabled());
        QCOMPARE(shown("successMessageLabel"), goodFile);
        QCOMPARE(shown("errorMessageLabel"), !goodFile);
        if (!goodFile)
            QCOMPARE(get<QLabel>("errorMessageLabel")->text(), QStringLiteral("解密失败"));
        // The focus did not wander off to the top of the page meanwhile.
        QVERIFY(start->hasFocus());
    }

    void failedRestorationAfterSuccessShowsBothBoxes()
    {
        restoreThroughFields();
        chooseFile(_encryptedFile);
        click("startDecryptionButton");
        QTRY_VERIFY(shown("successMessageLabel"));
        click("restoreKeyButton");
        QVERIFY(shown("successMessageLabel"));
        QVERIFY(shown("errorMessageLabel"));
        QVERIFY(shown("errorLineLabel"));
        QTRY_VERIFY(get<QWidget>("errorLineLabel")->height() > 0);
        auto y = [this](const char *name) {
            return get<QWidget>(name)->mapTo(get<QWidget>("cardsColumnWidget"), QPoint(0, 0)).y();
        };
        QVERIFY(y("successMessageLabel") < y("errorMessageLabel"));
        QVERIFY(y("errorMessageLabel") < y("errorLineLabel"));
        QCOMPARE(frame()->findChildren<TransientNotice *>().size(), 1);
        auto *bar = get<QProgressBar>("decryptionProgressBar");
        QCOMPARE(bar->value(), bar->maximum());
    }

    // Shown, not exec'd: the window stays usable, one dialog at a time, and cancelling keeps the file.
    void fileDialogDoesNotBlockAndCancelKeepsFile()
    {
        const QString workingDir = QDir::currentPath();
        chooseFile(_encryptedFile);
        content()->fileDialog()->setStandIn({}); // back to the real dialog

        click("selectFileButton");
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openFileDialog()) != nullptr);
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->windowModality(), Qt::NonModal);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        // One entry for every file: also a file whose name has no dot.
        QCOMPARE(dialog->nameFilters().size(), 1);
        const QString filter = dialog->nameFilters().constFirst();
#ifdef Q_OS_WIN
        // Windows' own dialog reads "*.*" as every file, one without a dot included; Qt's dialog,
        // which would read it literally, is not used there (this test's offscreen platform has no
        // native dialog, so it checks the choice, not Windows).
        QCOMPARE(filter, QStringLiteral("All Files (*.*)"));
        QVERIFY(!dialog->testOption(QFileDialog::DontUseNativeDialog));
#else
        QVERIFY(filter.startsWith(QStringLiteral("All Files (")));
        const QString pattern = filter.section(u'(', 1).chopped(1);
        QVERIFY(QDir::match(pattern, QStringLiteral("letter.txt")));
        QVERIFY(QDir::match(pattern, QStringLiteral("letter")));
#endif
        QVERIFY(dialog->windowTitle().isEmpty() || dialog->windowTitle() == QFileDialog().windowTitle());

        // The window goes on working meanwhile.
        QTest::keyClicks(get<QLineEdit>("md5Field"), QStringLiteral("abc"));
        QCOMPARE(get<QLineEdit>("md5Field")->text(), QStringLiteral("abc"));
        click("selectFileButton");
        QCOMPARE(openFileDialogs(), 1);

        dialog->reject();
        QTRY_COMPARE(openFileDialogs(), 0);
        QCOMPARE(controller()->filePath(), QDir::toNativeSeparators(_encryptedFile));
        QCOMPARE(get<WrappingLabel>("filePathLabel")->text(), QDir::toNativeSeparators(_encryptedFile));
        QCOMPARE(QDir::currentPath(), workingDir);
    }

    // Dropping a file on the window chooses it as the dialog would; anything else is refused.
    void dropChoosesFile_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("one existing file") << "file" << true;
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("two files") << "two" << false;
        QTest::newRow("a missing file") << "missing" << false;
        QTest::newRow("a web address") << "web" << false;
        QTest::newRow("plain text") << "text" << false;
    }

    void dropChoosesFile()
    {
        QFETCH(QString, what);
        QFETCH(bool, accepted);

        QMimeData mime;
        const QUrl file = QUrl::fromLocalFile(_encryptedFile);
        if (what == "file")
            mime.setUrls({file});
        else if (what == "folder")
            mime.setUrls({QUrl::fromLocalFile(_dir->path())});
        else if (what == "two")
            mime.setUrls({file, file});
        else if (what == "missing")
            mime.setUrls({QUrl::fromLocalFile(_dir->filePath("nothing.bin"))});
        else if (what == "web")
            mime.setUrls({QUrl("https://example.org/letter.txt")});
        else
            mime.setText(_encryptedFile);

        const QPoint at = content()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QApplication::sendEvent(content(), &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        drop.setAccepted(false);
        QApplication::sendEvent(content(), &drop);

        QCOMPARE(controller()->filePath().has_value(), accepted);
        if (accepted)
            QCOMPARE(get<WrappingLabel>("filePathLabel")->text(), QDir::toNativeSeparators(_encryptedFile));
    }

    // Every catalogue text turns at once; what the user typed and the controller's messages stay.
    void languageSwitchKeepsInputs()
    {
        restoreThroughFields();
        QTest::keyClicks(get<QLineEdit>("md5Field"), QStringLiteral("abc123"));
        click("startDecryptionButton");
        const QString error = get<QLabel>("errorMessageLabel")->text();

        _window->language().setLocale(QLocale(QLocale::English));
        QCOMPARE(get<QLabel>("keyFragmentsHeadingLabel")->text(), QStringLiteral("Key Fragments"));
        QCOMPARE(get<OutlinedTextField>("keyFragmentField3")->labelText(), QStringLiteral("Key Fragment 3"));
        QCOMPARE(button("restoreKeyButton")->text(), QStringLiteral("Restore Key"));
        QCOMPARE(get<WrappingLabel>("filePathLabel")->text(), QStringLiteral("No file selected"));
        QCOMPARE(get<QLineEdit>("md5Field")->text(), QStringLiteral("abc123"));
        QCOMPARE(get<QLineEdit>("keyFragmentField1")->text(), _shares.at(0));
        QCOMPARE(get<QLabel>("errorMessageLabel")->text(), error);

        _window->language().setLocale(QLocale(QLocale::Chinese));
        QCOMPARE(button("startDecryptionButton")->text(), QStringLiteral("开始解密"));
        QCOMPARE(get<QLineEdit>("keyFragmentField2")->text(), _shares.at(1));
    }

    void tabOrderRunsTopToBottom()
    {
        // The window opens in the first share field; the menus come before it and the round closes.
        QVERIFY(QTest::qWaitForWindowActive(frame()));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("keyFragmentField1"));
        restoreThroughFields();
        chooseFile(_encryptedFile);
        click("startDecryptionButton");
        QTRY_VERIFY(shown("successMessageLabel"));
        QVERIFY(QTest::qWaitForWindowActive(frame()));

        get<QWidget>("fileMenuButton")->setFocus();
        QStringList visited{QApplication::focusWidget()->objectName()};
        for (int step = 0; step < 12; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited,
                 (QStringList{"fileMenuButton", "toolsMenuButton", "languageMenuButton", "helpMenuButton",
                              "keyFragmentField1", "keyFragmentField2", "keyFragmentField3",
                              "restoreKeyButton", "selectFileButton", "md5Field", "startDecryptionButton",
                              "successMessageLabel", "fileMenuButton"}));
    }

    void everyFieldAndButtonHasAccessibleName_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("zh") << "zh";
        QTest::newRow("en") << "en";
    }

    void everyFieldAndButtonHasAccessibleName()
    {
        QFETCH(QString, code);
        _window->language().setLocale(QLocale(code));
        QList<QWidget *> controls;
        for (auto *field : frame()->findChildren<QLineEdit *>())
            controls << field;
        for (auto *control : frame()->findChildren<QAbstractButton *>())
            controls << control;
        QVERIFY(controls.size() >= 8);
        for (QWidget *control : controls) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY(accessible != nullptr);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
        }
        QCOMPARE(get<QLineEdit>("md5Field")->accessibleName(),
                 code == "zh" ? QStringLiteral("MD5值（秘密ID）") : QStringLiteral("MD5 Value (Secret ID)"));
    }

    void progressAndFileLineAreNamed_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("noFile");
        QTest::newRow("zh") << "zh" << QStringLiteral("解密进度") << QStringLiteral("未选择文件");
        QTest::newRow("en") << "en" << QStringLiteral("Decryption progress")
                            << QStringLiteral("No file selected");
    }

    // A screen reader names the bar with a name of its own (not the button's text) and reads the
    // chosen-file line as a label with what it shows.
    void progressAndFileLineAreNamed()
    {
        QFETCH(QString, code);
        QFETCH(QString, progress);
        QFETCH(QString, noFile);
        _window->language().setLocale(QLocale(code));

        QAccessibleInterface *bar =
            QAccessible::queryAccessibleInterface(get<QWidget>("decryptionProgressBar"));
        QVERIFY(bar);
        QCOMPARE(bar->role(), QAccessible::ProgressBar);
        QCOMPARE(bar->text(QAccessible::Name), progress);

        QAccessibleInterface *fileLine = QAccessible::queryAccessibleInterface(get<QWidget>("filePathLabel"));
        QVERIFY(fileLine);
        QCOMPARE(fileLine->role(), QAccessible::StaticText);
        QCOMPARE(fileLine->text(QAccessible::Name), noFile);
        chooseFile(_encryptedFile);
        QCOMPARE(fileLine->text(QAccessible::Name), QDir::toNativeSeparators(_encryptedFile));
    }

    // Nothing answers a key combination; Return in a field starts nothing.
    void noKeyboardShortcuts()
    {
        QVERIFY(frame()->findChildren<QShortcut *>().isEmpty());
        for (auto *control : frame()->findChildren<QAbstractButton *>())
            QVERIFY2(control->shortcut().isEmpty(), qPrintable(control->objectName()));
        for (auto *action : frame()->findChildren<QAction *>())
            QVERIFY2(action->shortcut().isEmpty(), qPrintable(action->text()));

        restoreThroughFields();
        chooseFile(_encryptedFile);
        for (const char *field : {"keyFragmentField1", "md5Field"}) {
            QTest::keyClick(get<QWidget>(field), Qt::Key_Return);
            QTest::keyClick(get<QWidget>(field), Qt::Key_Enter);
        }
        QVERIFY(!controller()->isDecrypting());
        QVERIFY(!controller()->successMessage().has_value());
        QVERIFY(!QFile::exists(outputPath()));
    }
};

QTEST_MAIN(TestHomeScreen)
#include "test_home_screen.moc"
