#include "controllers/decrypt_controller.h"
#include "controllers/language_controller.h"
#include "share_generator.h"
#include "widget_lookup.h"
#include "widgets/key_input_section.h"
#include "widgets/outlined_text_field.h"
#include "widgets/transient_notice.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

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
    std::unique_ptr<LanguageController> _language;
    std::unique_ptr<DecryptController> _controller;
    std::unique_ptr<QWidget> _window;
    KeyInputSection *_section = nullptr;
    QStringList _shares;

    OutlinedTextField *field(int number) const
    {
        return findWidget<OutlinedTextField>(_section, QStringLiteral("keyFragmentField%1").arg(number));
    }
    QPushButton *restoreButton() const { return findWidget<QPushButton>(_section, "restoreKeyButton"); }
    void pressRestore() const { QTest::mouseClick(restoreButton(), Qt::LeftButton); }

    QStringList noticeTexts() const
    {
        QStringList texts;
        for (auto *notice : _window->findChildren<TransientNotice *>())
            if (notice->isVisible())
                texts << notice->text();
        return texts;
    }

    void typeAllShares() const
    {
        for (int i = 0; i < 3; ++i)
            QTest::keyClicks(field(i + 1), _shares.at(i));
    }

private slots:
    void initTestCase()
    {
        // Any three of five shares rebuild the key; the test uses the 2nd, 4th and 5th.
        const QStringList all = ShareGenerator::sharesOfKey(QByteArray(32, '\x5a'), 3, 5);
        _shares = {all.at(1), all.at(3), all.at(4)};
    }

    void init()
    {
        _language = std::make_unique<LanguageController>();
        _controller = std::make_unique<DecryptController>();
        _window = std::make_unique<QWidget>();
        _window->resize(800, 600);
        auto *layout = new QVBoxLayout(_window.get());
        _section = new KeyInputSection(_controller.get(), _language.get(), _window.get());
        layout->addWidget(_section);
        layout->addStretch();
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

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
        QTest::newRow("same text, three fields")
            << QStringList{"1:1-ab", "2:1-ab", "3:1-ab"}
            << QStringLiteral("密钥重组失败：密钥分片可能无效或格式错误");
        QTest::newRow("second cleared again") << QStringList{"1:1-ab", "2:2-cd", "2:"} << fewerThanThree(1);
        QTest::newRow("white space counts as text")
            << QStringList{"1: ", "2: ", "3:  "}
            << QStringLiteral("密钥重组失败：密钥分片可能无效或格式错误");
        QTest::newRow("nothing typed") << QStringList{} << fewerThanThree(0);
    }

    void editsReachControllerByIndex()
    {
        QFETCH(QStringList, edits);
        QFETCH(QString, notice);

        for (const QString &edit : edits) {
            OutlinedTextField *target = field(edit.section(':', 0, 0).toInt());
            const QString text = edit.section(':', 1);
            if (text.isEmpty()) {
                target->setFocus();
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

    void pressAgainWithoutEditingFails()
    {
        QFETCH(bool, firstSucceeds);
        typeAllShares();
        if (!firstSucceeds)
            QTest::keyClicks(field(3), QStringLiteral("x"));
        pressRestore();
        QCOMPARE(_controller->restoredKey().has_value(), firstSucceeds);

        pressRestore();
        QVERIFY(noticeTexts().contains(fewerThanThree(0)));
        QCOMPARE(field(1)->text(), _shares.at(0));
        QCOMPARE(field(2)->text(), _shares.at(1));
        QCOMPARE(field(3)->text(), firstSucceeds ? _shares.at(2) : _shares.at(2) + "x");
        // A failure keeps the key an earlier success restored.
        QCOMPARE(_controller->restoredKey().has_value(), firstSucceeds);
    }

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
        QGuiApplication::clipboard()->setText(_shares.at(0) + "\n");
        field(1)->setFocus();
        QTest::keySequence(field(1), QKeySequence::Paste);
        QCOMPARE(field(1)->text(), _shares.at(0));
        QTest::keyClicks(field(2), _shares.at(1));
        QTest::keyClicks(field(3), _shares.at(2));
        pressRestore();
        QVERIFY(_controller->restoredKey().has_value());
    }

    void maskedWithBullets()
    {
        QTest::keyClicks(field(1), _shares.at(0));
        QCOMPARE(field(1)->displayText(), QString(_shares.at(0).size(), QChar(0x2022)));
        QVERIFY(!field(1)->displayText().contains(_shares.at(0).left(3)));
    }
};

QTEST_MAIN(TestKeyInputSection)
#include "test_key_input_section.moc"
