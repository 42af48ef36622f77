#include "controllers/decrypt_controller.h"
#include "controllers/language_controller.h"
#include "encrypted_file_writer.h"
#include "l10n/app_localizations.h"
#include "program_window.h"
#include "share_generator.h"
#include "test_random.h"
#include "widget_lookup.h"
#include "widgets/key_test_dialog.h"
#include "widgets/outlined_text_field.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

const QByteArray key =
    QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");

} // namespace

// The Key Test Tool as the user reaches it: from the Tools menu of the real window, starting from
// the main window's share fields, and handing three shares back to them.
class TestKeyTestTool : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ProgramWindow> _window;
    QStringList _shares;      // five of one key, threshold three
    QStringList _otherShares; // of another key

    OutlinedTextField *mainField(int i) const
    {
        return _window->find<OutlinedTextField>(QStringLiteral("keyFragmentField%1").arg(i + 1));
    }
    OutlinedTextField *toolField(KeyTestDialog *tool, int i) const
    {
        return findWidget<OutlinedTextField>(tool, QStringLiteral("keyTestField%1").arg(i + 1));
    }

    // "s1" to "s5" are the shares, "typo2" the second with a slip, "other3" the other key's third.
    QString share(const QString &token) const
    {
        if (token.startsWith(u"typo"))
            return ShareGenerator::withSlip(_shares.at(token.mid(4).toInt() - 1), 3);
        if (token.startsWith(u"other"))
            return _otherShares.at(token.mid(5).toInt() - 1);
        if (token.startsWith(u's'))
            return _shares.at(token.mid(1).toInt() - 1);
        return token;
    }

    // Key by key; a character beyond ASCII comes, as from an input method, committed whole.
    static void type(QWidget *field, const QString &text)
    {
        for (QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(field, QString(c));
            } else {
                QInputMethodEvent event;
                event.setCommitString(QString(c));
                QApplication::sendEvent(field, &event);
            }
        }
    }

    void typeIntoMainFields(const QStringList &tokens) const
    {
        for (int i = 0; i < 3; ++i)
            type(mainField(i), share(tokens.value(i)));
    }

    KeyTestDialog *openTool() const
    {
        const QString label = lookupAppLocalizations(_window->language().locale())->keyTestTool();
        if (!_window->chooseMenuItem("toolsMenuButton", label))
            return nullptr;
        KeyTestDialog *tool = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (tool = _window->frame().findChild<KeyTestDialog *>()) && tool->isVisible(); }))
            return nullptr;
        // A new dialog is the active window on a desktop; the offscreen platform leaves that to us.
        tool->activateWindow();
        if (!QTest::qWaitForWindowActive(tool))
            return nullptr;
        return tool;
    }

    static QLabel *groupedShare(KeyTestDialog *tool, int i)
    {
        return findWidget<QLabel>(tool, QStringLiteral("groupedShare%1Label").arg(i + 1));
    }

    QStringList resultRows(KeyTestDialog *tool) const
    {
        QStringList rows;
        for (QLabel *row : tool->findChildren<QLabel *>("shareResultLabel"))
            rows << row->text();
        return rows;
    }

private slots:
    void initTestCase()
    {
        ProgramWindow::prepareApplication();
        _shares = ShareGenerator::sharesOfKey(key, 3, 5);
        _otherShares = ShareGenerator::sharesOfKey(QByteArray(32, 'k'), 3, 5);
    }

    void init()
    {
        _window = std::make_unique<ProgramWindow>();
        QVERIFY(_window->show());
    }

    void cleanup() { _window.reset(); }

    void check_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("mainFields");
        QTest::addColumn<QStringList>("moreFields"); // typed into the tool's fields 4 and 5
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("keyFound");

        QTest::newRow("en one slip")
            << "en" << QStringList{"s1", "typo2", "s3"} << QStringList{"s4", "s5"}
            << QStringList{"Key Fragment 1 (No. 1): fits",
                           "Key Fragment 2 (No. 2): does not fit with the other key fragments",
                           "Key Fragment 3 (No. 3): fits", "Key Fragment 4 (No. 4): fits",
                           "Key Fragment 5 (No. 5): fits"}
            << "4 key fragments fit together and rebuild a valid AES-256 key. The others are "
               "wrong or belong to another secret.\nNext step: ask the friend who holds No. 2 to read it out "
               "again, or leave it out. (\u201CNo.\u201D is the number before the \u201C-\u201D on the "
               "paper.)"
            << true;
        QTest::newRow("zh one slip")
            << "zh" << QStringList{"s1", "typo2", "s3"} << QStringList{"s4", "s5"}
            << QStringList{"密钥分片 1（编号 1）：相符", "密钥分片 2（编号 2）：与其他分片不符",
                           "密钥分片 3（编号 3）：相符", "密钥分片 4（编号 4）：相符",
                           "密钥分片 5（编号 5）：相符"}
            << "有 4 个分片相符，可重组出有效的 AES-256 "
               "密钥。其余分片有误或属于其他秘密。\n下一步：请持有编号 2 的好友重新读一遍该分片，或不使用它。"
               "（编号即纸上“-”前面的数字）"
            << true;
        QTest::newRow("en exactly three")
            << "en" << QStringList{"s5", "s2", "s4"} << QStringList{}
            << QStringList{"Key Fragment 1 (No. 5): fits", "Key Fragment 2 (No. 2): fits",
                           "Key Fragment 3 (No. 4): fits"}
            << "All key fragments fit together. They rebuild a valid AES-256 key. No key fragment "
               "is left over to cross-check them.\nNext step: press Use These Key Fragments to put three of "
               "them "
               "into the main window."
            << true;
        QTest::newRow("zh all fit") << "zh" << QStringList{"s1", "s2", "s3"} << QStringList{"s4", "s1"}
                                    << QStringList{"密钥分片 1（编号 1）：相符", "密钥分片 2（编号 2）：相符",
                                                   "密钥分片 3（编号 3）：相符", "密钥分片 4（编号 4）：相符",
                                                   "密钥分片 5（编号 1）：与密钥分片 1 相同"}
                                    << "所有分片相符，可重组出有效的 AES-256 "
                                       "密钥。\n下一步：点击“使用这些分片”，将其中三个填入主窗口。"
                                    << true;
        QTest::newRow("en no key")
            << "en" << QStringList{"s1", "s2", "other3"} << QStringList{}
            << QStringList{"Key Fragment 1 (No. 1): cannot be checked",
                           "Key Fragment 2 (No. 2): cannot be checked",
                           "Key Fragment 3 (No. 3): cannot be checked"}
            << "No combination of these key fragments rebuilds a valid key. Check them for typing "
               "mistakes, or add another friend's key fragment. A friend may also have handed over a key "
               "fragment of a "
               "different deposit (another secret)."
            << false;
        QTest::newRow("zh too few")
            << "zh" << QStringList{"s1"} << QStringList{"1:abc"}
            << QStringList{"密钥分片 1（编号 1）：无法判断",
                           "密钥分片 4：不是有效的分片：第 1 段的序号和数值之间缺少“-”：请按纸上的分片补上"}
            << "请至少输入3个分片。\n下一步：请持有密钥分片 4 中输入的分片的好友重新读一遍该分片，"
               "或添加其他好友的分片。"
            << false;
    }

    void check()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, mainFields);
        QFETCH(QStringList, moreFields);
        QFETCH(QStringList, rows);
        QFETCH(QString, summary);
        QFETCH(bool, keyFound);

        _window->language().setLocale(QLocale(code));
        typeIntoMainFields(mainFields);
        QPointer<KeyTestDialog> tool = openTool();
        QVERIFY(tool);

        // Five fields, the first three holding what the main window's fields hold, all masked.
        QCOMPARE(tool->findChildren<OutlinedTextField *>().size(), KeyTestDialog::initialFieldCount);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(toolField(tool, i)->text(), mainField(i)->text());
            QCOMPARE(toolField(tool, i)->displayText(), QString(mainField(i)->text().size(), QChar(0x2022)));
        }
        for (int i = 0; i < moreFields.size(); ++i)
            QTest::keyClicks(toolField(tool, 3 + i), share(moreFields.at(i)));

        auto *results = findWidget<QWidget>(tool, QStringLiteral("shareCheckResultsWidget"));
        QVERIFY(!results->isVisible());
        QTest::mouseClick(findWidget<QPushButton>(tool, QStringLiteral("checkSharesButton")), Qt::LeftButton);
        QTRY_VERIFY(results->isVisible());

        QCOMPARE(resultRows(tool), rows);
        QCOMPARE(findWidget<QLabel>(tool, QStringLiteral("shareCheckSummaryLabel"))->text(), summary);
        auto *fingerprint = tool->findChild<QLabel *>("keyFingerprintLabel");
        QCOMPARE(fingerprint && fingerprint->isVisible(), keyFound);
        if (keyFound) {
            const QString expected = ShareGenerator::fingerprintOf(key);
            QCOMPARE(fingerprint->text(),
                     code == u"en" ? u"Key fingerprint: "_qs + expected : u"密钥指纹："_qs + expected);
        }
        // Nothing of a key is shown but its fingerprint, and the main window is as it was.
        for (QLabel *label : tool->findChildren<QLabel *>())
            QVERIFY(!label->text().contains(QString::fromLatin1(key.toBase64())));
        QVERIFY(!controller()->restoredKey());
        auto *use = findWidget<QPushButton>(tool, QStringLiteral("useSharesButton"));
        QCOMPARE(use->isEnabled(), keyFound);
        // Once it can be used, Use These Key Fragments is the way on and looks it.
        QCOMPARE(use->property("primary").toBool(), keyFound);
        // What the fingerprint is for, under it.
        auto *note = tool->findChild<QLabel *>("keyFingerprintNoteLabel");
        QCOMPARE(note && note->isVisible(), keyFound);
        if (keyFound)
            QCOMPARE(note->text(), lookupAppLocalizations(QLocale(code))->keyFingerprintNote());
    }

    // The dialog's own buttons stand as far apart as the controls above them, not nearly touching.
    void buttonsAreSpacedAsTheControlsAbove()
    {
        KeyTestDialog *tool = openTool();
        QVERIFY(tool);
        auto *use = findWidget<QPushButton>(tool, QStringLiteral("useSharesButton"));
        auto *close = findWidget<QPushButton>(tool, QStringLiteral("closeKeyTestButton"));
        const int gap = close->mapTo(tool, QPoint()).x() - use->mapTo(tool, QPoint(use->width(), 0)).x();
        const int above =
            findWidget<QScrollArea>(tool, QStringLiteral("keyTestScrollArea"))->widget()->layout()->spacing();
        QVERIFY(above > 0);
        QCOMPARE(gap, above);
    }

    // The one-click end of the usual case: five shares, one with a slip.
    void useTheseSharesRestoresTheKey()
    {
        typeIntoMainFields({"typo1", "s2", "s3"});
        QPointer<KeyTestDialog> tool = openTool();
        QVERIFY(tool);
        QTest::keyClicks(toolField(tool, 3), _shares.at(3));
        QTest::keyClicks(toolField(tool, 4), _shares.at(4));
        QTest::mouseClick(findWidget<QPushButton>(tool, QStringLiteral("checkSharesButton")), Qt::LeftButton);
        auto *use = findWidget<QPushButton>(tool, QStringLiteral("useSharesButton"));
        QTRY_VERIFY(use->isEnabled());

        QTest::mouseClick(use, Qt::LeftButton);
        QTRY_VERIFY(!tool);
        // The first three that fit, in field order, as if typed; then the key is restored.
        QCOMPARE(mainField(0)->text(), _shares.at(1));
        QCOMPARE(mainField(1)->text(), _shares.at(2));
        QCOMPARE(mainField(2)->text(), _shares.at(3));
        QCOMPARE(controller()->restoredKey(), std::optional<QString>(QString::fromLatin1(key.toBase64())));
        QVERIFY(_window->find<QWidget>("restoredKeyCard")->isVisibleTo(&_window->frame()));
    }

    // Show key fragments reveals the tool's fields, also one added later, while it is ticked; the main
    // window's fields stay masked, and the tool opens with it unticked every time.
    void showSharesToggle()
    {
        _window->language().setLocale(QLocale(QStringLiteral("en")));
        typeIntoMainFields({"s1", "s2", "s3"});
        const auto masked = [](const OutlinedTextField *field) {
            return field->displayText() == QString(field->text().size(), QChar(0x2022));
        };
        for (int round = 0; round < 2; ++round) {
            QPointer<KeyTestDialog> tool = openTool();
            QVERIFY(tool);
            auto *show = findWidget<QCheckBox>(tool, QStringLiteral("showSharesCheckBox"));
            QCOMPARE(show->text(), u"Show key fragments"_qs);
            QVERIFY(!show->isChecked());
            for (int i = 0; i < 3; ++i)
                QVERIFY(masked(toolField(tool, i)));

            QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(4, show->height() / 2));
            QVERIFY(show->isChecked());
            for (int i = 0; i < 3; ++i)
                QCOMPARE(toolField(tool, i)->displayText(), _shares.at(i));
            QTest::mouseClick(findWidget<QPushButton>(tool, QStringLiteral("addShareFieldButton")),
                              Qt::LeftButton);
            OutlinedTextField *added = toolField(tool, KeyTestDialog::initialFieldCount);
            QTest::keyClicks(added, _shares.at(3));
            QCOMPARE(added->displayText(), _shares.at(3));
            for (int i = 0; i < 3; ++i)
                QVERIFY(masked(mainField(i)));

            if (round == 0) {
                QTest::keyClick(show, Qt::Key_Space);
                QVERIFY(!show->isChecked());
                QVERIFY(masked(added));
                QVERIFY(masked(toolField(tool, 0)));
            }
            QTest::mouseClick(findWidget<QPushButton>(tool, QStringLiteral("closeKeyTestButton")),
                              Qt::LeftButton);
            QTRY_VERIFY(!tool);
        }
    }

    // While shares are shown, each field's text shows whole under it, each part's value in groups of
    // four from the "-", to be read against the paper.
    void groupedShare_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");

        QTest::newRow("two parts") << "1-0123456789abcdef01|1-abcde"
                                   << "1-0123 4567 89ab cdef 01 | 1-abcd e";
        QTest::newRow("a value of four") << "12-abcd"
                                         << "12-abcd";
        QTest::newRow("hexadecimal index") << "0x1f-abcdef12"
                                           << "0x1f-abcd ef12";
        QTest::newRow("no dash, grouped from the start") << "1abcdef"
                                                         << "1abc def";
        QTest::newRow("typed spaces shown apart from the gaps")
            << "1-ab cd | 2-12" << u"1-ab\u2423c d\u2423 | \u24232-12"_qs;
        QTest::newRow("empty part") << "1-ab||2-cd"
                                    << "1-ab |  | 2-cd";
        QTest::newRow("two dashes") << "1-ab-cdef"
                                    << "1-ab-c def";
        QTest::newRow("full-width dash is no dash") << u"1\uFF0Dabcdef"_qs << u"1\uFF0Dab cdef"_qs;
        QTest::newRow("a character beyond 16 bits counts once")
            << u"1-ab\U0001D7CFcdef"_qs << u"1-ab\U0001D7CFc def"_qs;
    }

    void groupedShare()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);

        QPointer<KeyTestDialog> tool = openTool();
        QVERIFY(tool);
        auto *show = findWidget<QCheckBox>(tool, QStringLiteral("showSharesCheckBox"));
        show->setChecked(true);
        type(toolField(tool, 3), typed);
        QCOMPARE(toolField(tool, 3)->text(), typed);
        QVERIFY(groupedShare(tool, 3)->isVisible());
        QCOMPARE(groupedShare(tool, 3)->text(), shown);
    }

    // A real share reads back whole from its groups, four digits to a group but the last of a part.
    void groupedShareIsTheWholeShare()
    {
        _window->language().setLocale(QLocale(QStringLiteral("en")));
        typeIntoMainFields({"s1", "s2", "s3"});
        QPointer<KeyTestDialog> tool = openTool();
        QVERIFY(tool);
        findWidget<QCheckBox>(tool, QStringLiteral("showSharesCheckBox"))->setChecked(true);
        for (int i = 0; i < 3; ++i) {
            const QString shown = groupedShare(tool, i)->text();
            QCOMPARE(QString(shown).remove(u' '), _shares.at(i));
            for (const QString &part : shown.split(QStringLiteral(" | "))) {
                const QStringList groups = part.section(u'-', 1).split(u' ');
                QVERIFY2(groups.size() > 1, qPrintable(part));
                for (qsizetype g = 0; g < groups.size(); ++g)
                    QVERIFY(g + 1 == groups.size() ? groups[g].size() <= 4 : groups[g].size() == 4);
            }
        }
    }

    // The grouped text is there only while shares are shown, for a field that holds text, and
    // follows each edit; hidden, it holds nothing. It wraps inside the tool at its smallest, under
    // its own field and above the next.
    void groupedShareOnlyWhileShown()
    {
        _window->language().setLocale(QLocale(QStringLiteral("zh")));
        typeIntoMainFields({"s1", "s2"});
        QPointer<KeyTestDialog> tool = openTool();
        QVERIFY(tool);
        tool->resize(KeyTestDialog::smallestSize);
        const auto hidden = [&](int i) {
            return !groupedShare(tool, i)->isVisible() && groupedShare(tool, i)->text().isEmpty();
        };
        for (int i = 0; i < KeyTestDialog::initialFieldCount; ++i)
            QVERIFY(hidden(i));

        auto *show = findWidget<QCheckBox>(tool, QStringLiteral("showSharesCheckBox"));
        QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(4, show->height() / 2));
        QVERIFY(show->isChecked());
        for (int i = 0; i < 2; ++i) {
            QLabel *grouped = groupedShare(tool, i);
            QVERIFY(grouped->isVisible());
            QCOMPARE(grouped->text().remove(u' '), _shares.at(i));
            // Once the layout has made room for it.
            QTRY_VERIFY(grouped->height() >= grouped->heightForWidth(grouped->width()));
            QVERIFY(grouped->geometry().top() >= toolField(tool, i)->geometry().bottom());
            QVERIFY(grouped->geometry().bottom() <= toolField(tool, i + 1)->geometry().top());
            QVERIFY(grouped->geometry().right() <= grouped->parentWidget()->width());
            QVERIFY(grouped->height() > 2 * grouped->fontMetrics().height());
        }
        QVERIFY(hidden(2));

        QTest::keyClicks(toolField(tool, 2), _shares.at(2).left(6));
        QVERIFY(groupedShare(tool, 2)->isVisible());
        QCOMPARE(groupedShare(tool, 2)->text().remove(u' '), _shares.at(2).left(6));
        QTest::keyClick(toolField(tool, 0), Qt::Key_End);
        QTest::keyClick(toolField(tool, 0), Qt::Key_Backspace);
        QCOMPARE(groupedShare(tool, 0)->text().remove(u' '), _shares.at(0).chopped(1));
        toolField(tool, 2)->selectAll();
        QTest::keyClick(toolField(tool, 2), Qt::Key_Delete);
        QVERIFY(hidden(2));

        QTest::mouseClick(findWidget<QPushButton>(tool, QStringLiteral("addShareFieldButton")),
                          Qt::LeftButton);
        QTest::keyClicks(toolField(tool, 5), _shares.at(3));
        QVERIFY(groupedShare(tool, 5)->isVisible());

        QTest::keyClick(show, Qt::Key_Space);
        QVERIFY(!show->isChecked());
        for (int i = 0; i <= KeyTestDialog::initialFieldCount; ++i)
            QVERIFY(hidden(i));
        // Typed while hidden, it stays hidden.
        QTest::keyClicks(toolField(tool, 2), _shares.at(2));
        QVERIFY(hidden(2));
    }

    // From a failed restoration to the wrong share and back: a share typed with a full-width dash
    // makes the restoration fail, the key card offers Find the Wrong Key Fragment, which opens the tool on
    // the three fields as they stand; its English rows name the fault without a Chinese character,
    // and once the key is restored the button goes.
    void findTheWrongShare_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("en") << "en";
        QTest::newRow("zh") << "zh";
    }

    void findTheWrongShare()
    {
        QFETCH(QString, code);
        _window->language().setLocale(QLocale(code));
        const auto texts = lookupAppLocalizations(QLocale(code));
        QString fullWidth = _shares.at(1);
        fullWidth.replace(fullWidth.indexOf(u'-'), 1, QChar(0xFF0D));
        typeIntoMainFields({"s1", fullWidth, "s3"});

        auto *find = _window->find<QPushButton>(QStringLiteral("findWrongShareButton"));
        QVERIFY(!find->isVisible());
        _window->click(QStringLiteral("restoreKeyButton"));
        QVERIFY(!controller()->restoredKey());
        QVERIFY(find->isVisible());
        QCOMPARE(find->text(), texts->findWrongShare());
        // Right under Restore Key.
        auto *restore = _window->find<QPushButton>(QStringLiteral("restoreKeyButton"));
        QVERIFY(find->geometry().top() > restore->geometry().bottom());
        QCOMPARE(find->parentWidget(), restore->parentWidget());

        QTest::mouseClick(find, Qt::LeftButton);
        KeyTestDialog *tool = nullptr;
        QTRY_VERIFY((tool = _window->frame().findChild<KeyTestDialog *>()) && tool->isVisible());
        QPointer<KeyTestDialog> guard(tool);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(toolField(tool, i)->text(), mainField(i)->text());
        QTest::keyClicks(toolField(tool, 3), _shares.at(3));
        QTest::mouseClick(findWidget<QPushButton>(tool, QStringLiteral("checkSharesButton")), Qt::LeftButton);
        auto *use = findWidget<QPushButton>(tool, QStringLiteral("useSharesButton"));
        QTRY_VERIFY(use->isEnabled());

        const QStringList rows = resultRows(tool);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(1),
                 texts->shareResult(texts->keyFragment(2),
                                    texts->shareNotValid(texts->faultFullWidth(QString(QChar(0xFF0D))))));
        QCOMPARE(rows.at(3), texts->shareResult(texts->keyFragmentWithNumber(texts->keyFragment(4), 4),
                                                texts->shareFits()));
        if (code == u"en") {
            for (const QString &row : rows)
                QVERIFY2(std::none_of(row.begin(), row.end(),
                                      [](QChar c) { return c.script() == QChar::Script_Han; }),
                         qPrintable(row));
            QCOMPARE(rows.at(1),
                     u"Key Fragment 2: not a valid key fragment: contains the full-width character "
                     u"\u201C\uFF0D\u201D: switch the input method to half-width and type the key fragment "
                     u"again"_qs);
        }

        QTest::mouseClick(use, Qt::LeftButton);
        QTRY_VERIFY(!guard);
        QCOMPARE(controller()->restoredKey(), std::optional<QString>(QString::fromLatin1(key.toBase64())));
        QVERIFY(!find->isVisible());
    }

    // It opens on its explanation and first field, within the screen's free area, and brings the
    // answer into view once a check is done, however many fields there are above it.
    void opensOnItsStartAndScrollsToTheAnswer()
    {
        _window->language().setLocale(QLocale(QStringLiteral("zh")));
        typeIntoMainFields({"s1", "typo2", "s3"});
        QPointer<KeyTestDialog> tool = openTool();
        QVERIFY(tool);
        QVERIFY(tool->screen()->availableGeometry().contains(tool->frameGeometry()));
        auto *scroll = findWidget<QScrollArea>(tool, QStringLiteral("keyTestScrollArea"));
        const auto inView = [scroll](QWidget *widget) {
            const QRect shown(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
            return scroll->viewport()->rect().contains(shown);
        };
        QVERIFY(inView(findWidget<QLabel>(tool, QStringLiteral("keyTestExplanationLabel"))));
        QVERIFY(inView(toolField(tool, 0)));

        auto *add = findWidget<QPushButton>(tool, QStringLiteral("addShareFieldButton"));
        while (add->isEnabled())
            QTest::mouseClick(add, Qt::LeftButton);
        QTest::keyClicks(toolField(tool, 3), _shares.at(3));
        QTest::keyClicks(toolField(tool, 4), _shares.at(4));
        QTest::mouseClick(findWidget<QPushButton>(tool, QStringLiteral("checkSharesButton")), Qt::LeftButton);
        auto *use = findWidget<QPushButton>(tool, QStringLiteral("useSharesButton"));
        QTRY_VERIFY(use->isEnabled());
        QTRY_VERIFY(inView(findWidget<QLabel>(tool, QStringLiteral("shareCheckSummaryLabel"))));
    }

    // Results belong to the texts they were found for.
    void anEditForgetsTheResults()
    {
        typeIntoMainFields({"s1", "s2", "s3"});
        QPointer<KeyTestDialog> tool = openTool();
        QVERIFY(tool);
        QTest::mouseClick(findWidget<QPushButton>(tool, QStringLiteral("checkSharesButton")), Qt::LeftButton);
        auto *use = findWidget<QPushButton>(tool, QStringLiteral("useSharesButton"));
        QTRY_VERIFY(use->isEnabled());

        QTest::keyClick(toolField(tool, 1), Qt::Key_Backspace);
        QVERIFY(!use->isEnabled());
        QVERIFY(!findWidget<QWidget>(tool, QStringLiteral("shareCheckResultsWidget"))->isVisible());
    }

    void addsFieldsUpToTen()
    {
        _window->language().setLocale(QLocale(QStringLiteral("en")));
        QPointer<KeyTestDialog> tool = openTool();
        QVERIFY(tool);
        auto *add = findWidget<QPushButton>(tool, QStringLiteral("addShareFieldButton"));
        for (int i = KeyTestDialog::initialFieldCount; i < KeyTestDialog::maximumFieldCount; ++i) {
            QVERIFY(add->isEnabled());
            QTest::mouseClick(add, Qt::LeftButton);
            QVERIFY(toolField(tool, i)->hasFocus());
        }
        QVERIFY(!add->isEnabled());
        QCOMPARE(tool->findChildren<OutlinedTextField *>().size(), KeyTestDialog::maximumFieldCount);
        QCOMPARE(toolField(tool, 9)->labelText(), u"Key Fragment 10"_qs);
    }

    // It holds typed shares: a stray click outside leaves it open; Escape or Close end it, and
    // closing changes nothing in the main window.
    void closesOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Escape") << true;
        QTest::newRow("Close button") << false;
    }

    void closesOnlyWhenAsked()
    {
        QFETCH(bool, byEscape);
        typeIntoMainFields({"s1", "s2"});
        QPointer<KeyTestDialog> tool = openTool();
        QVERIFY(tool);
        QTest::keyClicks(toolField(tool, 2), _shares.at(2));

        QSignalSpy finished(tool.data(), &QDialog::finished);
        QTest::mouseClick(&_window->frame(), Qt::LeftButton, {}, QPoint(5, _window->frame().height() - 5));
        // Closing would end it at once and delete it with the next deferred deletions: once those
        // are delivered, a tool still there and shown was not closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(finished.count(), 0);
        QVERIFY(tool && tool->isVisible());

        if (byEscape)
            QTest::keyClick(toolField(tool, 2), Qt::Key_Escape);
        else
            QTest::mouseClick(findWidget<QPushButton>(tool, QStringLiteral("closeKeyTestButton")),
                              Qt::LeftButton);
        QTRY_VERIFY(!tool);
        QCOMPARE(mainField(0)->text(), _shares.at(0));
        QCOMPARE(mainField(1)->text(), _shares.at(1));
        QVERIFY(mainField(2)->text().isEmpty());
        QVERIFY(!controller()->restoredKey());
    }

    // One digit mistyped among exactly three shares, and no other friend to ask: the slip either
    // breaks the restoration or gives a key of the right form that does not open the file. Either
    // way the tool finds it, shows it, and once used the file decrypts byte for byte.
    void repairThroughTheWindow_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("keyOfTheRightForm"); // the slip still gives a key, which then fails
        QTest::addColumn<bool>("md5");               // the MD5 value is typed in the main window
        QTest::newRow("en, the restoration fails") << "en" << false << false;
        QTest::newRow("zh, the restoration fails") << "zh" << false << false;
        QTest::newRow("en, the decryption fails") << "en" << true << false;
        QTest::newRow("zh, the decryption fails") << "zh" << true << false;
        QTest::newRow("en, the decryption fails, with the MD5 value") << "en" << true << true;
        QTest::newRow("zh, the decryption fails, with the MD5 value") << "zh" << true << true;
    }

    void repairThroughTheWindow()
    {
        QFETCH(QString, code);
        QFETCH(bool, keyOfTheRightForm);
        QFETCH(bool, md5);
        _window->language().setLocale(QLocale(code));
        const auto texts = lookupAppLocalizations(QLocale(code));
        QTemporaryDir dir;
        const QByteArray plain = QByteArray("A letter kept for a long time.\n").repeated(40);
        const QString path = dir.filePath(QStringLiteral("letter.txt"));
        QVERIFY(EncryptedFileWriter::writeFile(
            path, EncryptedFileWriter::fileContent(key, QByteArray(16, '\x2a'), plain)));

        // The first place in share 2's value where a changed digit gives what the row asks for.
        const qsizetype valueStart = _shares.at(1).indexOf(u'-') + 1;
        QString typed;
        int place = 0;
        for (; place < 60; ++place) {
            typed = _shares.at(1);
            QChar &digit = typed[valueStart + place];
            digit = digit == u'7' ? u'c' : u'7';
            DecryptController probe;
            probe.updateKeyShare(0, _shares.at(0));
            probe.updateKeyShare(1, typed);
            probe.updateKeyShare(2, _shares.at(2));
            if (probe.restoreKey() == keyOfTheRightForm)
                break;
        }
        QVERIFY(place < 60);

        typeIntoMainFields({"s1", typed, "s3"});
        _window->chooseFile(path);
        if (md5)
            type(_window->find<QLineEdit>(QStringLiteral("md5Field")),
                 QString::fromLatin1(QCryptographicHash::hash(plain, QCryptographicHash::Md5).toHex()));
        _window->click(QStringLiteral("restoreKeyButton"));
        QString findButton = QStringLiteral("findWrongShareButton");
        if (keyOfTheRightForm) {
            QVERIFY(controller()->restoredKey());
            _window->click(QStringLiteral("startDecryptionButton"));
            QTRY_VERIFY(controller()->errorMessage().has_value());
            if (controller()->decryptionCause() != DecryptionFailure::WrongKeyOrDamaged)
                QSKIP("the wrong key passed the padding check, as one in 256 does");
            findButton = QStringLiteral("findWrongShareAfterDecryptionButton");
        }
        auto *find = _window->find<QPushButton>(findButton);
        QVERIFY(find->isVisible());
        QCOMPARE(find->text(), texts->findWrongShare());
        QTest::mouseClick(find, Qt::LeftButton);

        KeyTestDialog *tool = nullptr;
        QTRY_VERIFY((tool = _window->frame().findChild<KeyTestDialog *>()) && tool->isVisible());
        QPointer<KeyTestDialog> guard(tool);
        // The check starts by itself; a key that already failed on the file is no key to it.
        QPushButton *repair = nullptr;
        // Laid out too: a click on a button not yet given its size misses it.
        QTRY_VERIFY((repair = tool->findChild<QPushButton *>(QStringLiteral("tryRepairButton"))) &&
                    repair->isEnabled() && repair->isVisible() && !repair->size().isEmpty());
        QVERIFY(!findWidget<QPushButton>(tool, QStringLiteral("useSharesButton"))->isEnabled());
        QCOMPARE(repair->text(), texts->tryRepair());
        QTest::mouseClick(repair, Qt::LeftButton);
        QTRY_VERIFY(!tool->findChildren<QPushButton *>(QStringLiteral("useRepairButton")).isEmpty());

        // The row names the field, the share's number, the part, the digit as on the paper, and
        // both characters; nothing has changed in the window yet.
        const QString expected =
            texts->repairRow(texts->keyFragmentWithNumber(texts->keyFragment(2), 2),
                             {texts->repairReplaced(1, place + 1, typed.mid(valueStart + place, 1),
                                                    _shares.at(1).mid(valueStart + place, 1))});
        const QList<QLabel *> rows = tool->findChildren<QLabel *>(QStringLiteral("repairProposalLabel"));
        const QList<QPushButton *> uses =
            tool->findChildren<QPushButton *>(QStringLiteral("useRepairButton"));
        QCOMPARE(rows.size(), uses.size());
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](QLabel *label) { return label->text().startsWith(expected); });
        QVERIFY2(row != rows.end(), qPrintable(rows.first()->text()));
        // What confirms it: the MD5 value, or else the letter the file then begins with.
        const QLabel *confirmation =
            findWidget<QLabel>((*row)->parentWidget(), QStringLiteral("repairConfirmationLabel"));
        QVERIFY(confirmation->text().startsWith(md5 ? texts->repairByMd5()
                                                    : texts->repairByContent(texts->contentText())));
        QCOMPARE(uses.at(rows.indexOf(*row))->text(), texts->useThisRepair());
        QCOMPARE(mainField(1)->text(), typed);

        QPushButton *use = uses.at(rows.indexOf(*row));
        QTRY_VERIFY(use->isVisible() && !use->size().isEmpty());
        QTest::mouseClick(use, Qt::LeftButton);
        QTRY_VERIFY(!guard);
        QCOMPARE(mainField(1)->text(), _shares.at(1));
        QCOMPARE(controller()->restoredKey(), std::optional<QString>(QString::fromLatin1(key.toBase64())));
        _window->click(QStringLiteral("startDecryptionButton"));
        QTRY_VERIFY(controller()->outputPath().has_value());
        QFile output(*controller()->outputPath());
        QVERIFY(output.open(QIODevice::ReadOnly));
        QCOMPARE(output.readAll(), plain);
    }

    void anotherDepositThroughTheWindow_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("en") << "en";
        QTest::newRow("zh") << "zh";
    }

    // Three right shares of another deposit, after the file was recovered once: the key they give
    // does not open the file, the search proposes nothing that only chance supports and says why,
    // and the letter recovered before is still there as it was.
    void anotherDepositThroughTheWindow()
    {
        QFETCH(QString, code);
        _window->language().setLocale(QLocale(code));
        const auto texts = lookupAppLocalizations(QLocale(code));
        QTemporaryDir dir;
        const QByteArray plain = QStringLiteral("家书：一切安好，勿念。\n").toUtf8().repeated(100);
        const QString path = dir.filePath(QStringLiteral("家书.txt"));
        QVERIFY(EncryptedFileWriter::writeFile(
            path, EncryptedFileWriter::fileContent(key, QByteArray(16, '\x2a'), plain)));
        typeIntoMainFields({"s1", "s2", "s3"});
        _window->chooseFile(path);
        _window->click(QStringLiteral("restoreKeyButton"));
        _window->click(QStringLiteral("startDecryptionButton"));
        QTRY_VERIFY(controller()->outputPath().has_value());
        const QString output = *controller()->outputPath();

        const QStringList other = ShareGenerator::sharesOfKey(TestRandom::bytes(32), 3, 3);
        for (int i = 0; i < 3; ++i) {
            // As a user would: select what the field holds and type over it.
            mainField(i)->selectAll();
            QTest::keyClick(mainField(i), Qt::Key_Backspace);
        }
        typeIntoMainFields(other);
        _window->click(QStringLiteral("restoreKeyButton"));
        QVERIFY(controller()->restoredKey());
        _window->click(QStringLiteral("startDecryptionButton"));
        QTRY_VERIFY(!controller()->isDecrypting() && controller()->errorMessage().has_value());
        QFile kept(output);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), plain);
        // One wrong key in 256 passes the padding; what it gives then keeps the letter too.
        QVERIFY(controller()->decryptionCause() == DecryptionFailure::WrongKeyOrDamaged ||
                controller()->decryptionCause() == DecryptionFailure::KeptEarlierOutputLooksRandom);
        auto *find = _window->find<QPushButton>(QStringLiteral("findWrongShareAfterDecryptionButton"));
        QVERIFY(find->isVisible());
        QTest::mouseClick(find, Qt::LeftButton);

        KeyTestDialog *tool = nullptr;
        QTRY_VERIFY((tool = _window->frame().findChild<KeyTestDialog *>()) && tool->isVisible());
        QPushButton *repair = nullptr;
        QTRY_VERIFY((repair = tool->findChild<QPushButton *>(QStringLiteral("tryRepairButton"))) &&
                    repair->isEnabled() && repair->isVisible() && !repair->size().isEmpty());
        QTest::mouseClick(repair, Qt::LeftButton);
        // With no key one slip away that passes the padding, two slips are tried too: seconds, and
        // far more under the sanitizers.
        QLabel *summary = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((summary = tool->findChild<QLabel *>(QStringLiteral("repairSummaryLabel"))),
                                 120000);
        QVERIFY(tool->findChildren<QPushButton *>(QStringLiteral("useRepairButton")).isEmpty());
        const QString first = summary->text().section(u'\n', 0, 0);
        QList<qlonglong> figures;
        for (const QRegularExpressionMatch &m :
             QRegularExpression(QStringLiteral("(?<![A-Za-z])\\d+")).globalMatch(first))
            figures.append(m.captured().toLongLong());
        QCOMPARE(figures.size(), 2);
        QCOMPARE(first, texts->repairOtherDeposit(figures[0], figures[1]));
        QVERIFY(kept.seek(0));
        QCOMPARE(kept.readAll(), plain);
    }

private:
    DecryptController *controller() const { return _window->controller(); }
};

QTEST_MAIN(TestKeyTestTool)
#include "test_key_test_tool.moc"
