/*
 * Drives the key input section by typing, pasting and clicking, and judges it by the field texts,
 * the notices and the controller's state. Before each test or data row, init builds a window with
 * new controllers, and cleanup takes them down. Typed text travels from a field to the controller;
 * a press on the restore button then either rebuilds the key or ends in an error message, shown as
 * a notice in the window, with a reason under a field whose text is no share. A press also empties
 * the controller's shares but not the fields, so pressing again without an edit counts zero
 * shares.
 */
#include "controllers/decrypt_controller.h"
#include "controllers/language_controller.h"
#include "share_generator.h"
#include "widget_lookup.h"
#include "widgets/app_style.h"
#include "widgets/key_input_section.h"
#include "widgets/outlined_text_field.h"
#include "widgets/transient_notice.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Builds the expected message for a press with too few shares. The text stays Chinese even in the
// rows that switch the window to English, so it is compared as it stands. The count is of fields
// with text in them, not of valid shares.
QString fewerThanThree(int count)
{
    return QStringLiteral("密钥重组失败：需要至少3个有效的密钥分片，当前只有 %1 个").arg(count);
}

} // namespace

// The section in a window of its own, with real controllers: what the user does to the fields is
// seen through what the controller makes of it.
class TestKeyInputSection : public QObject
{
    Q_OBJECT

private:
    // The section is handed plain pointers to both controllers, so they have to outlive the window
    // that holds it. Members are destroyed in reverse order of declaration, which keeps that true
    // even if cleanup did not run.
    std::unique_ptr<LanguageController> _language;
    std::unique_ptr<DecryptController> _controller;
    std::unique_ptr<QWidget> _window;
    // Owned by the window as its child; the pointer dangles from cleanup until the next init sets
    // it again.
    KeyInputSection *_section = nullptr;
    // The three shares typed by the tests, filled once and then only read. Share at index 0
    // belongs in field 1, and so on.
    QStringList _shares;

    // Finds a field by its object name. Numbers run from 1 to 3, as in the labels, so the matching
    // share or list entry is at number - 1.
    OutlinedTextField *field(int number) const
    {
        return findWidget<OutlinedTextField>(_section, QStringLiteral("keyFragmentField%1").arg(number));
    }
    QPushButton *restoreButton() const { return findWidget<QPushButton>(_section, "restoreKeyButton"); }
    void pressRestore() const { QTest::mouseClick(restoreButton(), Qt::LeftButton); }

    // Collects the notices visible now, wherever they sit below the window. The order is that of
    // the children, which everyPressShowsItsOwnNotice relies on to tell earlier notices from later
    // ones.
    QStringList noticeTexts() const
    {
        QStringList texts;
        for (auto *notice : _window->findChildren<TransientNotice *>())
            if (notice->isVisible())
                texts << notice->text();
        return texts;
    }

    // Types at the cursor and clears nothing first, so the fields must be empty for the result to
    // be exactly the shares. Key clicks count as user edits; setText would not emit textEdited.
    void typeAllShares() const
    {
        for (int i = 0; i < 3; ++i)
            QTest::keyClicks(field(i + 1), _shares.at(i));
    }

    // Finds the label that carries the reason for one field, numbered from 1 like the fields.
    QLabel *faultLabel(int number) const
    {
        return findWidget<QLabel>(_section, QStringLiteral("keyFragmentFault%1Label").arg(number));
    }

    // What shows under each field: its reason, or nothing when the label is hidden.
    QStringList faultLines() const
    {
        QStringList lines;
        for (int n = 1; n <= 3; ++n)
            lines << (faultLabel(n)->isVisible() ? faultLabel(n)->text() : QString());
        return lines;
    }

    // "S1" to "S3" are the shares; anything else is typed as it stands, a character beyond ASCII
    // committed whole, as an input method gives it.
    void typeInto(int number, const QString &token) const
    {
        // "S2" becomes _shares.at(1). The digit must be 1 to 3, because it is used as an index
        // without a check.
        const QString text =
            token.size() == 2 && token.startsWith(u'S') ? _shares.at(token.at(1).digitValue() - 1) : token;
        for (QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(field(number), QString(c));
            } else {
                QInputMethodEvent event;
                event.setCommitString(QString(c));
                QApplication::sendEvent(field(number), &event);
            }
        }
    }

private slots:
    void initTestCase()
    {
        // Any three of five shares rebuild the key; the test uses the 2nd, 4th and 5th.
        const QStringList all = ShareGenerator::sharesOfKey(QByteArray(32, '\x5a'), 3, 5);
        _shares = {all.at(1), all.at(3), all.at(4)};
    }

    // Runs before every test function and every data row, so no error message, restored key or
    // notice carries over from one to the next.
    void init()
    {
        _language = std::make_unique<LanguageController>();
        _controller = std::make_unique<DecryptController>();
        _window = std::make_unique<QWidget>();
        _window->resize(800, 600);
        auto *layout = new QVBoxLayout(_window.get());
        _section = new KeyInputSection(_controller.get(), _language.get(), _window.get());
        layout->addWidget(_section);
        // The stretch takes the spare height, so the section stays at the top and its rows are not
        // pulled apart.
        layout->addStretch();
        _window->show();
        // Children of a window that is not shown report isVisible() as false, which would leave
        // noticeTexts and faultLines blank whatever the section did.
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    // The window goes first, since the section inside it was given pointers to the two
    // controllers.
    void cleanup()
    {
        _window.reset();
        _controller.reset();
        _language.reset();
    }

    void textsFollowLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("button");

        QTest::newRow("zh") << "zh"
                            << "密钥分片"
                            << "密钥分片 %1"
                            << "重组密钥";
        QTest::newRow("en") << "en"
                            << "Key Fragments"
                            << "Key Fragment %1"
                            << "Restore Key";
    }

    // Changes the locale after the section is built, so the texts have to be replaced in place.
    // The accessible names must change along with the visible ones.
    void textsFollowLanguage()
    {
        QFETCH(QString, code);
        QFETCH(QString, heading);
        QFETCH(QString, label);
        QFETCH(QString, button);

        _language->setLocale(QLocale(code));
        auto *title = findWidget<QLabel>(_section, "keyFragmentsHeadingLabel");
        QCOMPARE(title->text(), heading);
        QCOMPARE(title->font().pointSize(), 16);
        QVERIFY(title->font().bold());
        QCOMPARE(_section->findChildren<OutlinedTextField *>().size(), 3);
        for (int n = 1; n <= 3; ++n) {
            QCOMPARE(field(n)->labelText(), label.arg(n));
            QCOMPARE(field(n)->accessibleName(), label.arg(n));
        }
        QCOMPARE(restoreButton()->text(), button);
        QCOMPARE(restoreButton()->accessibleName(), button);
        // The button stays enabled with all fields empty; a press then reports the missing shares
        // instead.
        QVERIFY(restoreButton()->isEnabled());
    }

    // Only the section's own failure, and only through the controller: the count in the
    // fewer-than-three message tells which fields reached it, and at which index.
    void editsReachControllerByIndex_data()
    {
        QTest::addColumn<QStringList>("edits"); // "<field>:<text>" typed, "<field>:" cleared
        QTest::addColumn<QString>("notice");

        QTest::newRow("first two fields") << QStringList{"1:1-ab", "2:2-cd"} << fewerThanThree(2);
        QTest::newRow("second field only") << QStringList{"2:2-cd"} << fewerThanThree(1);
        QTest::newRow("first and third") << QStringList{"1:1-ab", "3:3-ef"} << fewerThanThree(2);
        // Equal texts count separately: three fields hold "1-ab", so the count is 3 and the
        // failure comes from rebuilding. Merging duplicates would give a count of 1 and the other
        // message.
        QTest::newRow("same text, three fields")
            << QStringList{"1:1-ab", "2:1-ab", "3:1-ab"}
            << QStringLiteral("密钥重组失败：密钥分片可能无效或格式错误");
        // Clearing a field has to reach the controller too: two texts were typed, one was taken
        // away, and the count falls from 2 to 1.
        QTest::newRow("second cleared again") << QStringList{"1:1-ab", "2:2-cd", "2:"} << fewerThanThree(1);
        // Text is not trimmed before it is counted. Three fields of spaces pass the count of three
        // and fail only when the shares are read.
        QTest::newRow("white space counts as text")
            << QStringList{"1: ", "2: ", "3:  "}
            << QStringLiteral("密钥重组失败：密钥分片可能无效或格式错误");
        QTest::newRow("nothing typed") << QStringList{} << fewerThanThree(0);
    }

    // Plays the edits in order, presses once, and expects the same message from the notice and
    // from the controller.
    void editsReachControllerByIndex()
    {
        QFETCH(QStringList, edits);
        QFETCH(QString, notice);

        for (const QString &edit : edits) {
            // Splits at the first colon only: "2:2-cd" gives field 2 and the text "2-cd", while
            // "2:" gives an empty text, which means clearing the field.
            OutlinedTextField *target = field(edit.section(':', 0, 0).toInt());
            const QString text = edit.section(':', 1);
            if (text.isEmpty()) {
                target->setFocus();
                // Backspace deletes to the left, so the cursor must be at the end; from the start
                // of the text the loop below would never finish. Single key presses also make the
                // clearing a user edit, which clear() is not.
                target->end(false);
                while (!target->text().isEmpty())
                    QTest::keyClick(target, Qt::Key_Backspace);
            } else {
                QTest::keyClicks(target, text);
            }
        }
        pressRestore();
        QCOMPARE(noticeTexts(), QStringList{notice});
        QCOMPARE(_controller->errorMessage(), notice);
    }

    // After a failed restoration, under each field whose text is no share, why, in the window's
    // language; the notice keeps the fixed message as it was.
    void reasonUnderTheField_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("reasons");

        const QString invalid = QStringLiteral("密钥重组失败：密钥分片可能无效或格式错误");
        QTest::newRow("zh full-width dash")
            << "zh" << QStringList{"S1", u"1\uFF0Dab"_qs, "S3"} << invalid
            << QStringList{
                   "",
                   u"密钥分片 2：不是有效的分片：含有全角字符“\uFF0D”：请将输入法切换为半角后重新输入该分片"_qs,
                   ""};
        QTest::newRow("en full-width dash")
            << "en" << QStringList{"S1", u"1\uFF0Dab"_qs, "S3"} << invalid
            << QStringList{"",
                           u"Key Fragment 2: not a valid key fragment: contains the full-width character "
                           u"\u201C\uFF0D\u201D: "
                           u"switch the input method to half-width and type the key fragment again"_qs,
                           ""};
        // The count is 2 although "4-1o" is no valid share, because only the empty field is left
        // out. That empty field gets no reason either.
        QTest::newRow("en letter for a digit, one field empty")
            << "en" << QStringList{"S1", "", "4-1o"} << fewerThanThree(2)
            << QStringList{
                   "", "",
                   "Key Fragment 3: not a valid key fragment: the letter \u201Co\u201D in part 1 is not a "
                   "digit: it is "
                   "probably 0, so type 0 in its place"};
        // Three different faults at once show that each field gets its own reason. In "4-ab|" the
        // closing bar opens a second part with nothing in it.
        QTest::newRow("zh none of three")
            << "zh" << QStringList{"1:ab", "4-1g", "4-ab|"} << invalid
            << QStringList{"密钥分片 1：不是有效的分片：第 1 段的序号和数值之间缺少“-”：请按纸上的分片补上",
                           "密钥分片 2：不是有效的分片：第 1 "
                           "段中的“g”不是十六进制数字（0-9、a-f）：请对照纸上的分片重新输入",
                           "密钥分片 3：不是有效的分片：第 2 段为空：请删除多余的“|”"};
        // Each text reads as a share by itself, so there is no field to blame, yet two different
        // shares are not enough to rebuild the key.
        QTest::newRow("zh shares that read, one twice")
            << "zh" << QStringList{"S1", "S2", "S1"} << invalid << QStringList{"", "", ""};
    }

    void reasonUnderTheField()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, typed);
        QFETCH(QString, message);
        QFETCH(QStringList, reasons);

        _language->setLocale(QLocale(code));
        for (int n = 1; n <= 3; ++n)
            typeInto(n, typed.at(n - 1));
        // Typing a faulty text shows nothing yet; reasons appear only after a press.
        QCOMPARE(faultLines(), (QStringList{"", "", ""}));
        pressRestore();
        QCOMPARE(_controller->errorMessage(), message);
        QCOMPARE(noticeTexts().size(), 1);
        // Only the beginning is compared, so the notice may carry more text after the fixed
        // message.
        QVERIFY(noticeTexts().first().startsWith(message));
        QCOMPARE(faultLines(), reasons);
        for (int n = 1; n <= 3; ++n) {
            // The reason is also the field's accessible description, and that has to be empty
            // where no label shows. The position check below is retried because a label that has
            // just appeared is placed only once the event loop has run the layout.
            QCOMPARE(field(n)->accessibleDescription(), reasons.at(n - 1));
            if (reasons.at(n - 1).isEmpty())
                continue;
            // Under its own field, above the next one, and in red.
            QTRY_VERIFY(faultLabel(n)->geometry().top() >= field(n)->geometry().bottom());
            // The widget below field 3 is the button. The cast gives both branches a common type.
            // Geometry is relative to the parent, so the comparisons hold only while labels,
            // fields and button share one.
            QWidget *next = n < 3 ? static_cast<QWidget *>(field(n + 1)) : restoreButton();
            QVERIFY(faultLabel(n)->geometry().bottom() <= next->geometry().top());
            QCOMPARE(faultLabel(n)->palette().color(QPalette::WindowText), AppStyle::errorText);
        }
    }

    // A reason stays with the text it was found in: through a change of language, reworded, and
    // another press; an edit of its field takes it away, and a key restored leaves none.
    void reasonGoesWithAnEdit()
    {
        typeInto(1, "S1");
        typeInto(2, "4-1o");
        typeInto(3, "4-1g");
        pressRestore();
        // No locale has been set here, so this also expects a new LanguageController to start in
        // Chinese.
        QVERIFY(faultLines().at(1).startsWith(u"密钥分片 2："_qs));
        QVERIFY(faultLines().at(2).startsWith(u"密钥分片 3："_qs));

        _language->setLocale(QLocale(QStringLiteral("en")));
        QVERIFY(faultLines().at(1).startsWith(u"Key Fragment 2: not a valid key fragment: the letter"_qs));
        pressRestore();
        // The first press emptied the shares, so the second counts 0 and has no text to look into.
        // The reasons must survive that, as the fields still hold the faulty texts.
        QCOMPARE(_controller->errorMessage(), fewerThanThree(0));
        QVERIFY(!faultLines().at(1).isEmpty());

        QTest::keyClick(field(2), Qt::Key_Backspace);
        // Field 2 now holds "4-1" and loses its reason, while field 3 keeps its own. The third
        // entry is compared with itself, so the check after it makes sure that it is not empty.
        QCOMPARE(faultLines(), (QStringList{"", "", faultLines().at(2)}));
        QVERIFY(!faultLines().at(2).isEmpty());
        QVERIFY(field(2)->accessibleDescription().isEmpty());

        // Empties the fields by key presses, so that the shares typed next are not appended to the
        // old text.
        for (int n = 1; n <= 3; ++n) {
            field(n)->selectAll();
            QTest::keyClick(field(n), Qt::Key_Delete);
        }
        typeAllShares();
        pressRestore();
        QVERIFY(_controller->restoredKey().has_value());
        QCOMPARE(faultLines(), (QStringList{"", "", ""}));
    }

    void successShowsNoNotice()
    {
        typeAllShares();
        pressRestore();
        QVERIFY(_controller->restoredKey().has_value());
        QVERIFY(!_controller->errorMessage().has_value());
        QVERIFY(noticeTexts().isEmpty());
    }

    // A restoration empties the controller's shares, not the fields.
    void pressAgainWithoutEditingFails_data()
    {
        QTest::addColumn<bool>("firstSucceeds");
        QTest::newRow("after a success") << true;
        QTest::newRow("after a failure") << false;
    }

    // The second press must fail with a count of 0 whichever way the first one ended, and the
    // fields must keep their text.
    void pressAgainWithoutEditingFails()
    {
        QFETCH(bool, firstSucceeds);
        typeAllShares();
        if (!firstSucceeds)
            QTest::keyClicks(field(3), QStringLiteral("x"));
        pressRestore();
        QCOMPARE(_controller->restoredKey().has_value(), firstSucceeds);

        pressRestore();
        // Looks for the message among the notices, because after a failed first press its own
        // notice may still be showing.
        QVERIFY(noticeTexts().contains(fewerThanThree(0)));
        QCOMPARE(field(1)->text(), _shares.at(0));
        QCOMPARE(field(2)->text(), _shares.at(1));
        QCOMPARE(field(3)->text(), firstSucceeds ? _shares.at(2) : _shares.at(2) + "x");
        // A failure keeps the key an earlier success restored.
        QCOMPARE(_controller->restoredKey().has_value(), firstSucceeds);
    }

    // Notices add up instead of replacing one another: 1, 2, then 3 are visible. Each must
    // therefore stay up until the last press has been checked.
    void everyPressShowsItsOwnNotice()
    {
        QTest::keyClicks(field(1), QStringLiteral("1-ab"));
        for (int press = 1; press <= 3; ++press) {
            pressRestore();
            QCOMPARE(noticeTexts().size(), press);
        }
        // The first counted the one field; the later ones found the shares emptied.
        QCOMPARE(noticeTexts(), (QStringList{fewerThanThree(1), fewerThanThree(0), fewerThanThree(0)}));
    }

    // A press with empty fields is enough to raise a notice. Its parent is the window, not the
    // section, so its geometry is in window coordinates: at a height of 600 its bottom must lie
    // below 560.
    void noticeFloatsAtBottomOfWindow()
    {
        pressRestore();
        const auto notices = _window->findChildren<TransientNotice *>();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first()->parentWidget(), _window.get());
        QVERIFY(notices.first()->geometry().bottom() > _window->height() - 40);
    }

    void languageSwitchKeepsFields()
    {
        typeAllShares();
        // The repeated "zh" covers setting a locale that is already in force.
        for (const char *code : {"en", "zh", "zh"}) {
            _language->setLocale(QLocale(QString::fromLatin1(code)));
            for (int n = 1; n <= 3; ++n)
                QCOMPARE(field(n)->text(), _shares.at(n - 1));
        }
        QCOMPARE(field(2)->labelText(), QStringLiteral("密钥分片 2"));
        // The controller still holds what was typed: switching sent nothing.
        pressRestore();
        QVERIFY(_controller->restoredKey().has_value());
    }

    void pastedShareLosesLineFeeds()
    {
        // Puts the share on the clipboard with a line feed at its end. The field must drop it, and
        // the controller must get the cleaned text, or the key could not be restored.
        QGuiApplication::clipboard()->setText(_shares.at(0) + "\n");
        field(1)->setFocus();
        QTest::keySequence(field(1), QKeySequence::Paste);
        QCOMPARE(field(1)->text(), _shares.at(0));
        QTest::keyClicks(field(2), _shares.at(1));
        QTest::keyClicks(field(3), _shares.at(2));
        pressRestore();
        QVERIFY(_controller->restoredKey().has_value());
    }

    // The section itself turns the masking on; the test only types. displayText() is what the
    // field shows, while text() still returns the share.
    void maskedWithBullets()
    {
        QTest::keyClicks(field(1), _shares.at(0));
        QCOMPARE(field(1)->displayText(), QString(_shares.at(0).size(), QChar(0x2022)));
        QVERIFY(!field(1)->displayText().contains(_shares.at(0).left(3)));
    }
};

// Supplies a main() with a QApplication, which widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestKeyInputSection)
#include "test_key_input_section.moc"
