#include "common/file_name_bytes.h"
#include "controllers/decrypt_controller.h"
#include "controllers/language_controller.h"
#include "encrypted_file_writer.h"
#include "l10n/app_localizations.h"
#include "program_window.h"
#include "read_file.h"
#include "sample_letter.h"
#include "scratch_disk.h"
#include "screens/home_screen.h"
#include "screens/home_screen_content.h"
#include "test_random.h"
#include "widgets/card.h"
#include "widgets/file_dialog.h"
#include "widgets/folder_opener.h"
#include "widgets/outlined_text_field.h"
#include "widgets/popup_dialog.h"
#include "widgets/transient_notice.h"
#include "widgets/wrapping_label.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <list>
#include <memory>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace {

// A complete value of 32 hexadecimal digits. Tests cut or lengthen it to reach the limits of the
// field: left(29) is incomplete, and one more digit makes 33, of which the last must be refused.
const QString md5 = QStringLiteral("9e107d9d372bb6826bd81d3542a419d6");

// Colours compared with a little room for anti-aliasing.
bool near(QColor actual, QColor expected)
{
    // The three channels are compared separately and alpha is left out. With 0xEF (239) expected,
    // anything from 233 to 245 passes.
    return qAbs(actual.red() - expected.red()) <= 6 && qAbs(actual.green() - expected.green()) <= 6 &&
           qAbs(actual.blue() - expected.blue()) <= 6;
}

// Builds the masked form of the key to compare with restoredKeyLabel: one U+2022 bullet for each
// unit of the given count, so a count of 0 gives an empty string.
QString bullets(qsizetype count)
{
    return QString(count, QChar(0x2022));
}

// How a folder refuses the decrypted file: as a CD or a write-protected stick, or as a full disk.
enum class Refusal { ReadOnly, Full };
// What the folder dialog hands back after Decrypt into Another Folder.
enum class Chosen { WritableFolder, ReadOnlyFolder, FolderGone, Nothing };

} // namespace

// QFETCH and addColumn carry values in a QVariant, which needs these enums known to the meta-type
// system. The macro specialises a Qt template, so it has to stand at global scope, after the
// unnamed namespace has closed.
Q_DECLARE_METATYPE(Refusal)
Q_DECLARE_METATYPE(Chosen)

// The whole frame as the program builds it, driven through its widgets.
class TestHomeScreen : public QObject
{
    Q_OBJECT

private:
    // The sample for the current test row: its shares, its encrypted file and the path where the
    // decrypted file is expected. Tests overwrite or block those files freely, because init makes
    // a new sample for the next row.
    std::unique_ptr<SampleLetter> _letter;
    // Exists from init to cleanup. The accessors below dereference it without a check, so they may
    // be used only between those two.
    std::unique_ptr<ProgramWindow> _window;
    MyApp *frame() const { return &_window->frame(); }

    // Lets a test compare the state behind the screen with what the widgets show, for instance
    // that a refused drop left no file path.
    DecryptController *controller() const { return _window->controller(); }
    HomeScreenContent *content() const { return _window->content(); }
    // Finds the button by its object name, so a renamed widget breaks the tests that name it here
    // and not the compiler's checks.
    void click(const char *name) const { _window->click(QString::fromLatin1(name)); }
    // What the user sees of a widget: shown within the window as it is now.
    bool shown(const char *name) const { return _window->find<QWidget>(name)->isVisibleTo(frame()); }

    // Types the letter's three shares and presses Restore Key. Pressing the button a second time
    // without typing fails with a count of 0 valid fragments, although the fields still show their
    // text. Several tests use that second press as the simplest way to get a failed restoration.
    void restoreThroughFields() const
    {
        // Fields are numbered from 1 and the list from 0: i = 0 puts shares().at(0) into field 1,
        // and i = 2 puts shares().at(2) into field 3.
        for (int i = 0; i < 3; ++i)
            _window->typeShare(i + 1, _letter->shares().at(i));
        click("restoreKeyButton");
    }

    // Through the seam, as the file dialog would hand the path over.
    void chooseFile(const QString &path) const { _window->chooseFile(path); }

    // Looks for a visible QFileDialog among the application's top-level windows. The dialog may
    // appear some time after the click, so callers poll this inside QTRY_VERIFY.
    static QFileDialog *openFileDialog()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
                return dialog;
        // Null means that no dialog is showing yet, which a polling caller takes as a reason to
        // try again.
        return nullptr;
    }

    // Counts the dialogs where openFileDialog stops at the first one, so a test can tell that a
    // second click opened no second dialog and that a cancelled one has gone.
    static int openFileDialogs()
    {
        // The sum adds a bool for each top-level widget: 1 for a visible file dialog, 0 for
        // anything else, including a file dialog that is hidden.
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += qobject_cast<QFileDialog *>(widget) != nullptr && widget->isVisible();
        return count;
    }

    // The file dragged over the window and dropped in the middle of the home screen, each event sent
    // to the window, where the system delivers them; true when the window took the file.
    bool dropOnWindow(const QString &path) const
    {
        // The three events below keep a pointer to this object and not a copy, so it has to
        // outlive the loop that sends them.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        // The events go to the window, so the position must be in the window's coordinates: the
        // centre of the content widget is mapped up to the frame.
        const QPoint at = content()->mapTo(frame(), content()->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The order is that of a real drag: enter, move, drop. Sending the drop alone would skip
        // the steps in which the window finds the widget under the pointer and asks whether it
        // wants the data.
        for (QDropEvent *event : std::initializer_list<QDropEvent *>{&enter, &move, &drop}) {
            // Cleared first, so that a true result can only come from something that handled the
            // event.
            event->setAccepted(false);
            // Sending to the window handle takes the route through Qt's own window code, where a
            // dialog in front can keep the event from the content. dropChoosesFile sends to the
            // content widget directly and so leaves that route out.
            QApplication::sendEvent(frame()->windowHandle(), event);
        }
        // The drop's own answer is the result; a drag that was welcomed at first but whose drop
        // was refused still counts as refused.
        return drop.isAccepted();
    }

    // Finds a visible popup by its object name, since About and the licences can be on screen
    // together and must be told apart. Returns null while there is none, so callers poll it.
    static PopupDialog *shownDialog(const QString &name)
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<PopupDialog *>(widget);
                dialog && dialog->isVisible() && dialog->objectName() == name)
                return dialog;
        return nullptr;
    }

    // Folders that refuse the decrypted file, made for real and gone with the test: a small file
    // system of their own as root (root writes into any folder), else folders without write
    // permission.
    std::unique_ptr<QTemporaryDir> _places;
#ifdef Q_OS_LINUX
    // A list leaves its elements where they are when another is added. A test can hold two disks
    // at once, one for the source folder and one for the target, and the first must stay put while
    // the second is made.
    std::list<ScratchDisk> _disks;
#endif
    // Folders whose write permission was taken away. cleanup gives it back, because files inside a
    // folder without it cannot be deleted along with the temporary directory.
    QStringList _lockedFolders;

    // A folder made in _places holding `files` (name, content), then made to refuse new files as
    // `refusal` says; empty when this system cannot make such a folder.
    QString refusingFolder(const QString &name, Refusal refusal,
                           const QList<std::pair<QString, QByteArray>> &files = {})
    {
        // mkdir fails when the folder already exists, so two calls in one test need different
        // names. An empty result stands for a failure at any step, and the caller is expected to
        // skip the test then.
        const QString folder = _places->filePath(name);
        if (!QDir().mkdir(folder))
            return {};
#ifdef Q_OS_LINUX
        // A full disk needs a mounted file system whoever runs the test. A read-only folder needs
        // one just for root, whom folder permissions do not stop; any other user gets by with
        // permissions alone.
        if (refusal == Refusal::Full || ::geteuid() == 0) {
            // 1 MiB: room for the encrypted file, none for the decrypted one beside it.
            if (!_disks.emplace_back(folder, 1 << 20).isMounted())
                return {};
        }
        // The files go in before the folder is locked; after the next step nothing could be
        // written there, not even by this helper.
        for (const auto &[file, content] : files)
            if (!EncryptedFileWriter::writeFile(folder + u'/' + file, content))
                return {};
        if (refusal == Refusal::ReadOnly) {
            // For root, the back of the list is the disk mounted a few lines above under the same
            // condition, so the list is not empty here. The root check comes first in the
            // expression and keeps other users from reaching back() on an empty list.
            if (::geteuid() == 0 && !_disks.back().makeReadOnly())
                return {};
            // Without write permission no new file can be made in the folder, while read and
            // execute still let the program list it and open the encrypted file inside.
            if (::geteuid() != 0 && !QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner))
                return {};
            // Noted down after the lock has worked, so that cleanup can undo it.
            _lockedFolders << folder;
        }
        return folder;
#else
        // On other systems the result is empty, which makes decryptIntoAnotherFolder skip its rows
        // and not fail them.
        Q_UNUSED(refusal)
        Q_UNUSED(files)
        return {};
#endif
    }

    // Gives the top edge of a widget measured in the column that scrolls, not in the window, so
    // comparisons hold wherever the view happens to be scrolled. The widget must be inside that
    // column, since mapTo works only towards an ancestor.
    int yInColumn(const char *name) const
    {
        QWidget *widget = _window->find<QWidget>(name);
        return widget->mapTo(_window->find<QWidget>("cardsColumnWidget"), QPoint(0, 0)).y();
    }

private slots:
    // Qt Test runs this once, before the first init, so the application is prepared before any
    // window exists.
    void initTestCase()
    {
        ProgramWindow::prepareApplication();
    }

    // Runs before each row of each test. A failed check here keeps Qt Test from running that row,
    // so the tests may take the letter, the window and the directory as given.
    void init()
    {
        _letter = std::make_unique<SampleLetter>();
        // Checked before the window is made: without usable shares and an encrypted file nearly
        // every later failure would point at the wrong place.
        QVERIFY(_letter->isValid());

        _window = std::make_unique<ProgramWindow>();
        QVERIFY(_window->show());
        // Separate from the letter's own folder. It holds the extra files and folders some tests
        // make, among them the mount points of the scratch disks.
        _places = std::make_unique<QTemporaryDir>();
        QVERIFY(_places->isValid());
    }

    // Runs after each row, also after a failed one, so it has to cope with whatever state the test
    // stopped in. The order of the steps is the point: users of files first, then locks and disks,
    // then the directory that holds them.
    void cleanup()
    {
        // The window goes first, so that the program no longer works with files in the folders
        // removed below.
        _window.reset();
        _letter.reset();
        // Must come before _places is reset, or the directory could not empty these folders.
        for (const QString &folder : std::as_const(_lockedFolders))
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The test object is the same for all tests, so a path left here would be unlocked again
        // after a later test, when it no longer exists.
        _lockedFolders.clear();
#ifdef Q_OS_LINUX
        // The disks are mounted on folders inside _places, so they have to go before the directory
        // is removed.
        _disks.clear();
#endif
        _places.reset();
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

    // Checks the window before any input, in both languages. Besides the texts it fixes what is
    // hidden at the start: the restored key's card, both result boxes, the error line and any
    // notice.
    void initialState()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, headings);
        QFETCH(QString, noFile);
        QFETCH(QString, hint);
        QFETCH(QStringList, buttons);

        // The tests rely on a window that starts in Chinese; setting the locale here makes the
        // row's language explicit and covers the switch to English as well.
        _window->language().setLocale(QLocale(code));
        QVERIFY(!shown("restoredKeyCard"));
        QCOMPARE(_window->find<QLabel>("encryptedFileHeadingLabel")->text(), headings.at(0));
        // Shown with the words in its parentheses kept on one line.
        QCOMPARE(_window->find<QLabel>("md5HeadingLabel")->text().replace(QChar::Nbsp, u' '), headings.at(1));
        QCOMPARE(_window->find<WrappingLabel>("filePathLabel")->text(), noFile);
        // Grey marks the placeholder text. Once a file is chosen the same label turns black, which
        // recoversFileEndToEnd checks.
        QCOMPARE(_window->find<WrappingLabel>("filePathLabel")->textColor(), QColor(0x75, 0x75, 0x75));
        QCOMPARE(_window->find<QLineEdit>("md5Field")->placeholderText(), hint);
        QVERIFY(_window->find<QLineEdit>("md5Field")->text().isEmpty());
        QCOMPARE(_window->find<QPushButton>("selectFileButton")->text(), buttons.at(0));
        QCOMPARE(_window->find<QPushButton>("startDecryptionButton")->text(), buttons.at(1));
        // Compared with the bar's own minimum and not with 0, so the test does not depend on the
        // range the bar was given.
        QCOMPARE(_window->find<QProgressBar>("decryptionProgressBar")->value(),
                 _window->find<QProgressBar>("decryptionProgressBar")->minimum());
        QVERIFY(_window->find<QPushButton>("startDecryptionButton")->isEnabled());
        QVERIFY(_window->find<QPushButton>("selectFileButton")->isEnabled());
        QVERIFY(!shown("successMessageLabel"));
        QVERIFY(!shown("errorMessageLabel"));
        QVERIFY(!shown("errorLineLabel"));
        QVERIFY(frame()->findChildren<TransientNotice *>().isEmpty());
    }

    // Covers the four card headings at once. The size is in points, so it does not vary with the
    // screen's resolution.
    void headingsAreBold16()
    {
        // Brings the restored key's card onto the screen, so its heading is checked in the state
        // in which the user sees it.
        restoreThroughFields();
        for (const char *name : {"keyFragmentsHeadingLabel", "restoredKeyHeadingLabel",
                                 "encryptedFileHeadingLabel", "md5HeadingLabel"}) {
            QFont font = _window->find<QLabel>(name)->font();
            QCOMPARE(font.pointSize(), 16);
            QVERIFY2(font.bold(), name);
        }
    }

    // The menu bar stays on top, across the window, outside the scrolling cards.
    void menuBarOnTopNotScrolling()
    {
        // The check that the scroll area is no ancestor of the bar is what proves the bar cannot
        // scroll away; its position alone would also be right for a bar inside a view that is
        // scrolled to the top.
        QWidget *bar = _window->find<QWidget>("customMenuBar");
        auto *scroll = _window->find<QScrollArea>("cardsScrollArea");
        QVERIFY(!scroll->isAncestorOf(bar));
        QCOMPARE(bar->mapTo(frame(), QPoint(0, 0)), QPoint(0, 0));
        QCOMPARE(bar->width(), frame()->width());
        // The scroll area begins at the bar's lower edge or below it, so the first card is not
        // hidden behind the menu.
        QVERIFY(scroll->mapTo(frame(), QPoint(0, 0)).y() >= bar->height());
    }

    void cardsInOrderAcrossFullWidth()
    {
        restoreThroughFields();
        click("startDecryptionButton"); // no file yet: an error, so every part shows
        QVERIFY(shown("errorLineLabel"));
        // A label that has just been shown has no height until the layout has run, and the
        // positions below would be meaningless before that. The polling lets the pending events
        // run.
        QTRY_VERIFY(_window->find<QWidget>("errorLineLabel")->height() > 0);

        // From top to bottom. The loop compares neighbours by their top edges, starting at index
        // 1, so a failure message names the lower of the two widgets that are out of order.
        const QList<const char *> order{"keyInputSection", "restoredKeyCard", "fileAndMd5Card",
                                        "progressCard", "errorLineLabel"};
        for (qsizetype i = 1; i < order.size(); ++i)
            QVERIFY2(yInColumn(order.at(i - 1)) < yInColumn(order.at(i)), order.at(i));
        const int width = _window->find<QWidget>("keyInputSection")->width();
        for (const char *card : {"restoredKeyCard", "fileAndMd5Card", "progressCard"})
            QCOMPARE(_window->find<QWidget>(card)->width(), width);
        // The cards may lose up to 39 pixels to the margins at both sides together; with a column
        // 800 wide they must be at least 761.
        QVERIFY(width > _window->find<QWidget>("cardsColumnWidget")->width() - 40);
    }

    void fileAndMd5SplitTwoToOne_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<QString>("path");
        QTest::newRow("800, no file") << 800 << QString();
        QTest::newRow("600, no file") << 600 << QString();
        QTest::newRow("1400, no file") << 1400 << QString();
        // The path is 5 + 400 + 4 = 409 characters with one unbroken run of 400, so wrapping at
        // spaces or slashes would not be enough to keep it inside the column.
        QTest::newRow("800, very long path") << 800 << "/srv/" + QString(400, QLatin1Char('x')) + ".bin";
    }

    // Checks that the file's column is twice as wide as the MD5 column at several window widths,
    // and that a long path does not disturb this. The path need not exist, because no decryption
    // is started.
    void fileAndMd5SplitTwoToOne()
    {
        QFETCH(int, windowWidth);
        QFETCH(QString, path);
        if (!path.isEmpty())
            chooseFile(path);
        frame()->resize(windowWidth, 600);
        QWidget *left = _window->find<QWidget>("fileColumnWidget");
        QWidget *right = _window->find<QWidget>("md5ColumnWidget");
        // A resize takes effect through events, so the width is awaited before anything is
        // measured against it.
        QTRY_COMPARE(frame()->width(), windowWidth);
        // Two pixels of slack take up the rounding: a right column of 240 accepts a left one of
        // 478 to 482.
        QTRY_VERIFY(qAbs(left->width() - 2 * right->width()) <= 2);
        // Strictly greater, so there must be a gap between the columns and not just no overlap.
        QVERIFY(right->x() > left->x() + left->width());
        // A long path wraps inside its column rather than widening the window.
        auto *pathLabel = _window->find<WrappingLabel>("filePathLabel");
        QVERIFY(pathLabel->mapTo(left, QPoint(pathLabel->width(), 0)).x() <= left->width());
        // The path has to end before the button begins, otherwise its last characters would lie
        // under the button.
        QVERIFY(pathLabel->x() + pathLabel->width() <= _window->find<QPushButton>("selectFileButton")->x());
        // Three lines of text is the proof that the path wrapped; a label that cut the text short
        // or ran on would stay one line high and could still pass the width checks.
        if (!path.isEmpty())
            QTRY_VERIFY(pathLabel->height() >= 3 * pathLabel->fontMetrics().height());
    }

    void md5Field_data()
    {
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // None of the three characters is a hexadecimal digit, so the field stays empty.
        QTest::newRow("g, minus and space typed") << false << "g- "
                                                  << "";
        // The 33rd digit is turned away and the 32 before it stay, so typing on does not push the
        // first digits out.
        QTest::newRow("33 digits typed") << false << md5 + "7" << md5;
        // The hyphen, the space, the slash and xyz drop out, which leaves 12 digits. The capital B
        // stays a capital: the field filters the input but does not change its case.
        QTest::newRow("mixed paste") << true << "9e10-7d9d 372B/xyz"
                                     << "9e107d9d372B";
        // 64 digits are cut to the first 32 and not refused as a whole.
        QTest::newRow("long paste") << true << md5 + md5 << md5;
    }

    // Typing and pasting are tested apart, because typed characters reach the field one at a time
    // while a paste brings the whole text at once, good and bad characters mixed.
    void md5Field()
    {
        QFETCH(bool, paste);
        QFETCH(QString, input);
        QFETCH(QString, expected);

        auto *field = _window->find<QLineEdit>("md5Field");
        // This is the family asked for, not the font found for it, so the check also holds on a
        // machine that has no font of that name.
        QCOMPARE(field->font().family(), QStringLiteral("Monospace"));
        if (paste) {
            // The text goes through the application's clipboard and the paste shortcut, as a
            // user's paste would; calling setText on the field would not test the same path.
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

    // The screen shows how long the key is but not the key itself: the label is compared with a
    // row of bullets as long as the key in the controller.
    void restoredKeyCardMasksKeyAndStays()
    {
        restoreThroughFields();
        // The optional is checked before restorationKey's size is read through it below, since an
        // empty one may not be dereferenced.
        QVERIFY(controller()->restoredKey().has_value());
        QVERIFY(shown("restoredKeyCard"));
        QCOMPARE(_window->find<QLabel>("restoredKeyHeadingLabel")->text(), QStringLiteral("重组后的AES密钥"));
        const QString masked = _window->find<QLabel>("restoredKeyLabel")->text();
        QCOMPARE(masked, bullets(controller()->restoredKey()->size()));

        // Failing restorations and a language switch leave it in place.
        click("restoreKeyButton");
        // Shows that the second press really failed, so the card that remains is one that survived
        // a failure and not one filled again.
        QVERIFY(controller()->errorMessage().has_value());
        _window->language().setLocale(QLocale(QLocale::English));
        QVERIFY(shown("restoredKeyCard"));
        QCOMPARE(_window->find<QLabel>("restoredKeyHeadingLabel")->text(),
                 QStringLiteral("Restored AES Key"));
        // The mask taken before the failure and the language switch must still be there,
        // unchanged.
        QCOMPARE(_window->find<QLabel>("restoredKeyLabel")->text(), masked);
    }

    // In the red box of the progress card and once more as red text under it.
    void errorShownTwice_data()
    {
        QTest::addColumn<bool>("restoreFirst");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("english");
        QTest::newRow("no file, no key") << false << "请先选择加密文件"
                                         << "Please choose the encrypted file first.";
        // The count is 0 although the three fields are still filled: this is the second press
        // after a successful restoration.
        QTest::newRow("restoration failed")
            << true << "密钥重组失败：需要至少3个有效的密钥分片，当前只有 0 个"
            << "Key restoration failed: at least 3 valid key fragments are needed, only 0 now.";
    }

    // Produces an error in one of two ways, then checks text, position and colours of both places
    // that show it, and finally how both follow the language.
    void errorShownTwice()
    {
        QFETCH(bool, restoreFirst);
        QFETCH(QString, message);
        QFETCH(QString, english);
        if (restoreFirst) {
            restoreThroughFields();
            click("restoreKeyButton");
        } else {
            click("startDecryptionButton");
        }
        auto *box = _window->find<QLabel>("errorMessageLabel");
        auto *line = _window->find<QLabel>("errorLineLabel");
        QVERIFY(shown("errorMessageLabel"));
        QVERIFY(shown("errorLineLabel"));
        QCOMPARE(box->text(), message);
        QCOMPARE(line->text(), message);
        QTRY_VERIFY(line->height() > 0);
        // The line may reach at most 7 pixels into the card's rectangle: with the card at 500 and
        // 200 high, its top must be below 692.
        QVERIFY(yInColumn("errorLineLabel") >
                yInColumn("progressCard") + _window->find<QWidget>("progressCard")->height() - 8);
        // The error box takes no selection by mouse or keyboard, unlike the success box, whose
        // path is there to be copied.
        QCOMPARE(box->textInteractionFlags(), Qt::NoTextInteraction);

        // The colours of border and background are read from a picture of the label, because they
        // cannot be read from the palette colour that is checked further down.
        const QImage boxPicture = box->grab().toImage();
        // The middle of the top row of pixels lies on the border, away from the corners.
        QVERIFY(near(boxPicture.pixelColor(boxPicture.width() / 2, 0), QColor(0xEF, 0x9A, 0x9A)));
        // Five pixels in from the left edge at half height is past the border and before the text,
        // so the pixel shows the plain background.
        QVERIFY(near(boxPicture.pixelColor(5, boxPicture.height() / 2), QColor(0xFF, 0xEB, 0xEE)));
        QCOMPARE(box->palette().color(QPalette::WindowText), QColor(0xF4, 0x43, 0x36));
        QCOMPARE(line->palette().color(QPalette::WindowText), QColor(0xF4, 0x43, 0x36));

        // In English the controller's text stays first and as it is, with its English below.
        _window->language().setLocale(QLocale(QLocale::English));
        // The box is read straight after the switch with no waiting, so the texts have to change
        // within setLocale.
        QCOMPARE(box->text(), message + u'\n' + english);
        QCOMPARE(line->text(), message + u'\n' + english);
        _window->language().setLocale(QLocale(QLocale::Chinese));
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

    // The one test that takes the whole path with the real dialog: shares, file, secret ID,
    // decryption, and then the bytes on disk.
    void recoversFileEndToEnd()
    {
        QFETCH(QString, code);
        // Set before anything is done, so all messages come up in the row's language from the
        // start; the switching of messages already shown is tested elsewhere.
        _window->language().setLocale(QLocale(code));

        restoreThroughFields();
        QVERIFY(shown("restoredKeyCard"));

        click("selectFileButton");
        QFileDialog *dialog = nullptr;
        // The assignment sits inside the polled condition, so the dialog that ended the waiting is
        // also the one kept in the variable.
        QTRY_VERIFY((dialog = openFileDialog()) != nullptr);
        dialog->selectFile(_letter->encryptedFile());
        static_cast<QDialog *>(dialog)->accept(); // public on QDialog, QFileDialog's own runs
        // The path arrives after the dialog has closed, so it is polled. The label shows it with
        // the system's own separators, hence the conversion on the expected side.
        QTRY_COMPARE(_window->find<WrappingLabel>("filePathLabel")->text(),
                     QDir::toNativeSeparators(_letter->encryptedFile()));
        QCOMPARE(_window->find<WrappingLabel>("filePathLabel")->textColor(), QColor(Qt::black));

        QTest::keyClicks(_window->find<QLineEdit>("md5Field"), md5);
        click("startDecryptionButton");
        QTRY_VERIFY(shown("successMessageLabel"));

        auto *success = _window->find<QLabel>("successMessageLabel");
        // The Chinese message with the path is there in both languages. English adds a line after
        // it that refers to the path above and does not repeat it.
        const QString message =
            QStringLiteral("解密完成！\n输出文件：") + QDir::toNativeSeparators(_letter->outputPath());
        QCOMPARE(success->text(), code == "zh"
                                      ? message
                                      : message + QStringLiteral("\nDecryption complete! Output file: "
                                                                 "the path above."));
        QVERIFY(success->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(success->palette().color(QPalette::WindowText), QColor(0x4C, 0xAF, 0x50));
        // The same two points as for the error box: the middle of the top edge for the border, and
        // five pixels in at half height for the background.
        const QImage picture = success->grab().toImage();
        QVERIFY(near(picture.pixelColor(picture.width() / 2, 0), QColor(0xA5, 0xD6, 0xA7)));
        QVERIFY(near(picture.pixelColor(5, picture.height() / 2), QColor(0xE8, 0xF5, 0xE9)));
        QVERIFY(!shown("errorMessageLabel"));
        auto *bar = _window->find<QProgressBar>("decryptionProgressBar");
        // Compared with the bar's own maximum, as its start is compared with the minimum in
        // initialState.
        QCOMPARE(bar->value(), bar->maximum());

        // The last word is with the file itself: a success message with wrong bytes on disk would
        // fail here.
        QCOMPARE(readFile(_letter->outputPath()), SampleLetter::plaintext);
    }

    void outputLooksRandomLine_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("plaintext"); // "random" or "text"
        QTest::addColumn<bool>("md5Given");
        QTest::addColumn<bool>("lineShown");
        QTest::newRow("zh, random") << "zh"
                                    << "random" << false << true;
        QTest::newRow("en, random") << "en"
                                    << "random" << false << true;
        QTest::newRow("zh, text") << "zh"
                                  << "text" << false << false;
        QTest::newRow("en, random, MD5 value matches") << "en"
                                                       << "random" << true << false;
    }

    // A success whose bytes show no sign of a known kind of file stays a success, with one cautious
    // line under it in the window's language; the MD5 value, when given, says more.
    void outputLooksRandomLine()
    {
        // Each row encrypts content of its own with the sample key, so the letter's shares still
        // open it, and then checks whether the extra line appears.
        QFETCH(QString, code);
        QFETCH(QString, plaintext);
        QFETCH(bool, md5Given);
        QFETCH(bool, lineShown);
        _window->language().setLocale(QLocale(code));
        // 5000 random bytes stand for content without any recognisable form; the repeated English
        // text is the counterexample that must not bring up the line.
        const QByteArray decrypted =
            plaintext == "random"
                ? TestRandom::bytes(5000)
                : QByteArray("Dear friend,\nthe deeds are in the blue folder.\n").repeated(20);
        // Kept in _places under a name of its own. The expected output shows the naming rule:
        // archive.bin becomes archive_decrypted.bin, with the suffix before the extension.
        const QString path = _places->filePath("archive.bin");
        QVERIFY(EncryptedFileWriter::writeFile(
            path, EncryptedFileWriter::fileContent(SampleLetter::key, TestRandom::bytes(16), decrypted)));

        restoreThroughFields();
        chooseFile(path);
        // The value is the MD5 of the decrypted content, not of the encrypted file, written as 32
        // hexadecimal digits. A match tells more than the look of the bytes, so the cautious line
        // stays away even for random content.
        if (md5Given)
            QTest::keyClicks(
                _window->find<QLineEdit>("md5Field"),
                QString::fromLatin1(QCryptographicHash::hash(decrypted, QCryptographicHash::Md5).toHex()));
        click("startDecryptionButton");
        QTRY_VERIFY(shown("successMessageLabel"));

        QCOMPARE(shown("outputLooksRandomLabel"), lineShown);
        // Checked before the early return, so the file must be right in the rows without the line
        // too.
        QCOMPARE(readFile(_places->filePath("archive_decrypted.bin")), decrypted);
        // The rest is about the line itself, and the rows that must not show it have nothing more
        // to check.
        if (!lineShown)
            return;
        auto *line = _window->find<QLabel>("outputLooksRandomLabel");
        // The text comes from the catalogue, so this checks which message is shown and in which
        // language; a change of wording needs no change here.
        QCOMPARE(line->text(), lookupAppLocalizations(QLocale(code))->outputLooksRandom());
        QVERIFY(line->y() > _window->find<QWidget>("successMessageLabel")->y());
        // The first six characters are the five of the message and the line break. The success
        // text must begin as usual, since the extra line has a label of its own.
        QCOMPARE(_window->find<QLabel>("successMessageLabel")->text().left(6),
                 QStringLiteral("解密完成！\n"));
        // Another file chosen takes it away with the success it spoke of.
        chooseFile(_letter->encryptedFile());
        QTRY_VERIFY(!shown("outputLooksRandomLabel"));
    }

    // While it runs the button is off and everything else stays usable; it comes back either way.
    void startDisabledWhileDecrypting_data()
    {
        QTest::addColumn<bool>("goodFile");
        QTest::newRow("succeeds") << true;
        QTest::newRow("fails") << false;
    }

    // Follows the start button through one decryption that succeeds and one that fails. The other
    // controls are checked while it runs, the outcome and the keyboard focus after it.
    void startDisabledWhileDecrypting()
    {
        QFETCH(bool, goodFile);
        restoreThroughFields();
        // Overwrites the letter's own file before it is chosen, so the path is the same in both
        // rows and only the content differs.
        if (!goodFile)
            QVERIFY(EncryptedFileWriter::writeFile(_letter->encryptedFile(), QByteArray(48, '\x07')));
        chooseFile(_letter->encryptedFile());

        auto *start = _window->find<QPushButton>("startDecryptionButton");
        // Qt moves the focus away from a widget that becomes disabled. Giving it to the button now
        // is what makes the last check of this test mean something.
        start->setFocus();
        click("startDecryptionButton");
        // Read straight after the click without polling, while the decryption is still under way.
        // Waiting here could let it finish and turn the button on again.
        QVERIFY(!start->isEnabled());
        QVERIFY(_window->find<QPushButton>("selectFileButton")->isEnabled());
        QVERIFY(_window->find<QPushButton>("restoreKeyButton")->isEnabled());
        QVERIFY(_window->find<QLineEdit>("md5Field")->isEnabled());

        // The button coming back marks the end in both rows, so the boxes can be checked after it
        // without further waiting.
        QTRY_VERIFY(start->isEnabled());
        QCOMPARE(shown("successMessageLabel"), goodFile);
        QCOMPARE(shown("errorMessageLabel"), !goodFile);
        // 48 bytes of one value: whole blocks, whose padding the letter's key finds wrong.
        if (!goodFile)
            QCOMPARE(_window->find<QLabel>("errorMessageLabel")->text(),
                     QStringLiteral("解密失败\n此密钥无法打开该文件。请用“工具 → "
                                    "密钥测试工具”检查密钥分片；文件也可能已损坏。"));
        // The focus did not wander off to the top of the page meanwhile.
        QVERIFY(start->hasFocus());
    }

    // A restoration and a decryption report separately: a failed restoration after a success adds
    // its error and does not wipe out the success or the full progress bar.
    void failedRestorationAfterSuccessShowsBothBoxes()
    {
        restoreThroughFields();
        chooseFile(_letter->encryptedFile());
        click("startDecryptionButton");
        QTRY_VERIFY(shown("successMessageLabel"));
        // The second press without new typing, which fails; see restoreThroughFields.
        click("restoreKeyButton");
        QVERIFY(shown("successMessageLabel"));
        QVERIFY(shown("errorMessageLabel"));
        QVERIFY(shown("errorLineLabel"));
        QTRY_VERIFY(_window->find<QWidget>("errorLineLabel")->height() > 0);
        auto y = [this](const char *name) {
            return _window->find<QWidget>(name)
                ->mapTo(_window->find<QWidget>("cardsColumnWidget"), QPoint(0, 0))
                .y();
        };
        QVERIFY(y("successMessageLabel") < y("errorMessageLabel"));
        QVERIFY(y("errorMessageLabel") < y("errorLineLabel"));
        // The one notice belongs to the failed restoration; the decryption that succeeded before
        // it left none.
        QCOMPARE(frame()->findChildren<TransientNotice *>().size(), 1);
        auto *bar = _window->find<QProgressBar>("decryptionProgressBar");
        QCOMPARE(bar->value(), bar->maximum());
    }

    // Shown, not exec'd: the program runs on (and on Linux the window stays usable), one dialog at a
    // time, and cancelling keeps the file.
    void fileDialogDoesNotBlockAndCancelKeepsFile()
    {
        // Kept for the comparison at the end: opening and cancelling the dialog must not change
        // the process's working directory, on which relative paths depend.
        const QString workingDir = QDir::currentPath();
        chooseFile(_letter->encryptedFile());
        content()->fileDialog()->setStandIn({}); // back to the real dialog

        click("selectFileButton");
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openFileDialog()) != nullptr);
#ifdef Q_OS_WIN
        // Qt shows Windows' own dialog only to a modal one, and runs it on a thread of its own when
        // it is shown rather than exec'd; the window waits for it, as under any Open dialog there.
        // (This test's offscreen platform has no native dialog: it checks the choice, not Windows.)
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(QApplication::activeModalWidget(), dialog);
#else
        // Three views of the same fact: the dialog's own flag, its modality, and the application
        // having no active modal widget. The typing further down then shows it in practice.
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->windowModality(), Qt::NonModal);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
#endif
        // ExistingFile limits the choice to one file that is there, which is what the controller's
        // single path can take.
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        // One entry for every file: also a file whose name has no dot.
        QCOMPARE(dialog->nameFilters().size(), 1);
        const QString filter = dialog->nameFilters().constFirst();
        const QString allFiles = lookupAppLocalizations(_window->language().locale())->allFiles();
#ifdef Q_OS_WIN
        // Windows' own dialog reads "*.*" as every file, one without a dot included; Qt's dialog,
        // which would read it literally, is not used there.
        QCOMPARE(filter, allFiles + QStringLiteral(" (*.*)"));
        QVERIFY(!dialog->testOption(QFileDialog::DontUseNativeDialog));
#else
        // The translated name comes first and the pattern follows in parentheses, so the filter
        // can be taken apart below whatever the language.
        QVERIFY(filter.startsWith(allFiles + QStringLiteral(" (")));
        // Cuts out what is between the parentheses: from "All files (*)" section leaves "*)", and
        // chopping one character leaves "*".
        const QString pattern = filter.section(u'(', 1).chopped(1);
        // A pattern of "*.*" would pass this line and fail the next, because it demands a dot in
        // the name.
        QVERIFY(QDir::match(pattern, QStringLiteral("letter.txt")));
        QVERIFY(QDir::match(pattern, QStringLiteral("letter")));
#endif
        // Either no title was set or it is the one a fresh QFileDialog has; the temporary dialog
        // supplies that default for comparison.
        QVERIFY(dialog->windowTitle().isEmpty() || dialog->windowTitle() == QFileDialog().windowTitle());

#ifndef Q_OS_WIN
        // The window goes on working meanwhile.
        QTest::keyClicks(_window->find<QLineEdit>("md5Field"), QStringLiteral("abc"));
        QCOMPARE(_window->find<QLineEdit>("md5Field")->text(), QStringLiteral("abc"));
#endif
        // The second click while the dialog is open must not add another one, so the count stays
        // at 1.
        click("selectFileButton");
        QCOMPARE(openFileDialogs(), 1);

        dialog->reject();
        // The dialog may go some time after the rejection, so the count is polled down to 0 before
        // the kept path is checked.
        QTRY_COMPARE(openFileDialogs(), 0);
        QCOMPARE(controller()->filePath(), QDir::toNativeSeparators(_letter->encryptedFile()));
        QCOMPARE(_window->find<WrappingLabel>("filePathLabel")->text(),
                 QDir::toNativeSeparators(_letter->encryptedFile()));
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

    // Sends the drag to the content widget itself and so tests its own rules for what it takes,
    // apart from the window's delivery, which dropOnWindow covers.
    void dropChoosesFile()
    {
        QFETCH(QString, what);
        QFETCH(bool, accepted);

        QMimeData mime;
        const QUrl file = QUrl::fromLocalFile(_letter->encryptedFile());
        // The row for two files gives the same valid file twice, so the number of files is the
        // reason for the refusal. The last branch offers the valid path as plain text, which shows
        // that the kind of data counts and not what it says.
        if (what == "file")
            mime.setUrls({file});
        else if (what == "folder")
            mime.setUrls({QUrl::fromLocalFile(_letter->folder())});
        else if (what == "two")
            mime.setUrls({file, file});
        else if (what == "missing")
            mime.setUrls({QUrl::fromLocalFile(QDir(_letter->folder()).filePath("nothing.bin"))});
        else if (what == "web")
            mime.setUrls({QUrl("https://example.org/letter.txt")});
        else
            mime.setText(_letter->encryptedFile());

        // In the content widget's own coordinates and without mapping, because the events are sent
        // to that widget.
        const QPoint at = content()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QApplication::sendEvent(content(), &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        // The drop is sent even when the drag was refused. In a real drag it would not come, so
        // this makes the drop's handler prove that it checks the data itself.
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        drop.setAccepted(false);
        QApplication::sendEvent(content(), &drop);

        // A refused drop must leave the controller without any path, not with one that is merely
        // not displayed.
        QCOMPARE(controller()->filePath().has_value(), accepted);
        if (accepted)
            QCOMPARE(_window->find<WrappingLabel>("filePathLabel")->text(),
                     QDir::toNativeSeparators(_letter->encryptedFile()));
    }

    void dropWhileADialogShowsIsRefused_data()
    {
        QTest::addColumn<QString>("item");       // chosen in the Help menu
        QTest::addColumn<QString>("button");     // then pressed in the dialog it opens, if any
        QTest::addColumn<QString>("dialogName"); // the dialog on screen during the drop
        // The menu entries are given in Chinese because the window starts in that language and the
        // test does not change it.
        QTest::newRow("user guide") << "使用说明" << QString() << "userGuideDialog";
        QTest::newRow("about") << "关于" << QString() << "aboutDialog";
        QTest::newRow("licences") << "关于"
                                  << "aboutLicensesButton"
                                  << "licensesDialog";
    }

    // While the guide, About or the licences show, the window under them takes no file dropped on
    // it; once the dialog has gone, the same drop chooses the file.
    void dropWhileADialogShowsIsRefused()
    {
        // Opens one of three dialogs from the Help menu and makes the same drop twice, once with
        // the dialog showing and once after it has closed.
        QFETCH(QString, item);
        QFETCH(QString, button);
        QFETCH(QString, dialogName);

        QVERIFY(_window->chooseMenuItem("helpMenuButton", item));
        // The licences are reached through About, so that row waits for the About dialog and its
        // button first and presses it. The other rows leave the button empty and skip this.
        if (!button.isEmpty()) {
            QTRY_VERIFY(shownDialog("aboutDialog") &&
                        shownDialog("aboutDialog")->findChild<QPushButton *>(button));
            QTest::mouseClick(shownDialog("aboutDialog")->findChild<QPushButton *>(button), Qt::LeftButton);
        }
        QTRY_VERIFY(shownDialog(dialogName));
        // A QPointer becomes null when its object is deleted, so the test can watch the dialog go
        // without holding a dangling pointer.
        QPointer<PopupDialog> dialog = shownDialog(dialogName);

        QVERIFY(!dropOnWindow(_letter->encryptedFile()));
        QVERIFY(!controller()->filePath().has_value());
        // The refused drop must not have closed the dialog either.
        QVERIFY(dialog && dialog->isVisible());

        dialog->close();
        // Waits for the dialog to be deleted, not just hidden, before the second drop.
        QTRY_VERIFY(!dialog);
        // The counterpart that gives the refusal its meaning: the same file at the same place is
        // now taken. In the licences row About may not block the window any longer either.
        QVERIFY(dropOnWindow(_letter->encryptedFile()));
        QCOMPARE(controller()->filePath(), QDir::toNativeSeparators(_letter->encryptedFile()));
    }

    // Every catalogue text turns at once; what the user typed and the controller's messages stay.
    void languageSwitchKeepsInputs()
    {
        // Fills each kind of content first: shares, a restored key, a partly typed MD5 value and
        // an error, since the decryption is started with no file chosen.
        restoreThroughFields();
        QTest::keyClicks(_window->find<QLineEdit>("md5Field"), QStringLiteral("abc123"));
        click("startDecryptionButton");
        // The error as shown in Chinese. In English it must be the beginning of the text, and
        // after switching back the whole of it.
        const QString error = _window->find<QLabel>("errorMessageLabel")->text();

        _window->language().setLocale(QLocale(QLocale::English));
        QCOMPARE(_window->find<QLabel>("keyFragmentsHeadingLabel")->text(), QStringLiteral("Key Fragments"));
        QCOMPARE(_window->find<OutlinedTextField>("keyFragmentField3")->labelText(),
                 QStringLiteral("Key Fragment 3"));
        QCOMPARE(_window->find<QPushButton>("restoreKeyButton")->text(), QStringLiteral("Restore Key"));
        QCOMPARE(_window->find<WrappingLabel>("filePathLabel")->text(), QStringLiteral("No file selected"));
        QCOMPARE(_window->find<QLineEdit>("md5Field")->text(), QStringLiteral("abc123"));
        // The shares are still in their fields after the restoration, and the switch must leave
        // them there too.
        QCOMPARE(_window->find<QLineEdit>("keyFragmentField1")->text(), _letter->shares().at(0));
        QCOMPARE(_window->find<QLabel>("errorMessageLabel")->text(),
                 error + QStringLiteral("\nPlease choose the encrypted file first."));

        _window->language().setLocale(QLocale(QLocale::Chinese));
        QCOMPARE(_window->find<QLabel>("errorMessageLabel")->text(), error);
        QCOMPARE(_window->find<QPushButton>("startDecryptionButton")->text(), QStringLiteral("开始解密"));
        QCOMPARE(_window->find<QLineEdit>("keyFragmentField2")->text(), _letter->shares().at(1));
    }

    // The widget's whole rectangle lies inside the cards' visible area.
    bool inView(const char *name) const
    {
        // Measured against the viewport, which is the part of the scroll area that shows the
        // cards, without the scroll bars.
        QWidget *viewport = _window->find<QScrollArea>("cardsScrollArea")->viewport();
        QWidget *widget = _window->find<QWidget>(name);
        // A widget scrolled out at the top gets a negative y here and one scrolled out below ends
        // past the viewport's height; both fail the contains check, as does one that is cut in
        // half.
        const QRect area(widget->mapTo(viewport, QPoint()), widget->size());
        return widget->isVisible() && viewport->rect().contains(area);
    }

    void startDecryptionInViewAfterRestoration_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("zh") << "zh";
        QTest::newRow("en") << "en";
    }

    // At 800 x 600 the restored key's card pushes the next steps down; they are brought into view.
    void startDecryptionInViewAfterRestoration()
    {
        // The window is brought to its size before the restoration, because the scrolling under
        // test is the answer to the restoration at that size.
        QFETCH(QString, code);
        _window->language().setLocale(QLocale(code));
        frame()->resize(800, 600);
        QTRY_COMPARE(frame()->size(), QSize(800, 600));
        restoreThroughFields();
        QVERIFY(shown("restoredKeyCard"));
        // The scrolling follows the click after a layout pass, so it is polled. Once the lowest of
        // the three is in view, the other two must fit into the same view without more scrolling.
        QTRY_VERIFY(inView("startDecryptionButton"));
        QVERIFY(inView("selectFileButton"));
        QVERIFY(inView("md5Field"));
    }

    void md5FieldShowsEveryDigit_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("zh") << "zh";
        QTest::newRow("en") << "en";
    }

    // All 32 digits fit in the field at 800 x 600, so a typed value can be checked against the paper.
    void md5FieldShowsEveryDigit()
    {
        // Works out how many pixels the field has for text and compares them with the width of the
        // 32 digits in the field's own font.
        QFETCH(QString, code);
        _window->language().setLocale(QLocale(code));
        frame()->resize(800, 600);
        QTRY_COMPARE(frame()->size(), QSize(800, 600));
        auto *field = _window->find<QLineEdit>("md5Field");
        QTest::keyClicks(field, md5);
        QCOMPARE(field->text(), md5);
        // Carries out the layouts still waiting, so the field has its final width when it is
        // measured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

        // Where QLineEdit draws its text: the style's contents, less the text margins and the two
        // pixels it keeps at either side.
        QStyleOptionFrame option;
        // The option a QLineEdit fills for its own painting is not open to outside code, so it is
        // built here by hand. The frame width matters, because the style takes it off the
        // contents.
        option.initFrom(field);
        option.lineWidth =
            field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
        const QRect contents = field->style()
                                   ->subElementRect(QStyle::SE_LineEditContents, &option, field)
                                   .marginsRemoved(field->textMargins());
        // Two pixels on the left and two on the right: contents 260 wide leave 256 for the digits.
        const int room = contents.width() - 2 * 2;
        const int needed = field->fontMetrics().horizontalAdvance(md5);
        // The message gives both widths, so a failure tells how many pixels are lacking.
        QVERIFY2(needed <= room, qPrintable(QStringLiteral("%1 > %2").arg(needed).arg(room)));
    }

    void errorBoxClearOfTheNotice_data()
    {
        QTest::addColumn<bool>("restoreFirst");
        QTest::newRow("first attempt fails") << false;
        QTest::newRow("after a restoration") << true;
    }

    // The red notice repeats the error box's text over the bottom of the window; the box moves clear
    // of it and stays readable, and the room made for it goes with the notice.
    void errorBoxClearOfTheNotice()
    {
        // Lets a restoration fail with the red notice showing, waits until box and notice do not
        // overlap, then removes the notice and checks that the page shrinks again.
        QFETCH(bool, restoreFirst);
        frame()->resize(800, 600);
        QTRY_COMPARE(frame()->size(), QSize(800, 600));
        // Two layouts are covered. After a success the restored key's card lies above the box and
        // the second press fails; otherwise one malformed share fails at the first attempt,
        // without that card.
        if (restoreFirst)
            restoreThroughFields();
        else
            _window->typeShare(1, QStringLiteral("1-ab"));
        click("restoreKeyButton");
        const QList<TransientNotice *> notices = frame()->findChildren<TransientNotice *>();
        QCOMPARE(notices.size(), 1);
        // The notice can go away by itself, and the guarded pointer would then be null and not
        // dangling.
        const QPointer<TransientNotice> notice = notices.first();
        QVERIFY(notice->isVisible());
        QVERIFY(shown("errorMessageLabel"));

        auto *box = _window->find<QLabel>("errorMessageLabel");
        // A function and not a stored rectangle, because the box moves while the polling goes on
        // and must be measured afresh at each try. The position is in the window, where the notice
        // lies.
        const auto boxInWindow = [this, box] { return QRect(box->mapTo(frame(), QPoint()), box->size()); };
        QTRY_VERIFY(inView("errorMessageLabel") && !boxInWindow().intersects(notice->geometry()));

        auto *column = _window->find<QWidget>("cardsColumnWidget");
        const int noticeHeight = notice->height();
        // The room is made as bottom margin of the card column: with at least the notice's height
        // added, the last card can be scrolled up clear of it.
        QTRY_VERIFY(column->layout()->contentsMargins().bottom() >= noticeHeight);
        const int withNotice = column->layout()->contentsMargins().bottom();
        // Deleting the notice stands for its normal end and saves the test from waiting for it.
        delete notice;
        // Half the notice's height is enough to tell that the room was given back without fixing
        // the exact margin: with a notice of 48 and a margin of 64, the margin must fall below 40.
        QTRY_VERIFY(column->layout()->contentsMargins().bottom() < withNotice - noticeHeight / 2);
    }

    void everyFieldAndButtonHasAccessibleName_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("zh") << "zh";
        QTest::newRow("en") << "en";
    }

    void everyFieldAndButtonHasAccessibleName()
    {
        // Collects the controls from the widget tree and not from a list of names, so a field or
        // button added later is checked without a change here. Hidden ones are included.
        QFETCH(QString, code);
        _window->language().setLocale(QLocale(code));
        QList<QWidget *> controls;
        for (auto *field : frame()->findChildren<QLineEdit *>())
            controls << field;
        for (auto *control : frame()->findChildren<QAbstractButton *>())
            controls << control;
        // Guards the loop below: with an empty or nearly empty list it would pass without having
        // checked anything.
        QVERIFY(controls.size() >= 8);
        for (QWidget *control : controls) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY(accessible != nullptr);
            // The name is asked for as a screen reader would get it, so it may come from the
            // widget's text or from a name set on it. The failure message gives the object name,
            // since the missing name cannot.
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
        }
        // The one field whose name is compared in full; it matches the heading above the field in
        // both languages.
        QCOMPARE(_window->find<QLineEdit>("md5Field")->accessibleName(),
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

        // The interface is asked for by widget and belongs to Qt, so the test does not delete it.
        QAccessibleInterface *bar =
            QAccessible::queryAccessibleInterface(_window->find<QWidget>("decryptionProgressBar"));
        QVERIFY(bar);
        QCOMPARE(bar->role(), QAccessible::ProgressBar);
        QCOMPARE(bar->text(QAccessible::Name), progress);

        QAccessibleInterface *fileLine =
            QAccessible::queryAccessibleInterface(_window->find<QWidget>("filePathLabel"));
        QVERIFY(fileLine);
        // The line is a widget of the program's own, so the role has to be right for a screen
        // reader to treat it as text.
        QCOMPARE(fileLine->role(), QAccessible::StaticText);
        QCOMPARE(fileLine->text(QAccessible::Name), noFile);
        chooseFile(_letter->encryptedFile());
        // Read through the interface obtained before the file was chosen: the name must follow
        // what the label shows now and not what it showed then.
        QCOMPARE(fileLine->text(QAccessible::Name), QDir::toNativeSeparators(_letter->encryptedFile()));
    }
    // Why a decryption failed, as a line of its own in the box, in the interface's language; the
    // line under the card repeats the message only.
    void causeLineUnderMessage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("fault"); // "folder at output", "wrong key"
        QTest::addColumn<QStringList>("box");

        const QString wrongKeyZh =
            QStringLiteral("此密钥无法打开该文件。请用“工具 → 密钥测试工具”检查密钥分片；文件也可能已损坏。");
        const QString wrongKeyEn =
            QStringLiteral("The key does not open this file. Check the key fragments with "
                           "Tools → Key Test Tool; the file may also be "
                           "damaged.");
        // Gives the catalogue for a language code. It lasts to the end of the statement that uses
        // it, by which time the text has been put into the row's list.
        const auto texts = [](const char *code) {
            return lookupAppLocalizations(QLocale(QString::fromLatin1(code)));
        };
        // A Chinese box has two lines, the message and the cause. An English one has three, with
        // the English of the message between them.
        QTest::newRow("zh, wrong key") << "zh"
                                       << "wrong key" << QStringList{"解密失败", wrongKeyZh};
        QTest::newRow("en, wrong key")
            << "en"
            << "wrong key" << QStringList{"解密失败", "Decryption failed.", wrongKeyEn};
        QTest::newRow("zh, folder at the output's name")
            << "zh"
            << "folder at output"
            << QStringList{"解密失败", texts("zh")->cause(DecryptionFailure::OutputNotAFile)};
        QTest::newRow("en, folder at the output's name")
            << "en"
            << "folder at output"
            << QStringList{"解密失败", "Decryption failed.",
                           texts("en")->cause(DecryptionFailure::OutputNotAFile)};
    }

    void causeLineUnderMessage()
    {
        // Prepares the fault, checks box and line, switches the language, then removes the fault
        // and decrypts again with the same path and key.
        QFETCH(QString, code);
        QFETCH(QString, fault);
        QFETCH(QStringList, box);
        _window->language().setLocale(QLocale(code));
        // The wrong key is imitated by content that the letter's key cannot open. The other fault
        // is a folder standing where the output file should be.
        if (fault == "wrong key")
            QVERIFY(EncryptedFileWriter::writeFile(_letter->encryptedFile(), QByteArray(48, '\x07')));
        else
            QVERIFY(QDir().mkdir(_letter->outputPath()));
        restoreThroughFields();
        chooseFile(_letter->encryptedFile());
        click("startDecryptionButton");
        QTRY_VERIFY(shown("errorMessageLabel"));

        QCOMPARE(_window->find<QLabel>("errorMessageLabel")->text().split(u'\n'), box);
        // Everything but the last line, which is the cause: of three lines in English the first
        // two are expected, of two in Chinese the first.
        QCOMPARE(_window->find<QLabel>("errorLineLabel")->text().split(u'\n'), box.mid(0, box.size() - 1));
        QVERIFY(!shown("showInFolderButton"));
        // Another folder would meet the same fault: no way out there.
        QVERIFY(!shown("decryptIntoAnotherFolderButton"));
        // The first line stays Chinese in English too and is left out. From U+3000 on lie the
        // Chinese characters and their punctuation, while the arrow in the menu path, U+2192, is
        // below that and passes.
        if (code == "en") {
            for (const QString &line : box.mid(1))
                QVERIFY2(
                    std::none_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() >= 0x3000; }),
                    qPrintable(line));
        }

        // The other language's words replace them at once; the cause goes with a success.
        _window->language().setLocale(QLocale(code == "zh" ? QStringLiteral("en") : QStringLiteral("zh")));
        QCOMPARE(_window->find<QLabel>("errorMessageLabel")->text().split(u'\n').constFirst(), "解密失败");
        // The cause is the last line, and it must no longer be the one in the first language.
        QVERIFY(_window->find<QLabel>("errorMessageLabel")->text().split(u'\n').constLast() !=
                box.constLast());
        // Puts the fault right on disk and touches nothing in the window, so the next press shows
        // that the program reads the file and the output path afresh.
        if (fault == "wrong key")
            QVERIFY(EncryptedFileWriter::writeFile(
                _letter->encryptedFile(),
                EncryptedFileWriter::fileContent(SampleLetter::key, QByteArray(16, 'v'),
                                                 SampleLetter::plaintext)));
        else
            QVERIFY(QDir().rmdir(_letter->outputPath()));
        click("startDecryptionButton");
        QTRY_VERIFY(shown("successMessageLabel"));
        QVERIFY(!shown("errorMessageLabel"));
    }

    void decryptIntoAnotherFolder_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<Refusal>("refusal"); // of the encrypted file's own folder
        QTest::addColumn<Chosen>("chosen");

        QTest::newRow("zh, read-only, a writable folder chosen")
            << "zh" << Refusal::ReadOnly << Chosen::WritableFolder;
        QTest::newRow("en, disk full, a writable folder chosen")
            << "en" << Refusal::Full << Chosen::WritableFolder;
        QTest::newRow("en, read-only, cancelled") << "en" << Refusal::ReadOnly << Chosen::Nothing;
        QTest::newRow("zh, read-only, a read-only folder chosen")
            << "zh" << Refusal::ReadOnly << Chosen::ReadOnlyFolder;
        QTest::newRow("en, read-only, the folder chosen gone meanwhile")
            << "en" << Refusal::ReadOnly << Chosen::FolderGone;
    }

    // After a folder that could not take the decrypted file, a button under the cause decrypts into
    // a folder the user chooses, under the same name, once; that folder's own failure is told as
    // any other.
    void decryptIntoAnotherFolder()
    {
        // Makes a source folder that refuses the output, decrypts there to get the button, presses
        // it with one of four answers from the folder dialog, and checks what that answer leads
        // to.
        QFETCH(QString, code);
        QFETCH(Refusal, refusal);
        QFETCH(Chosen, chosen);
        _window->language().setLocale(QLocale(code));
        const std::unique_ptr<AppLocalizations> texts = lookupAppLocalizations(QLocale(code));
        // For the full disk the content must fit into 1 MiB once but not twice. 1048576 / 15000 is
        // about 69.9 and half of that about 35, so the text repeated has to be roughly 35 to 69
        // bytes long.
        const QByteArray plaintext =
            refusal == Refusal::Full ? SampleLetter::plaintext.repeated(15000) : SampleLetter::plaintext;
        const QString source = refusingFolder(
            "source", refusal,
            {{"letter.txt",
              EncryptedFileWriter::fileContent(SampleLetter::key, QByteArray(16, 'v'), plaintext)}});
        // Stays empty when the dialog is to be cancelled, which the check before the skip allows
        // for.
        QString target;
        if (chosen == Chosen::WritableFolder)
            target =
                QDir().mkdir(_places->filePath("elsewhere")) ? _places->filePath("elsewhere") : QString();
        if (chosen == Chosen::ReadOnlyFolder)
            target = refusingFolder("elsewhere", Refusal::ReadOnly);
        // This folder is not made at all; to the program that looks the same as one removed after
        // it was chosen.
        if (chosen == Chosen::FolderGone)
            target = _places->filePath("gone");
        // An empty path means that the folder could not be prepared here. The row is then skipped,
        // since its result would say nothing about the program.
        if (source.isEmpty() || (chosen != Chosen::Nothing && target.isEmpty()))
            QSKIP("needs a folder that refuses new files: Linux, and root for a full disk");
        // Counts how often the folder dialog is asked for, so the test can tell that one press
        // asks once.
        int asked = 0;
        // Answers at once in place of the folder dialog. Not calling useFolder is what a cancelled
        // dialog amounts to. The function refers to variables of this test and must not be called
        // after it has returned.
        content()->fileDialog()->setFolderStandIn(
            [&](const QString &, const FileDialog::UseFolder &useFolder) {
                ++asked;
                if (chosen != Chosen::Nothing)
                    useFolder(target);
            });
        QList<FolderRequest> requests;
        // Records what would be opened and reports success, so no file manager starts and no
        // notice about a failure appears.
        content()->setFolderOpening([&](const FolderRequest &request) {
            requests << request;
            return true;
        });
        const DecryptionFailure sourceCause =
            refusal == Refusal::Full ? DecryptionFailure::DiskFull : DecryptionFailure::NoPermission;
        // The fixed message, its English in English, and the cause.
        const auto boxFor = [&texts](DecryptionFailure cause) {
            // Puts the box's text together from the catalogue. In Chinese the text beside the
            // message is empty and is left out, which gives two lines; in English there are three.
            QStringList lines{QStringLiteral("解密失败")};
            if (!texts->besideDecryptionFailed().isEmpty())
                lines << texts->besideDecryptionFailed();
            return (lines << texts->cause(cause)).join(u'\n');
        };
        const QString sourceBox = boxFor(sourceCause);

        QVERIFY(!shown("decryptIntoAnotherFolderButton"));
        restoreThroughFields();
        chooseFile(source + "/letter.txt");
        click("startDecryptionButton");
        // Waits for both, because the button checked below is meant to be usable, and that is
        // settled only when the decryption has ended.
        QTRY_VERIFY(shown("errorMessageLabel") && !controller()->isDecrypting());
        auto *errorBox = _window->find<QLabel>("errorMessageLabel");
        QCOMPARE(errorBox->text(), sourceBox);
        auto *button = _window->find<QPushButton>("decryptIntoAnotherFolderButton");
        QVERIFY(shown("decryptIntoAnotherFolderButton"));
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), code == "zh" ? QStringLiteral("解密到其他文件夹…")
                                              : QStringLiteral("Decrypt into Another Folder\u2026"));
        QVERIFY(!shown("findWrongShareAfterDecryptionButton"));
        // Under the cause, inside the card, and next after the card's other buttons for Tab.
        QVERIFY(yInColumn("decryptIntoAnotherFolderButton") > yInColumn("errorMessageLabel"));
        QVERIFY(yInColumn("decryptIntoAnotherFolderButton") < yInColumn("errorLineLabel"));
        // The focus chain includes hidden widgets, so the order can be checked although the other
        // button is not on screen.
        QCOMPARE(_window->find<QWidget>("findWrongShareAfterDecryptionButton")->nextInFocusChain(), button);

        click("decryptIntoAnotherFolderButton");
        QCOMPARE(asked, 1);
        // Not to be pressed again while the decryption it started runs.
        QCOMPARE(button->isEnabled(), !controller()->isDecrypting());
        // A cancelled dialog starts nothing and passes at once; in the other cases this waits for
        // the second decryption to end.
        QTRY_VERIFY(!controller()->isDecrypting());
        // Holds for all four answers: nothing may be left beside the encrypted file, not even part
        // of an output from the disk that ran full.
        QVERIFY(!QFileInfo::exists(source + "/letter_decrypted.txt"));

        switch (chosen) {
        case Chosen::WritableFolder: {
            // The name comes from the encrypted file and just the folder is replaced: letter.txt
            // becomes letter_decrypted.txt in the target.
            const QString output = QDir::toNativeSeparators(target + "/letter_decrypted.txt");
            QVERIFY(shown("successMessageLabel"));
            QVERIFY(!shown("errorMessageLabel"));
            QVERIFY(!shown("decryptIntoAnotherFolderButton"));
            QCOMPARE(controller()->outputPath(), output);
            QVERIFY(_window->find<QLabel>("successMessageLabel")->text().contains(output));
            QCOMPARE(readFile(target + "/letter_decrypted.txt"), plaintext);
            click("showInFolderButton");
            // Show in Folder must follow the file to the chosen folder and not go to the one that
            // holds the encrypted file.
            QCOMPARE(requests, QList<FolderRequest>{FolderOpener::requestFor(output)});
#ifndef Q_OS_WIN
            QCOMPARE(requests.constFirst().folder, QUrl::fromLocalFile(target));
#endif
            // For that decryption only: Start Decryption writes beside the file again.
            click("startDecryptionButton");
            QTRY_VERIFY(shown("errorMessageLabel") && !controller()->isDecrypting());
            QCOMPARE(errorBox->text(), sourceBox);
            QVERIFY(shown("decryptIntoAnotherFolderButton"));
            // Listed with hidden entries, so a temporary file left over would be noticed, and so
            // would a second output from the repeated decryption.
            QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{"letter_decrypted.txt"});
            break;
        }
        // Cancelling leaves the screen as it was, with the old cause and a button that can be
        // pressed again.
        case Chosen::Nothing:
            QCOMPARE(errorBox->text(), sourceBox);
            QVERIFY(shown("decryptIntoAnotherFolderButton"));
            QVERIFY(button->isEnabled());
            QVERIFY(!shown("successMessageLabel"));
            // The source folder is the single entry, so cancelling made no folder anywhere in the
            // test's directory.
            QCOMPARE(QDir(_places->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{"source"});
            break;
        case Chosen::ReadOnlyFolder:
            // The cause is now that of the chosen folder. It is again one that another folder
            // could cure, so the button stays.
            QCOMPARE(errorBox->text(), boxFor(DecryptionFailure::NoPermission));
            QVERIFY(shown("decryptIntoAnotherFolderButton"));
            QVERIFY(button->isEnabled());
            // The attempt must leave nothing behind, hidden files included.
            QVERIFY(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
            break;
        case Chosen::FolderGone:
            // A folder that is not there counts as a failed write and not as a missing permission,
            // and for this cause the button is not offered.
            QCOMPARE(errorBox->text(), boxFor(DecryptionFailure::WriteFailed));
            QVERIFY(!shown("decryptIntoAnotherFolderButton"));
            // The program must not make the missing folder by itself.
            QVERIFY(!QFileInfo::exists(target));
            break;
        }
        // One request from the click in the writable case and none otherwise; a decryption alone
        // does not open a folder.
        QCOMPARE(requests.size(), chosen == Chosen::WritableFolder ? 1 : 0);
    }

    // A failed restoration's red notice, too, has the English below the Chinese in English only.
    void redNoticeInTheInterfaceLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("notice");
        const QString message = QStringLiteral("密钥重组失败：密钥分片可能无效或格式错误");
        QTest::newRow("zh") << "zh" << message;
        QTest::newRow("en")
            << "en"
            << message +
                   QStringLiteral("\nKey restoration failed: the key fragments may be invalid or malformed.");
    }

    void redNoticeInTheInterfaceLanguage()
    {
        // Gets the failure from well-formed shares: the first share is typed into field 1 and
        // again into field 3, so three are present but just two are different.
        QFETCH(QString, code);
        QFETCH(QString, notice);
        _window->language().setLocale(QLocale(code));
        _window->typeShare(1, _letter->shares().at(0));
        _window->typeShare(2, _letter->shares().at(1));
        _window->typeShare(3, _letter->shares().at(0));
        click("restoreKeyButton");
        const QList<TransientNotice *> notices = frame()->findChildren<TransientNotice *>();
        // One failed attempt gives one notice, which also makes taking the first element below
        // valid.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.constFirst()->text(), notice);
        QCOMPARE(_window->find<QLabel>("errorMessageLabel")->text(), notice);
    }

    // Beside the fixed message, unchanged in the notice, the box and the line, the reason under the
    // field whose text is no share, in the window's language.
    void reasonUnderTheFieldBesideTheMessage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reason");
        const QString message = QStringLiteral("密钥重组失败：密钥分片可能无效或格式错误");
        QTest::newRow("zh")
            << "zh" << message
            << "密钥分片 2：不是有效的分片：第 1 段中的字母“o”不是数字，应该是 0：请改为输入 0";
        QTest::newRow("en")
            << "en"
            << message +
                   QStringLiteral("\nKey restoration failed: the key fragments may be invalid or malformed.")
            << "Key Fragment 2: not a valid key fragment: the letter \u201Co\u201D in part 1 is not a "
               "digit: it is probably 0, so type 0 in its place";
    }

    void reasonUnderTheFieldBesideTheMessage()
    {
        // One share of the three is unreadable. The fixed message must be the same in notice, box
        // and line, and the particular reason must appear at the one field it concerns.
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, reason);
        _window->language().setLocale(QLocale(code));
        _window->typeShare(1, _letter->shares().at(0));
        // The letter o stands where a digit belongs. It comes after the hyphen, in what the
        // expected reason calls part 1, so the number before the hyphen is not counted as a part.
        _window->typeShare(2, u"4-1o"_qs);
        _window->typeShare(3, _letter->shares().at(2));
        click("restoreKeyButton");

        const QList<TransientNotice *> notices = frame()->findChildren<TransientNotice *>();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.constFirst()->text(), message);
        QCOMPARE(_window->find<QLabel>("errorMessageLabel")->text(), message);
        QCOMPARE(_window->find<QLabel>("errorLineLabel")->text(), message);
        QVERIFY(shown("keyFragmentFault2Label"));
        QCOMPARE(_window->find<QLabel>("keyFragmentFault2Label")->text(), reason);
        // The shares in fields 1 and 3 are good and must not be blamed for the failure.
        QVERIFY(!shown("keyFragmentFault1Label"));
        QVERIFY(!shown("keyFragmentFault3Label"));
        // Polled, because the label gets its place in the next layout pass. At least 8 pixels
        // below the top of field 2 and above the top of field 3 means that it belongs to field 2.
        QTRY_VERIFY(yInColumn("keyFragmentFault2Label") >= yInColumn("keyFragmentField2") + 8);
        QVERIFY(yInColumn("keyFragmentFault2Label") < yInColumn("keyFragmentField3"));
    }

    // What Show in Folder asks of the system, through the screen's seam: nothing is started here.
    void showInFolderThroughSeam_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("opened");
        QTest::newRow("zh") << "zh"
                            << "在文件夹中显示" << true;
        QTest::newRow("en") << "en"
                            << "Show in Folder" << true;
        QTest::newRow("en, refused") << "en"
                                     << "Show in Folder" << false;
    }

    void showInFolderThroughSeam()
    {
        // The seam returns the row's answer, so the refusal of a desktop to open the folder can be
        // tested on any machine.
        QFETCH(QString, code);
        QFETCH(QString, label);
        QFETCH(bool, opened);
        _window->language().setLocale(QLocale(code));
        QList<FolderRequest> requests;
        content()->setFolderOpening([&](const FolderRequest &request) {
            requests << request;
            return opened;
        });
        // There is no output yet, so there is nothing to show and no button.
        QVERIFY(!shown("showInFolderButton"));

        restoreThroughFields();
        chooseFile(_letter->encryptedFile());
        click("startDecryptionButton");
        QTRY_VERIFY(shown("successMessageLabel"));
        auto *button = _window->find<QPushButton>("showInFolderButton");
        QVERIFY(shown("showInFolderButton"));
        QCOMPARE(button->text(), label);
        QVERIFY(yInColumn("showInFolderButton") > yInColumn("successMessageLabel"));
        // Tab reaches it right after the success box.
        QCOMPARE(_window->find<QWidget>("successMessageLabel")->nextInFocusChain(), button);
        // A finished decryption by itself must not open anything; the request comes with the
        // click.
        QVERIFY(requests.isEmpty());

        click("showInFolderButton");
        // The whole request is compared with what FolderOpener builds from the output path;
        // folderRequests checks that building on its own.
        QCOMPARE(requests, QList<FolderRequest>{
                               FolderOpener::requestFor(QDir::toNativeSeparators(_letter->outputPath()))});
#ifdef Q_OS_WIN
        QCOMPARE(requests.constFirst().commandLine,
                 QStringLiteral("/select,\"%1\"").arg(QDir::toNativeSeparators(_letter->outputPath())));
#else
        QCOMPARE(requests.constFirst().folder, QUrl::fromLocalFile(_letter->folder()));
        QVERIFY(requests.constFirst().program.isEmpty());
#endif
        const QList<TransientNotice *> notices = frame()->findChildren<TransientNotice *>();
        // A folder that opened needs no word. A refusal gives one notice, whose text is taken from
        // the catalogue.
        QCOMPARE(notices.size(), opened ? 0 : 1);
        if (!opened)
            QCOMPARE(notices.constFirst()->text(), lookupAppLocalizations(QLocale(code))->folderNotOpened());

        // A decryption that fails takes the button away with the success.
        QVERIFY(EncryptedFileWriter::writeFile(_letter->encryptedFile(), QByteArray(16, 'v')));
        click("startDecryptionButton");
        QTRY_VERIFY(shown("errorMessageLabel"));
        QVERIFY(!shown("showInFolderButton"));
    }

    // Windows Explorer gets the file to select, from the Windows folder itself; elsewhere the folder's
    // address goes to the desktop.
    void folderRequests_data()
    {
        // The desktop goes through the table as a plain int, because its enum is not declared as a
        // meta-type here.
        QTest::addColumn<int>("desktop");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QUrl>("folder");
        // The system is an argument and not taken from the machine, so the Windows rows run
        // everywhere.
        const int windows = int(FolderOpener::Desktop::Windows);
        const int other = int(FolderOpener::Desktop::Other);
        QTest::newRow("Windows, spaces")
            << windows << "C:\\Users\\Li Wei\\My Letters\\letter_decrypted.txt"
            << "C:\\Windows\\explorer.exe"
            << "/select,\"C:\\Users\\Li Wei\\My Letters\\letter_decrypted.txt\"" << QUrl();
        // The slashes are turned round: D:/信 becomes D:\信 in the command line, inside the quotes.
        QTest::newRow("Windows, forward slashes") << windows << "D:/信/letter_decrypted.txt"
                                                  << "C:\\Windows\\explorer.exe"
                                                  << "/select,\"D:\\信\\letter_decrypted.txt\"" << QUrl();
        // Explorer would take a comma outside quotes as the end of the path.
        QTest::newRow("Windows, commas")
            << windows << "C:\\Users\\li\\a,b\\letter,1_decrypted.txt"
            << "C:\\Windows\\explorer.exe"
            << "/select,\"C:\\Users\\li\\a,b\\letter,1_decrypted.txt\"" << QUrl();
        // Away from Windows there is no program and no command line, just the address of the
        // folder that holds the file. The file's own name plays no part.
        QTest::newRow("elsewhere") << other << "/home/li/My Letters/letter_decrypted.txt" << QString()
                                   << QString() << QUrl::fromLocalFile("/home/li/My Letters");
        // A folder called -n and a file called ,select would be misread if they became arguments
        // of a command; as part of an address they are plain names.
        QTest::newRow("elsewhere, a name like an option")
            << other << "/tmp/-n/,select" << QString() << QString() << QUrl::fromLocalFile("/tmp/-n");
        // Latin-1 "café", its byte carried as the program carries a name that is not UTF-8.
        QTest::newRow("elsewhere, a folder not in UTF-8")
            << other << FileNames::fromNative("/home/li/caf\xE9/letter_decrypted.txt") << QString()
            << QString() << QUrl::fromEncoded("file:///home/li/caf%E9", QUrl::StrictMode);
    }

    void folderRequests()
    {
        QFETCH(int, desktop);
        QFETCH(QString, path);
        QFETCH(QString, program);
        QFETCH(QString, commandLine);
        QFETCH(QUrl, folder);
        // The Windows folder is given as well, so the path to explorer.exe is built from it and
        // not from the settings of the machine: C:\Windows becomes C:\Windows\explorer.exe.
        const FolderRequest request =
            FolderOpener::requestFor(path, FolderOpener::Desktop(desktop), QStringLiteral("C:\\Windows"));
        QCOMPARE(request.program, program);
        QCOMPARE(request.commandLine, commandLine);
        QCOMPARE(request.folder, folder);
    }

    // A letter in a folder whose name is not UTF-8 (Latin-1 "café", as an old archive may have
    // made it), chosen as Qt's file dialog hands it over: the file manager is sent to that folder,
    // named by its bytes, and not to one whose name merely looks the same.
    void showInFolderFindsAFolderNotInUtf8()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows names are UTF-16 and reach the program unchanged");
#else
        // Kept as bytes, since 0xE9 alone is not valid UTF-8 and would not survive a trip through
        // QString. For the same reason the folder is made and filled with std::filesystem.
        const QByteArray folder = QFile::encodeName(_letter->folder()) + "/caf\xE9";
        QVERIFY(std::filesystem::create_directory(folder.toStdString()));
        // Runs at the end of the test, also after a failed check, and so before cleanup destroys
        // the letter whose folder holds this one.
        const auto removeFolder =
            qScopeGuard([&folder] { std::filesystem::remove_all(folder.toStdString()); });
        const QByteArray input =
            folder + '/' + QFile::encodeName(QFileInfo(_letter->encryptedFile()).fileName());
        // A copy of the letter's own file, so the same shares open it; the folder's name is the
        // single difference from an ordinary decryption.
        QVERIFY(std::filesystem::copy_file(QFile::encodeName(_letter->encryptedFile()).toStdString(),
                                           input.toStdString()));
        QList<FolderRequest> requests;
        content()->setFolderOpening([&requests](const FolderRequest &request) {
            requests << request;
            return true;
        });

        restoreThroughFields();
        chooseFile(QFile::decodeName(input)); // U+FFFD in place of the byte
        click("startDecryptionButton");
        QTRY_VERIFY(shown("showInFolderButton"));
        click("showInFolderButton");

        QCOMPARE(requests.size(), 1);
        const QUrl address = requests.constFirst().folder;
        // The byte must appear as %E9. A name that had passed through the replacement character
        // U+FFFD would end in %EF%BF%BD.
        QVERIFY2(address.toEncoded().endsWith("/caf%E9"), address.toEncoded().constData());
        // Turns the address back into the bytes a file manager would look for, so it can be
        // compared with the folder made above and not just by its ending.
        const QByteArray named = QByteArray::fromPercentEncoding(address.path(QUrl::FullyEncoded).toLatin1());
        QCOMPARE(named, folder);
        const QByteArray output =
            named + '/' + QFile::encodeName(QFileInfo(_letter->outputPath()).fileName());
        // The decrypted file must really be in the folder that the address names.
        QVERIFY(std::filesystem::is_regular_file(output.toStdString()));
#endif
    }

    // 1 to 31 digits: said at once, and the decryption runs all the same.
    void incompleteMd5Verdict_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("zh") << "zh"
                            << "MD5值不完整：已输入 29 位，应为 32 位。";
        QTest::newRow("en") << "en"
                            << "The MD5 value is incomplete: 29 of 32 digits.";
    }

    void incompleteMd5Verdict()
    {
        QFETCH(QString, code);
        QFETCH(QString, verdict);
        _window->language().setLocale(QLocale(code));
        restoreThroughFields();
        chooseFile(_letter->encryptedFile());
        // 29 digits are three short of a full value, which is the number the expected verdicts
        // give.
        QTest::keyClicks(_window->find<QLineEdit>("md5Field"), md5.left(29));
        // While the user is still typing, an incomplete value is no mistake yet, so the verdict
        // waits for the start of the decryption.
        QVERIFY(!shown("md5VerdictLabel"));
        click("startDecryptionButton");
        // Checked without waiting: the verdict depends on the number of digits alone and needs no
        // result from the decryption.
        QVERIFY(shown("md5VerdictLabel"));
        QCOMPARE(_window->find<QLabel>("md5VerdictLabel")->text(), verdict);
        QTRY_VERIFY(shown("successMessageLabel"));
        // Read again after the success, which must not have cleared or changed the verdict.
        QCOMPARE(_window->find<QLabel>("md5VerdictLabel")->text(), verdict);
        QCOMPARE(readFile(_letter->outputPath()), SampleLetter::plaintext);

        // The last three digits make it 29 + 3 = 32. The verdict has to go with the edit itself,
        // without another decryption.
        QTest::keyClicks(_window->find<QLineEdit>("md5Field"), md5.mid(29));
        QVERIFY(!shown("md5VerdictLabel"));
    }
};

// Supplies main, makes the application object and runs the private slots in the order in which
// they are declared. The class with Q_OBJECT is defined in a source file, so the generated code is
// included after it, where the class is known.
QTEST_MAIN(TestHomeScreen)
#include "test_home_screen.moc"
