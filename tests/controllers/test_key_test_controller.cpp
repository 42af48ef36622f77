/*
 * Drives a KeyTestController through table-driven Qt tests and compares the wording, tones and
 * offers in its report with expected values in English and Chinese. Each test with data takes its
 * rows from the function of the same name ending in _data, and most rows hold short tokens that
 * texts() turns into what a user would type. A test then sets the language, starts the check, lets
 * the event loop run until the worker's result has arrived, and reads report(). The shares are
 * made once in initTestCase and read by the later tests. The repair tests go on to call repair()
 * on a finished report and inspect the proposals.
 */
#include "controllers/decrypt_controller.h"
#include "controllers/key_test_controller.h"
#include "controllers/language_controller.h"
#include "l10n/app_localizations.h"

#include "encrypted_file_writer.h"
#include "services/file_identities.h"
#include "share_generator.h"
#include "test_random.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Tone = KeyTestReport::Tone;

// 64 hexadecimal digits make 32 bytes, which is why the summaries below speak of an AES-256 key.
// The expected fingerprint is worked out from this constant, so the shares and the fingerprint
// stay in step if it is changed to another key of the same length.
const QByteArray key =
    QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");

} // namespace

// QTest keeps column values as QVariant, so the type has to be known to the meta-type system
// before QList<Tone> can serve as a column. The macro specialises a Qt template and therefore has
// to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(KeyTestReport::Tone)

// The Key Test Tool's controller: the check runs on a worker, what it finds is worded in the
// current language, and an edit makes any result stale, also one still on its way.
class TestKeyTestController : public QObject
{
    Q_OBJECT

private:
    QStringList _shares;      // five of one key, threshold three
    QStringList _otherShares; // of another key

    // "s1" to "s5" are the shares, "typo2" the second with a slip, "other3" the other key's third,
    // "-" an empty field; anything else is typed as it stands.
    QStringList texts(const QStringList &tokens) const
    {
        // One output text per token, in the same order, so a position in the token list is also
        // the position of the field.
        QStringList typed;
        // The number in a token counts from 1 and the lists from 0: "typo2" gives mid(4) = "2" and
        // so _shares.at(1). A raw text that begins with "typo", "other" or "s" would be taken for
        // a token, and without a valid number after it the index would be -1, so raw texts in the
        // rows must begin otherwise.
        for (const QString &token : tokens) {
            // An empty field stays in the list as an empty string instead of being dropped,
            // because the fields after it must keep their numbers.
            if (token == u"-")
                typed << QString();
            else if (token.startsWith(u"typo"))
                typed << ShareGenerator::withSlip(_shares.at(token.mid(4).toInt() - 1), 3);
            else if (token.startsWith(u"other"))
                typed << _otherShares.at(token.mid(5).toInt() - 1);
            else if (token.startsWith(u's'))
                typed << _shares.at(token.mid(1).toInt() - 1);
            else
                typed << token;
        }
        return typed;
    }

    // Checks and waits for the controller to say it is done.
    static bool checkAndWait(KeyTestController &controller, const QStringList &texts)
    {
        // This relies on isChecking() being true as soon as check() returns, which reportsTheCheck
        // verifies. Otherwise the wait below would end at once, before there is a result.
        controller.check(texts);
        // qWaitFor keeps the event loop running, which the worker's result needs to get through,
        // and gives false when its default timeout passes. Callers wrap the call in QVERIFY, since
        // that macro can leave a test early only from the test function itself.
        return QTest::qWaitFor([&controller] { return !controller.isChecking(); });
    }

private slots:
    void initTestCase()
    {
        // QTest calls this once before the other tests, so the rows share one set of shares. Token
        // numbers up to 5 are valid for both lists.
        _shares = ShareGenerator::sharesOfKey(key, 3, 5);
        // The second key has the same length and threshold as the first, so its shares look right
        // on their own and differ only in the secret they belong to.
        _otherShares = ShareGenerator::sharesOfKey(QByteArray(32, 'k'), 3, 5);
    }

    void reportsTheCheck_data()
    {
        // The entries of rows and tones belong together by position. There is an entry for each
        // field that was filled in, not for each field.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QList<Tone>>("tones");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("keyFound");

        // Four right shares are one more than the threshold, so the wrong one can be singled out:
        // it alone gets the Error tone while the key still counts as found.
        QTest::newRow("en one slip")
            << "en" << QStringList{"s1", "typo2", "s3", "s4", "s5"}
            << QStringList{"Key Fragment 1 (No. 1): fits",
                           "Key Fragment 2 (No. 2): does not fit with the other key fragments",
                           "Key Fragment 3 (No. 3): fits", "Key Fragment 4 (No. 4): fits",
                           "Key Fragment 5 (No. 5): fits"}
            << QList<Tone>{Tone::Success, Tone::Error, Tone::Success, Tone::Success, Tone::Success}
            << "4 key fragments fit together and rebuild a valid AES-256 key. The others are wrong or belong "
               "to "
               "another secret.\nNext step: ask the friend who holds No. 2 to read it out again, or leave it "
               "out. (\u201CNo.\u201D is the number before the \u201C-\u201D on the paper.)"
            << true;
        // The shares are typed out of order to keep two numbers apart: the row starts with the
        // field's position, and the number in brackets comes from the share. Field 1 holds s5 and
        // so reads 1 with number 5. Three shares are just the threshold, hence the remark that
        // none is left for a cross-check.
        QTest::newRow("zh exactly three")
            << "zh" << QStringList{"s5", "s2", "s4"}
            << QStringList{"密钥分片 1（编号 5）：相符", "密钥分片 2（编号 2）：相符",
                           "密钥分片 3（编号 4）：相符"}
            << QList<Tone>{Tone::Success, Tone::Success, Tone::Success}
            << "所有分片相符，可重组出有效的 AES-256 "
               "密钥。没有多余的分片可用于交叉核对。\n下一步：点击“使用这些分片”，将其中三个填入主窗口。"
            << true;
        // With no key found there is nothing to measure a single share against, so the rows are
        // Neutral and not Error, although the third share is the odd one out.
        QTest::newRow("en no key") << "en" << QStringList{"s1", "s2", "other3"}
                                   << QStringList{"Key Fragment 1 (No. 1): cannot be checked",
                                                  "Key Fragment 2 (No. 2): cannot be checked",
                                                  "Key Fragment 3 (No. 3): cannot be checked"}
                                   << QList<Tone>{Tone::Neutral, Tone::Neutral, Tone::Neutral}
                                   << "No combination of these key fragments rebuilds a valid key. Check "
                                      "them for typing mistakes, or add "
                                      "another friend's key fragment. A friend may also have handed over a "
                                      "key fragment of a different deposit "
                                      "(another secret)."
                                   << false;
        // The foreign share stands first here, and the verdict is the same: its place among the
        // fields does not make it, or the others, look guilty.
        QTest::newRow("zh no key, a share of another secret")
            << "zh" << QStringList{"other1", "s2", "s3"}
            << QStringList{"密钥分片 1（编号 1）：无法判断", "密钥分片 2（编号 2）：无法判断",
                           "密钥分片 3（编号 3）：无法判断"}
            << QList<Tone>{Tone::Neutral, Tone::Neutral, Tone::Neutral}
            << "这些分片的任何组合都无法重组出有效的密钥。请检查是否有输入错误，或添加其他好友的分片。"
               "也可能有好友交来的是另一份托管（另一个秘密）的分片。"
            << false;
        // Four fields give two rows, and the last is still called field 4, so skipped fields keep
        // their place in the count. "1:abc" has a colon where the dash belongs, so its row has no
        // share number and is an Error even though no key was found.
        QTest::newRow("zh too few, empty fields skipped")
            << "zh" << QStringList{"s1", "-", "-", "1:abc"}
            << QStringList{"密钥分片 1（编号 1）：无法判断",
                           "密钥分片 4：不是有效的分片：第 1 段的序号和数值之间缺少“-”：请按纸上的分片补上"}
            << QList<Tone>{Tone::Neutral, Tone::Error}
            << "请至少输入3个分片。\n下一步：请持有密钥分片 4 中输入的分片的好友重新读一遍该分片，"
               "或添加其他好友的分片。"
            << false;
    }

    void reportsTheCheck()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, tokens);
        QFETCH(QStringList, rows);
        QFETCH(QList<Tone>, tones);
        QFETCH(QString, summary);
        QFETCH(bool, keyFound);

        // Declared before the controller that is given its address: locals are destroyed in
        // reverse order, so the language object outlives its user.
        LanguageController language;
        language.setLocale(QLocale(code));
        KeyTestController controller(&language);
        // The spy has to be connected before check() is called, or it could not vouch for the
        // number of signals.
        QSignalSpy reported(&controller, &KeyTestController::reported);
        // Before the first check, report() is an empty optional, not a report without rows.
        QVERIFY(!controller.report());

        // The call returns while the check is still pending. The three lines after it pin the
        // order: checking at once, then the signal, then no longer checking.
        controller.check(texts(tokens));
        QVERIFY(controller.isChecking());
        QVERIFY(reported.wait());
        QVERIFY(!controller.isChecking());
        QCOMPARE(reported.count(), 1);

        const std::optional<KeyTestReport> report = controller.report();
        QVERIFY(report);
        // Texts and tones are gathered into plain lists so that each can be compared with its
        // column in one go, which also catches a missing or an extra row.
        QStringList shownRows;
        QList<Tone> shownTones;
        for (const KeyTestReport::Line &row : report->rows) {
            shownRows << row.text;
            shownTones << row.tone;
        }
        QCOMPARE(shownRows, rows);
        QCOMPARE(shownTones, tones);
        QCOMPARE(report->summary.text, summary);
        // The summary has just two outcomes here: with no key it is an Error, even where the rows
        // themselves are Neutral.
        QCOMPARE(report->summary.tone, keyFound ? Tone::Success : Tone::Error);
        // The Chinese label ends in a full-width colon with no space after it, so the whole prefix
        // is chosen by language and not just the word.
        const QString fingerprintLine =
            (code == u"en" ? u"Key fingerprint: "_qs : u"密钥指纹："_qs) + ShareGenerator::fingerprintOf(key);
        QCOMPARE(report->fingerprint, keyFound ? std::optional<QString>(fingerprintLine) : std::nullopt);
    }

    // Why a share cannot be read, and what to do, in the window's language; the English rows hold no
    // Chinese character (the Chinese core messages stay out of them).
    void reasonsForUnreadableShares_data()
    {
        // Each row adds one bad text to three good shares. The key is therefore found every time,
        // and what differs is the reason given for the fourth field.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("token"); // the fourth field, after three shares that fit
        QTest::addColumn<QString>("row");

        // Adds an English and a Chinese row for the same token, so the two languages cannot drift
        // apart in what they are tested with. The name given becomes part of both row names, such
        // as "en no dash" and "zh no dash".
        const auto both = [](const char *name, const QString &token, const QString &en, const QString &zh) {
            QTest::addRow("en %s", name) << "en" << token << en;
            QTest::addRow("zh %s", name) << "zh" << token << zh;
        };
        // For full-width characters the message names the character but no part, because the
        // remedy is to retype the whole share with another input method.
        both("full-width dash", u"4\uFF0Dab"_qs,
             u"Key Fragment 4: not a valid key fragment: contains the full-width character "
             u"\u201C\uFF0D\u201D: "
             u"switch "
             u"the input method to half-width and type the key fragment again"_qs,
             u"密钥分片 4：不是有效的分片：含有全角字符“\uFF0D”：请将输入法切换为半角后重新输入该分片"_qs);
        both("full-width digit", u"\uFF14-ab"_qs,
             u"Key Fragment 4: not a valid key fragment: contains the full-width character "
             u"\u201C\uFF14\u201D: "
             u"switch "
             u"the input method to half-width and type the key fragment again"_qs,
             u"密钥分片 4：不是有效的分片：含有全角字符“\uFF14”：请将输入法切换为半角后重新输入该分片"_qs);
        // Parts are what stands between the "|" signs, counted from 1. In "4-ab|4-1o" the letter o
        // is in the second piece, so the message says part 2.
        both("letter o for 0", "4-ab|4-1o",
             "Key Fragment 4: not a valid key fragment: the letter \u201Co\u201D in part 2 is not a digit: "
             "it is "
             "probably 0, "
             "so type 0 in its place",
             "密钥分片 4：不是有效的分片：第 2 段中的字母“o”不是数字，应该是 0：请改为输入 0");
        // The look-alike advice has to work before the dash as well as after it: here the letter
        // stands in the index.
        both("letter I for 1 in the index", "I-ab",
             "Key Fragment 4: not a valid key fragment: the letter \u201CI\u201D in part 1 is not a digit: "
             "it is "
             "probably 1, "
             "so type 1 in its place",
             "密钥分片 4：不是有效的分片：第 1 段中的字母“I”不是数字，应该是 1：请改为输入 1");
        // The letter g resembles no digit, so no replacement is proposed and the user is sent back
        // to the paper.
        both("not a hexadecimal digit", "4-12g4",
             "Key Fragment 4: not a valid key fragment: \u201Cg\u201D in part 1 is not a hexadecimal digit "
             "(0-9, "
             "a-f): "
             "compare the key fragment with the paper and type it again",
             "密钥分片 4：不是有效的分片：第 1 "
             "段中的“g”不是十六进制数字（0-9、a-f）：请对照纸上的分片重新输入");
        // The letter b would be a valid digit after the dash, where values are hexadecimal. Before
        // the dash the index is decimal, so the same letter is refused there with a message of its
        // own.
        both("a letter in a decimal index", "4b-12",
             "Key Fragment 4: not a valid key fragment: \u201Cb\u201D in part 1 is not a digit: the number "
             "before "
             "\u201C-\u201D takes only 0-9",
             "密钥分片 4：不是有效的分片：第 1 段中的“b”不是数字：“-”前的序号只能是 0-9");
        both("space inside a number", "4-ab|4-c d",
             "Key Fragment 4: not a valid key fragment: part 2 has a space inside a number: remove the space",
             "密钥分片 4：不是有效的分片：第 2 段的数值中间有空格：请删除空格");
        // The second piece, "4cd", has no dash, so index and value cannot be told apart.
        both(
            "no dash", "4-ab|4cd",
            "Key Fragment 4: not a valid key fragment: part 2 has no \u201C-\u201D between its index and its "
            "value: add "
            "it as on the paper",
            "密钥分片 4：不是有效的分片：第 2 段的序号和数值之间缺少“-”：请按纸上的分片补上");
        // "4-ab4-cd" has no bar and is thus a single part with two dashes. The dashes stand apart,
        // which points to a lost "|" between two parts.
        both("no bar", "4-ab4-cd",
             "Key Fragment 4: not a valid key fragment: part 1 has more than one \u201C-\u201D: a "
             "\u201C|\u201D "
             "between "
             "two parts is probably missing",
             "密钥分片 4：不是有效的分片：第 1 段有多个“-”：两段之间可能缺少“|”");
        both("nothing after the dash", "4-ab|4-",
             "Key Fragment 4: not a valid key fragment: part 2 has no number before or after its "
             "\u201C-\u201D: the "
             "key fragment may have been cut short, so type it again in full",
             "密钥分片 4：不是有效的分片：第 2 段的“-”前后缺少数值：分片可能不完整，请重新完整输入");
        // The text after the last bar is empty but still counts as part 2, so a trailing bar is
        // reported and not quietly ignored.
        both("a bar too many", "4-ab|",
             "Key Fragment 4: not a valid key fragment: part 2 is empty: remove the extra \u201C|\u201D",
             "密钥分片 4：不是有效的分片：第 2 段为空：请删除多余的“|”");
        // Also two dashes in one part, as in the row for the missing bar, but side by side: the
        // advice must then be to remove one, not to add a bar.
        both(
            "two dashes in a row", u"4--9f"_qs,
            u"Key Fragment 4: not a valid key fragment: part 1 has two \u201C-\u201D in a row: remove one of "
            u"them"_qs,
            u"密钥分片 4：不是有效的分片：第 1 段中有两个连续的“-”：请删除其中一个"_qs);
        // Nine parts are one more than the limit of 8. Each part is well formed by itself, so this
        // row does not say "not a valid key fragment" and suggests two shares run together
        // instead.
        both("nine parts", u"4-a|4-b|4-c|4-d|4-e|4-f|4-1|4-2|4-3"_qs,
             u"Key Fragment 4: has 9 parts, but no key fragment has more than 8: it may be two key fragments "
             u"run "
             u"together, so compare it with the paper"_qs,
             u"密钥分片 4：有 9 段，而分片最多只有 8 段：可能是两个分片连在了一起，请对照纸上的分片检查"_qs);
        // This and the following dash rows use characters that look like "-" on the screen. The
        // message gives the name and code point, as the sign alone would not show the user what is
        // wrong.
        both("minus sign for the dash", u"4\u2212ab"_qs,
             u"Key Fragment 4: not a valid key fragment: the \u201C\u2212\u201D (minus sign, U+2212) in part "
             u"1 "
             u"is not the \u201C-\u201D on the keyboard: type \u201C-\u201D in its place"_qs,
             u"密钥分片 4：不是有效的分片：第 1 段中的“\u2212”（减号，U+2212）不是键盘上的“-”："
             u"请改为输入键盘上的“-”"_qs);
        both("en dash for the dash", u"4-ab|4\u2013cd"_qs,
             u"Key Fragment 4: not a valid key fragment: the \u201C\u2013\u201D (en dash, U+2013) in part 2 "
             u"is "
             u"not the \u201C-\u201D on the keyboard: type \u201C-\u201D in its place"_qs,
             u"密钥分片 4：不是有效的分片：第 2 段中的“\u2013”（连接号，U+2013）不是键盘上的“-”："
             u"请改为输入键盘上的“-”"_qs);
        both("em dash for the dash", u"4\u2014ab"_qs,
             u"Key Fragment 4: not a valid key fragment: the \u201C\u2014\u201D (em dash, U+2014) in part 1 "
             u"is "
             u"not the \u201C-\u201D on the keyboard: type \u201C-\u201D in its place"_qs,
             u"密钥分片 4：不是有效的分片：第 1 段中的“\u2014”（破折号，U+2014）不是键盘上的“-”："
             u"请改为输入键盘上的“-”"_qs);
        both(
            "hyphen for the dash", u"4\u2010ab"_qs,
            u"Key Fragment 4: not a valid key fragment: the \u201C\u2010\u201D (hyphen, U+2010) in part 1 is "
            u"not the \u201C-\u201D on the keyboard: type \u201C-\u201D in its place"_qs,
            u"密钥分片 4：不是有效的分片：第 1 段中的“\u2010”（连字符，U+2010）不是键盘上的“-”："
            u"请改为输入键盘上的“-”"_qs);
        // A dash without a name of its own in the messages falls back to the general word, and the
        // code point still tells it apart.
        both("another dash for the dash", u"4\uFE63ab"_qs,
             u"Key Fragment 4: not a valid key fragment: the \u201C\uFE63\u201D (dash, U+FE63) in part 1 is "
             u"not "
             u"the \u201C-\u201D on the keyboard: type \u201C-\u201D in its place"_qs,
             u"密钥分片 4：不是有效的分片：第 1 段中的“\uFE63”（横线符号，U+FE63）不是键盘上的“-”："
             u"请改为输入键盘上的“-”"_qs);
        // Invisible characters cannot be pointed at in the field, so the advice changes from
        // correcting one character to clearing the field and typing by hand.
        both("zero-width space", u"4-ab|4-c\u200Bd"_qs,
             u"Key Fragment 4: not a valid key fragment: part 2 holds an invisible character (zero-width "
             u"space, "
             u"U+200B): clear the field and type the key fragment by hand rather than pasting it"_qs,
             u"密钥分片 4：不是有效的分片：第 2 段中有一个看不见的字符（零宽空格，U+200B）："
             u"请清空输入框，手动输入该分片，不要粘贴"_qs);
        both(
            "zero-width non-joiner", u"4-a\u200Cb"_qs,
            u"Key Fragment 4: not a valid key fragment: part 1 holds an invisible character (zero-width "
            u"non-joiner, U+200C): clear the field and type the key fragment by hand rather than pasting it"_qs,
            u"密钥分片 4：不是有效的分片：第 1 段中有一个看不见的字符（零宽不连字，U+200C）："
            u"请清空输入框，手动输入该分片，不要粘贴"_qs);
        both("zero-width joiner", u"4-a\u200Db"_qs,
             u"Key Fragment 4: not a valid key fragment: part 1 holds an invisible character (zero-width "
             u"joiner, U+200D): clear the field and type the key fragment by hand rather than pasting it"_qs,
             u"密钥分片 4：不是有效的分片：第 1 段中有一个看不见的字符（零宽连字，U+200D）："
             u"请清空输入框，手动输入该分片，不要粘贴"_qs);
        // The character stands before the index, and that still belongs to part 1. It must be
        // reported as invisible and not as a bad digit.
        both("word joiner before the index", u"\u20604-ab"_qs,
             u"Key Fragment 4: not a valid key fragment: part 1 holds an invisible character (word joiner, "
             u"U+2060): clear the field and type the key fragment by hand rather than pasting it"_qs,
             u"密钥分片 4：不是有效的分片：第 1 段中有一个看不见的字符（字连接符，U+2060）："
             u"请清空输入框，手动输入该分片，不要粘贴"_qs);
        both("soft hyphen", u"4-a\u00ADb"_qs,
             u"Key Fragment 4: not a valid key fragment: part 1 holds an invisible character (soft hyphen, "
             u"U+00AD): clear the field and type the key fragment by hand rather than pasting it"_qs,
             u"密钥分片 4：不是有效的分片：第 1 段中有一个看不见的字符（软连字符，U+00AD）："
             u"请清空输入框，手动输入该分片，不要粘贴"_qs);
        both("byte order mark inside a value", u"4-a\uFEFFb"_qs,
             u"Key Fragment 4: not a valid key fragment: part 1 holds an invisible character (byte order "
             u"mark, "
             u"U+FEFF): clear the field and type the key fragment by hand rather than pasting it"_qs,
             u"密钥分片 4：不是有效的分片：第 1 段中有一个看不见的字符（字节顺序标记，U+FEFF）："
             u"请清空输入框，手动输入该分片，不要粘贴"_qs);
        both("left-to-right mark", u"4\u200E-ab"_qs,
             u"Key Fragment 4: not a valid key fragment: part 1 holds an invisible character (left-to-right "
             u"mark, U+200E): clear the field and type the key fragment by hand rather than pasting it"_qs,
             u"密钥分片 4：不是有效的分片：第 1 段中有一个看不见的字符（从左到右标记，U+200E）："
             u"请清空输入框，手动输入该分片，不要粘贴"_qs);
        // Even at the very end of the text the mark is reported, not trimmed away without a word.
        both("right-to-left mark", u"4-ab\u200F"_qs,
             u"Key Fragment 4: not a valid key fragment: part 1 holds an invisible character (right-to-left "
             u"mark, U+200F): clear the field and type the key fragment by hand rather than pasting it"_qs,
             u"密钥分片 4：不是有效的分片：第 1 段中有一个看不见的字符（从右到左标记，U+200F）："
             u"请清空输入框，手动输入该分片，不要粘贴"_qs);
        // U+0085 stands for the characters the messages have no name for: the brackets then hold
        // the code point alone.
        both("an invisible character without a name here", u"4-a\u0085b"_qs,
             u"Key Fragment 4: not a valid key fragment: part 1 holds an invisible character (U+0085): clear "
             u"the field and type the key fragment by hand rather than pasting it"_qs,
             u"密钥分片 4：不是有效的分片：第 1 段中有一个看不见的字符（U+0085）：请清空输入框，"
             u"手动输入该分片，不要粘贴"_qs);
        // The letter looks just like a Latin c, so saying that it is no hexadecimal digit would
        // puzzle the reader. Naming the alphabet explains it.
        both("Cyrillic es for c", u"4-ab\u0441d"_qs,
             u"Key Fragment 4: not a valid key fragment: \u201C\u0441\u201D in part 1 is a letter of the "
             u"Cyrillic alphabet, not of the Latin one: switch the keyboard to English and type it again"_qs,
             u"密钥分片 4：不是有效的分片：第 1 段中的“\u0441”是西里尔字母，不是拉丁字母："
             u"请将键盘切换为英文后重新输入"_qs);
        // The Latin letter o in this place would bring the advice to type 0. For the Cyrillic one
        // the alphabet comes first, since the keyboard layout is what has to change.
        both("Cyrillic o in a decimal index", u"4-ab|1\u043E-cd"_qs,
             u"Key Fragment 4: not a valid key fragment: \u201C\u043E\u201D in part 2 is a letter of the "
             u"Cyrillic alphabet, not of the Latin one: switch the keyboard to English and type it again"_qs,
             u"密钥分片 4：不是有效的分片：第 2 段中的“\u043E”是西里尔字母，不是拉丁字母："
             u"请将键盘切换为英文后重新输入"_qs);
        both("Greek omicron for o", u"4-\u03BFb"_qs,
             u"Key Fragment 4: not a valid key fragment: \u201C\u03BF\u201D in part 1 is a letter of the "
             u"Greek "
             u"alphabet, not of the Latin one: switch the keyboard to English and type it again"_qs,
             u"密钥分片 4：不是有效的分片：第 1 段中的“\u03BF”是希腊字母，不是拉丁字母："
             u"请将键盘切换为英文后重新输入"_qs);
        both("Armenian oh for o", u"4-a\u0585"_qs,
             u"Key Fragment 4: not a valid key fragment: \u201C\u0585\u201D in part 1 is a letter of the "
             u"Armenian alphabet, not of the Latin one: switch the keyboard to English and type it again"_qs,
             u"密钥分片 4：不是有效的分片：第 1 段中的“\u0585”是亚美尼亚字母，不是拉丁字母："
             u"请将键盘切换为英文后重新输入"_qs);
        // "cut4" is a marker that the test replaces with a shortened real share. That share can
        // still be read, so its row carries the number 4 and says "does not fit" where the rows
        // above say "not a valid key fragment".
        both("cut short", "cut4",
             "Key Fragment 4 (No. 4): does not fit: part 2 is shorter than in the other key fragments, as if "
             "cut "
             "short when copied, so type it again in full",
             "密钥分片 4（编号 4）：不符：第 2 段比其他分片短，可能复制时被截断，请重新完整输入");
    }

    void reasonsForUnreadableShares()
    {
        QFETCH(QString, code);
        QFETCH(QString, token);
        QFETCH(QString, row);

        QStringList typed = texts({"s1", "s2", "s3"});
        // Tokens of this table go in as they stand, without texts(). For "cut4" the last six
        // characters of the real fourth share are removed, which shortens its last part but leaves
        // its form intact.
        typed << (token == u"cut4" ? _shares.at(3).chopped(6) : token);
        LanguageController language;
        language.setLocale(QLocale(code));
        KeyTestController controller(&language);
        QVERIFY(checkAndWait(controller, typed));
        const std::optional<KeyTestReport> report = controller.report();
        QVERIFY(report);
        // Checked before at(3) is used, because at() requires an index inside the list.
        QCOMPARE(report->rows.size(), 4);
        QCOMPARE(report->rows.at(3).text, row);
        QCOMPARE(report->rows.at(3).tone, Tone::Error);
        if (code == u"en") {
            for (const QString &text : {row, report->summary.text}) {
                // Looks for Han characters alone. Other signs from outside the Latin script are
                // legitimate here, since a row quotes the offending character, such as U+FF14.
                const bool chinese = std::any_of(text.begin(), text.end(),
                                                 [](QChar c) { return c.script() == QChar::Script_Han; });
                QVERIFY2(!chinese, qPrintable(text));
            }
        }
    }

    // Too few shares: asked to enter three when fewer were entered, told how many could be read when
    // three or more were.
    void tooFewShares_data()
    {
        // Two counts matter in these rows: how many fields were filled in, and how many of those
        // could be read. The first decides which sentence is used, the second fills it.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QString>("summary"); // its first line

        QTest::newRow("en two entered")
            << "en" << QStringList{"s1", "s2"} << "Enter at least 3 key fragments.";
        // Two of the four fields are filled in, s1 and "4-1g". As two is below three, the user is
        // asked for more shares, although one of them is also unreadable.
        QTest::newRow("zh two entered, one unreadable, empty fields skipped")
            << "zh" << QStringList{"s1", "-", "4-1g", "-"} << "请至少输入3个分片。";
        QTest::newRow("en three entered, two read")
            << "en" << QStringList{"s1", "s2", "4-1g"}
            << "3 key fragments were entered, but only 2 can be read: correct the ones marked above.";
        // The empty field is not counted: four fields, three filled in, and two readable because
        // the full-width digit spoils the last one.
        QTest::newRow("zh three entered, two read")
            << "zh" << QStringList{"s1", "-", "s2", u"\uFF13-ab"_qs}
            << "已输入 3 个分片，但只有 2 个可以读取：请改正上面标出的分片。";
        // Four are entered, which would be enough, but "4-1g", "x" and the full-width digit each
        // fail, which leaves s1.
        QTest::newRow("zh four entered, one read")
            << "zh" << QStringList{"4-1g", "s1", "x", u"\uFF13-ab"_qs}
            << "已输入 4 个分片，但只有 1 个可以读取：请改正上面标出的分片。";
        // Zero has wording of its own, "none of them", instead of "only 0".
        QTest::newRow("en three entered, none read")
            << "en" << QStringList{"a", "b", "c"}
            << "3 key fragments were entered, but none of them can be read: correct the ones marked above.";
        // A text of 2000 digits is refused for its length, yet it still counts as entered. That
        // makes three entered and two read.
        QTest::newRow("en one too long to be read")
            << "en" << QStringList{"s1", "s2", QString(2000, u'7')}
            << "3 key fragments were entered, but only 2 can be read: correct the ones marked above.";
        // Too many parts count as unreadable too, so the share adds to the first figure and not to
        // the second.
        QTest::newRow("en one with too many parts")
            << "en" << QStringList{"s1", "s2", u"4-a|4-b|4-c|4-d|4-e|4-f|4-1|4-2|4-3"_qs}
            << "3 key fragments were entered, but only 2 can be read: correct the ones marked above.";
    }

    void tooFewShares()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, tokens);
        QFETCH(QString, summary);

        LanguageController language;
        language.setLocale(QLocale(code));
        KeyTestController controller(&language);
        QVERIFY(checkAndWait(controller, texts(tokens)));
        QVERIFY(controller.report());
        QCOMPARE(controller.report()->summary.tone, Tone::Error);
        // The summary can have several lines. The count comes first and the advice, which nextStep
        // covers, comes last, so the first line is cut out here.
        QCOMPARE(controller.report()->summary.text.split(u'\n').first(), summary);
    }

    // The summary ends with what to do next, naming each friend's share by the number on the paper,
    // and saying once what that number is; a share without a number is named by the field it was
    // typed in, never as if a friend held the field.
    void nextStep_data()
    {
        // The tokens decide three things in the advice: who is asked, whether the keyboard is
        // blamed first, and whether a share may be left out or must be replaced.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QString>("nextStep"); // the summary's last line

        // Four shares that fit, so that the key they give is confirmed beyond any a slip may give.
        QTest::newRow("en one wrong")
            << "en" << QStringList{"s3", "s1", "typo4", "s5", "s2"}
            << "Next step: ask the friend who holds No. 4 to read it out again, or "
               "leave it out. (\u201CNo.\u201D is the number before the \u201C-\u201D "
               "on the paper.)";
        QTest::newRow("zh one wrong") << "zh" << QStringList{"s3", "s1", "typo4", "s5", "s2"}
                                      << "下一步：请持有编号 4 的好友重新读一遍该分片，或不使用它。"
                                         "（编号即纸上“-”前面的数字）";
        // The share with the slip can be read and is named by its number, 2. "4-1g" cannot be
        // read, so its leading 4 is not trusted as a number and the field, 6, is named instead.
        QTest::newRow("en two wrong, one unreadable")
            << "en" << QStringList{"s1", "typo2", "s3", "s4", "s5", "4-1g"}
            << "Next step: ask the friends who hold No. 2 and the key fragment typed in Key Fragment 6 to "
               "read them "
               "out again, or leave them out. (\u201CNo.\u201D is the number before the \u201C-\u201D on "
               "the paper.)";
        // The names follow the order of the fields: number 2 in field 2, then field 6, then number
        // 3 from the foreign share in field 7. The right share s3 has number 3 as well, but it
        // fits and is not the one meant.
        QTest::newRow("zh three wrong")
            << "zh" << QStringList{"s1", "typo2", "s3", "s4", "s5", "4-1g", "other3"}
            << "下一步：请持有编号 2、密钥分片 6 中输入的分片、编号 3 "
               "的好友重新读一遍这些分片，或不使用它们。"
               "（编号即纸上“-”前面的数字）";
        // Without a key, the three readable shares cannot be blamed one by one, so the advice
        // names just the unreadable one. It offers another share instead of leaving one out, and
        // the explanation of "No." is absent because no number is mentioned.
        QTest::newRow("en no key, one unreadable") << "en" << QStringList{"s1", "s2", "other3", "4-1g"}
                                                   << "Next step: ask the friend who holds the key fragment "
                                                      "typed in Key Fragment 4 to read it out again, "
                                                      "or add another friend's key fragment.";
        QTest::newRow("en too few shares")
            << "en" << QStringList{"s1", "s2"} << "Next step: add another friend's key fragment.";
        // Two readable shares are too few, so the bad one is still needed: the advice is to
        // correct or retype it, not to leave it out.
        QTest::newRow("zh too few shares, one unreadable")
            << "zh" << QStringList{"s1", "s2", "\uFF13-ab"}
            << "下一步：请将输入法切换为半角（英文），按上面的提示改正密钥分片 3 "
               "中的分片，或重新输入该分片。";
        // A slip at the keyboard is mended there, before any friend is asked to read a share again.
        QTest::newRow("en letter for a digit, key found without it")
            << "en" << QStringList{"s1", "s2", "s3", "s4", "4-1o"}
            << "Next step: switch the input method to half-width (English) and correct Key "
               "Fragment 5 as said above, or leave it out.";
        // Field 2 is wrong as well, but its friend is not mentioned. The keyboard slip in field 6
        // takes the whole sentence, and field 2 has its turn in a later check.
        QTest::newRow("en full-width before a friend's slip")
            << "en" << QStringList{"s1", "typo2", "s3", "s4", "s5", u"\uFF14-ab"_qs}
            << "Next step: switch the input method to half-width (English) and correct Key "
               "Fragment 6 as said above, or leave it out.";
        // A letter in the index and a letter in the value are treated alike. With two shares left
        // there is no key, so the sentence ends with typing them again.
        QTest::newRow("zh two letters for digits")
            << "zh" << QStringList{"s1", "s2", "I-ab", "4-O1"}
            << "下一步：请将输入法切换为半角（英文），按上面的提示改正密钥分片 3、密钥分片 4 中的分片，"
               "或重新输入这些分片。";
        QTest::newRow("en two letters for digits")
            << "en" << QStringList{"s1", "l-ab", "s2", "4-O1"}
            << "Next step: switch the input method to half-width (English) and correct Key "
               "Fragment 2 and Key Fragment 4 as said above, or type them again.";
        // Four shares fit but three are offered, because the button fills three fields of the main
        // window.
        QTest::newRow("en all fit")
            << "en" << QStringList{"s1", "s2", "s3", "s4"}
            << "Next step: press Use These Key Fragments to put three of them into the main "
               "window.";
    }

    void nextStep()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, tokens);
        QFETCH(QString, nextStep);

        LanguageController language;
        language.setLocale(QLocale(code));
        KeyTestController controller(&language);
        QVERIFY(checkAndWait(controller, texts(tokens)));
        QVERIFY(controller.report());
        // The last line has to be the advice. A line added after it in the summary would make
        // every row of this table fail.
        QCOMPARE(controller.report()->summary.text.split(u'\n').last(), nextStep);
    }

    // Use These Key Fragments takes three fields that rebuild the key on their own: never fewer, and
    // never shares of a key that needs more than three.
    void fieldsToUse_data()
    {
        // Two kinds of index meet in these rows: fields holds positions in the list of shares,
        // while toUse holds positions among the typed fields.
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QList<int>>("fields"); // which of the threshold's shares are typed, by index
        QTest::addColumn<QList<int>>("toUse");

        QTest::newRow("three of three") << 3 << QList<int>{0, 1, 2} << QList<int>{0, 1, 2};
        // The shares at 3, 1, 4 and 0 are typed into fields 0 to 3. The result is fields 0, 1 and
        // 2, which hold shares 3, 1 and 4.
        QTest::newRow("the first three that fit") << 3 << QList<int>{3, 1, 4, 0} << QList<int>{0, 1, 2};
        // Two shares would be enough for this key, but three are still handed over, as the main
        // window takes three.
        QTest::newRow("threshold two, three shares") << 2 << QList<int>{0, 1, 2} << QList<int>{0, 1, 2};
        // The repeated share fills a field without adding anything. Two different shares are left,
        // fewer than three, so nothing is offered although the key itself can be rebuilt.
        QTest::newRow("threshold two, one share twice") << 2 << QList<int>{0, 1, 0} << QList<int>{};
        // Three shares out of a threshold of four do not rebuild the key, so the list must stay
        // empty even with five good ones typed.
        QTest::newRow("threshold four, five shares") << 4 << QList<int>{0, 1, 2, 3, 4} << QList<int>{};
    }

    void fieldsToUse()
    {
        QFETCH(int, threshold);
        QFETCH(QList<int>, fields);
        QFETCH(QList<int>, toUse);

        // New shares are made for each row because the threshold differs; those of initTestCase
        // have a threshold of three.
        const QStringList shares = ShareGenerator::sharesOfKey(key, threshold, 5);
        QStringList typed;
        for (int index : fields)
            typed << shares.at(index);
        // No language is set, as this test compares field numbers and no wording.
        LanguageController language;
        KeyTestController controller(&language);
        QVERIFY(checkAndWait(controller, typed));
        QVERIFY(controller.report());
        QCOMPARE(controller.report()->fieldsToUse, toUse);
    }

    // A result belongs to the texts it was found for. An edit while the check runs drops what it
    // finds; an edit after it took the report away; a new check after an edit reports again.
    void editMakesResultsStale_data()
    {
        // The reported column describes the first check alone. It is therefore true for an edit
        // made afterwards, since the report did exist until then.
        QTest::addColumn<bool>("editWhileChecking");
        QTest::addColumn<bool>("editAfterwards");
        QTest::addColumn<bool>("reported");

        QTest::newRow("no edit") << false << false << true;
        QTest::newRow("edit while checking") << true << false << false;
        QTest::newRow("edit afterwards") << false << true << true;
    }

    void editMakesResultsStale()
    {
        QFETCH(bool, editWhileChecking);
        QFETCH(bool, editAfterwards);
        QFETCH(bool, reported);

        LanguageController language;
        KeyTestController controller(&language);
        QSignalSpy reports(&controller, &KeyTestController::reported);
        QSignalSpy changes(&controller, &KeyTestController::changed);

        controller.check(texts({"s1", "s2", "s3"}));
        // The worker's result reaches the controller only through the event loop, so this edit
        // comes first however fast the check is.
        if (editWhileChecking)
            controller.textEdited();
        // Even with an edit in between, isChecking() must turn false again, or the window would
        // seem to be checking for ever. The dropped result shows in the two lines that follow.
        QVERIFY(QTest::qWaitFor([&controller] { return !controller.isChecking(); }));
        QCOMPARE(reports.count(), reported ? 1 : 0);
        QCOMPARE(controller.report().has_value(), reported);
        // A lower bound and not an exact count, because the edit during the check may send the
        // signal as well.
        QVERIFY(changes.count() >= 2); // when it started, and when it ended

        if (editAfterwards) {
            // The signals of the check are cleared so that the count of 1 below belongs to the
            // edit.
            changes.clear();
            controller.textEdited();
            QCOMPARE(changes.count(), 1);
            QVERIFY(!controller.report());
        }

        // Checked again, the same texts give their report.
        QVERIFY(checkAndWait(controller, texts({"s1", "s2", "s3"})));
        // Both kinds of edit have to leave the controller usable: a stale result must not block or
        // replace that of the new check.
        QVERIFY(controller.report());
        QCOMPARE(controller.report()->fieldsToUse, (QList<int>{0, 1, 2}));
    }

    // Junk far longer than a share gets a row of its own, in the window's language, and is not read.
    void tooLongRow_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("row");
        QTest::newRow("en") << "en"
                            << "Key Fragment 4: too long to be a key fragment";
        QTest::newRow("zh") << "zh"
                            << "密钥分片 4：太长，不是有效的分片";
    }

    void tooLongRow()
    {
        QFETCH(QString, code);
        QFETCH(QString, row);

        LanguageController language;
        language.setLocale(QLocale(code));
        KeyTestController controller(&language);
        // The text is far beyond the 2000 characters in tooFewShares, so length has to be judged
        // without putting all of it into the row.
        QVERIFY(checkAndWait(controller, texts({"s1", "s2", "s3", QString(100000, u'7')})));
        QVERIFY(controller.report());
        QCOMPARE(controller.report()->rows.size(), 4);
        QCOMPARE(controller.report()->rows.at(3).text, row);
        QCOMPARE(controller.report()->rows.at(3).tone, Tone::Error);
        // The junk in field 4 does not spoil the rest: the three good fields are still offered.
        QCOMPARE(controller.report()->fieldsToUse, (QList<int>{0, 1, 2}));
    }

    // Try to Repair is offered where a slip can be to blame, and its proposals are worded in the
    // window's language with what confirms them; nothing changes until one is used.
    void repair_data()
    {
        // offered is checked against canRepair for each row. The found column counts just for rows
        // in which the search is then run.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("tokens");
        // Where the key of s1-s3 already failed: "" nowhere, "this file" or "another file".
        QTest::addColumn<QString>("keyFailedOn");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("keyShown"); // the check names a key by its fingerprint
        QTest::newRow("en, a slip among four")
            << "en" << QStringList{"s1", "typo2", "s3", "s4"} << "" << true << true << true;
        QTest::newRow("zh, a slip among four")
            << "zh" << QStringList{"s1", "typo2", "s3", "s4"} << "" << true << true << true;
        // Offering and finding are separate: three shares that give no key could hide a slip, so
        // the search is offered, but here it comes back with nothing.
        QTest::newRow("en, another deposit's share")
            << "en" << QStringList{"s1", "s2", "other3"} << "" << true << false << false;
        QTest::newRow("zh, all fit") << "zh" << QStringList{"s1", "s2", "s3"} << "" << false << false << true;
        // What a search then finds rests on the file; the window's test goes through it.
        QTest::newRow("en, all fit but the key failed")
            << "en" << QStringList{"s1", "s2", "s3"} << "this file" << true << false << false;
        // A failure is tied to the file it happened on. With another file chosen, the same key
        // still counts as good and its fingerprint is shown.
        QTest::newRow("en, all fit, the key failed on another file")
            << "en" << QStringList{"s1", "s2", "s3"} << "another file" << false << false << true;
        // One of the two shares has a slip, but with fewer than three there is no key to search
        // for, so no repair is offered.
        QTest::newRow("en, two shares")
            << "en" << QStringList{"s1", "typo2"} << "" << false << false << false;
    }

    void repair()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, tokens);
        QFETCH(QString, keyFailedOn);
        QFETCH(bool, offered);
        QFETCH(bool, found);
        QFETCH(bool, keyShown);
        LanguageController language;
        language.setLocale(QLocale(code));
        // This local name hides the member function texts(), which is why the calls below are
        // written this->texts(). It gives access to the same message catalogue, so the expected
        // sentences need not be spelled out here.
        const auto texts = lookupAppLocalizations(QLocale(code));
        if (tokens.size() == 4 && tokens.contains(u"typo2"_qs)) {
            // A slip that still gives a key of the right form with two other shares makes a second key;
            // with share numbers 1-4 the right share 4 is often one slip from it too, and then only
            // the file tells the two apart (the search's own tests cover that).
            for (const QStringList &others :
                 {QStringList{"s1", "s3"}, QStringList{"s1", "s4"}, QStringList{"s3", "s4"}}) {
                // A second route to the key, independent of the controller under test. It tries
                // the slipped share with each of the three pairs that can be formed from s1, s3
                // and s4.
                DecryptController probe;
                const QStringList three = this->texts(others + QStringList{"typo2"});
                for (int i = 0; i < 3; ++i)
                    probe.updateKeyShare(i, three.at(i));
                // A key restored with the slipped share would mean more than one answer, and the
                // exact expectations below would not hold. QSKIP leaves this data row alone; the
                // others still run.
                if (probe.restoreKey())
                    QSKIP("this slip gives a second key of the right form");
            }
        }
        KeyTestController controller(&language);
        // A key fails on a file, which is the key's own here, so that its padding fits.
        QTemporaryDir folder;
        // Writes a file encrypted with the test key and returns its path. QVERIFY returns without
        // a value and so cannot be used in a lambda that returns a QString, hence qFatal.
        const auto keysFile = [&](const QString &name) {
            const QString path = folder.filePath(name);
            if (!EncryptedFileWriter::writeFile(
                    path, EncryptedFileWriter::fileContent(key, QByteArray(16, '\x01'), "the letter")))
                qFatal("cannot write the test file");
            return path;
        };
        const bool keyFailed = !keyFailedOn.isEmpty();
        if (keyFailed) {
            const QString chosen = keysFile(QStringLiteral("letter.bin"));
            // other.bin is written from the same arguments as letter.bin, so the content cannot
            // tell them apart. The identity of the file has to.
            QFile failedOn(keyFailedOn == u"this file" ? chosen : keysFile(QStringLiteral("other.bin")));
            // The file is opened first because the identity is taken from an open file and not
            // from a path.
            QVERIFY(failedOn.open(QIODevice::ReadOnly));
            const std::optional<FileIdentity> identity = identityOfOpenFile(failedOn);
            QVERIFY(identity);
            // Set before the check, so that the check already knows which key failed on which
            // file. The failed key is passed as its fingerprint, together with the file's
            // identity.
            controller.setContext(
                {chosen, QString(), {FailedKey{ShareGenerator::fingerprintOf(key), *identity}}});
        }
        QVERIFY(checkAndWait(controller, this->texts(tokens)));
        QCOMPARE(controller.report()->canRepair, offered);
        // A key that failed is never called fitting again.
        QCOMPARE(controller.report()->fingerprint.has_value(), keyShown);
        // With no repair on offer there is nothing to run, and for a key that failed the outcome
        // of a search is not judged in this test.
        if (!offered || keyFailed)
            return;
        controller.repair();
        QVERIFY(controller.isRepairing());
        QVERIFY(QTest::qWaitFor([&] { return !controller.isRepairing(); }));
        // Kept as a copy, so the later edit, which empties the controller's report, does not
        // affect the values compared here.
        const KeyTestReport report = *controller.report();
        QVERIFY(report.repairSummary);
        if (!found) {
            QVERIFY(report.repairs.isEmpty());
            QStringList names;
            // In the row that gets here, s1, s2 and other3 stand in fields 1 to 3, so the field's
            // position is also the share's number.
            for (int i = 1; i <= tokens.size(); ++i)
                names << texts->shareNumber(i);
            QCOMPARE(report.repairSummary->text, texts->repairNothingFound(texts->shareNames(names)));
            QCOMPARE(report.repairSummary->tone, Tone::Error);
            // With no proposals, index 0 is already out of range, and the answer is an empty list.
            QVERIFY(controller.sharesOfRepair(0).isEmpty());
            return;
        }
        QCOMPARE(report.repairs.size(), 1);
        const QString typed = this->texts({"typo2"}).at(0);
        // The fifth digit after the first dash, which is where the slip is expected. For a text
        // like "2-abcdefghi" the dash is at 1, so at is 6 and points to the e. The 5 in
        // repairReplaced below is the same digit counted from 1.
        const qsizetype at = typed.indexOf(u'-') + 5;
        QCOMPARE(report.repairs.at(0).ways.size(), 1);
        // The row gives the part, the digit's place, what was typed and what belongs there. The
        // right digit is read from the untouched share at the same position, which works because
        // the slip is one digit in place of another.
        QCOMPARE(report.repairs.at(0).ways.at(0).text,
                 texts->repairRow(texts->keyFragmentWithNumber(texts->keyFragment(2), 2),
                                  {texts->repairReplaced(1, 5, typed.mid(at, 1), _shares.at(1).mid(at, 1))}));
        QCOMPARE(report.repairs.at(0).confirmation, texts->repairByShares());
        // Four digits on each side with the typed digit in brackets, to help find the place on the
        // paper. For "2-abcdefghi" that is "abcd[e]fghi". The wrong digit is shown, since that is
        // what the user sees in the field.
        QCOMPARE(report.repairs.at(0).ways.at(0).around,
                 texts->repairAround(typed.mid(at - 4, 4) + u'[' + typed.mid(at, 1) + u']' +
                                     typed.mid(at + 1, 4)));
        QCOMPARE(report.repairSummary->text, texts->repairsFound(1));
        // Three shares are handed over, not four: the second comes back corrected, and the fourth
        // is left out as it is not needed.
        QCOMPARE(controller.sharesOfRepair(0), (QStringList{_shares.at(0), _shares.at(1), _shares.at(2)}));
        // An edit makes the proposals stale.
        controller.textEdited();
        QVERIFY(!controller.report());
        QVERIFY(controller.sharesOfRepair(0).isEmpty());
    }

    void repairWording_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("situation");
        // Two languages times four situations give eight rows. The situation is also the switch
        // the test branches on, so a new name here needs a branch there, or it would end up in the
        // last one.
        for (const char *code : {"en", "zh"}) {
            for (const char *situation : {"content", "tie", "other deposit", "md5 of another file"})
                QTest::addRow("%s, %s", code, situation)
                    << QString::fromLatin1(code) << QString::fromLatin1(situation);
        }
    }

    // What a search with the chosen file says, worded in the window's language: a key the file's
    // content confirms, keys that only the padding supports (a tie, never "the likeliest first"),
    // right-looking shares that the file refuses, and an MD5 value that no key gives.
    void repairWording()
    {
        QFETCH(QString, code);
        QFETCH(QString, situation);
        LanguageController language;
        language.setLocale(QLocale(code));
        const auto texts = lookupAppLocalizations(QLocale(code));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secret.bin"));
        const bool random = situation == u"tie";
        // Readable text, repeated to some length, so that the right key can be recognised by the
        // decrypted content. The "content" situation depends on this.
        const QByteArray plain = QStringLiteral("见字如面，一切安好。\n").toUtf8().repeated(20);

        // Key, shares and slip are drawn anew on each pass, and not every draw leads to the
        // situation wanted. A draw that does not fit is passed over with continue, the first that
        // does is judged and ends the test, and 60 misses in a row are a failure.
        for (int attempt = 0; attempt < 60; ++attempt) {
            const QByteArray fileKey = TestRandom::bytes(24);
            // Three shares with a threshold of three leave no spare one, so the shares alone
            // cannot show which candidate is right. That decision falls to the file or the MD5
            // value.
            const QStringList shares = ShareGenerator::sharesOfKey(fileKey, 3, 3);
            QVERIFY(EncryptedFileWriter::writeFile(
                path, EncryptedFileWriter::fileContent(fileKey, TestRandom::bytes(16), plain)));
            QStringList typed = shares;
            // These three shares agree with each other and give a key, but not the one the file
            // was encrypted with, so correcting a single digit should lead nowhere.
            if (situation == u"other deposit")
                typed = ShareGenerator::sharesOfKey(TestRandom::bytes(24), 3, 3);
            else
                typed[1] = ShareGenerator::withSlip(typed[1], static_cast<int>(TestRandom::next() % 20));
            // The digest of a short text that is not the file's content, so even the right key
            // gives a plain text with another MD5 value.
            const QString md5 =
                situation == u"md5 of another file"
                    ? QString::fromLatin1(
                          QCryptographicHash::hash("another", QCryptographicHash::Md5).toHex())
                    : QString();
            // A new controller for each pass, so no report or context from a rejected draw is
            // carried over.
            KeyTestController controller(&language);
            // Without the file, only the key's form speaks for a candidate: keys tie.
            controller.setContext({random ? std::nullopt : std::optional<QString>(path), md5, {}});
            QVERIFY(checkAndWait(controller, typed));
            // Shares that give a key the file accepts are no case for a repair here.
            if (!controller.report()->canRepair)
                continue;
            controller.repair();
            // The stage has a value while the search runs and none once it has ended, which is
            // checked again after the wait.
            QVERIFY(controller.repairStage().has_value());
            // Up to two minutes instead of the default wait, because a search tries many
            // candidates and takes far longer than a check.
            QVERIFY(QTest::qWaitFor([&] { return !controller.isRepairing(); }, 120000));
            QVERIFY(!controller.repairStage());
            const KeyTestReport report = *controller.report();
            QVERIFY(report.repairSummary);
            // Just the first line is compared with the catalogue; lines after it hold further
            // advice that depends on the draw.
            const QString first = report.repairSummary->text.section(u'\n', 0, 0);
            // The figures the first line states (not the 5 of "MD5"), to ask the catalogue for the
            // same sentence.
            QList<qlonglong> figures;
            // The pattern takes runs of digits that do not directly follow a Latin letter. The
            // counts differ from draw to draw, so they are read from the sentence and put back
            // into the catalogue's version: this tests the wording and the language, not the
            // counts themselves.
            for (const QRegularExpressionMatch &m :
                 QRegularExpression(QStringLiteral("(?<![A-Za-z])\\d+")).globalMatch(first))
                figures.append(m.captured().toLongLong());
            if (situation == u"content") {
                if (report.repairs.isEmpty())
                    continue; // the slip broke no digit that mattered
                QCOMPARE(report.repairSummary->tone, Tone::Success);
                QCOMPARE(first, texts->repairsFound(static_cast<int>(report.repairs.size())));
                // Compared as a beginning, because a further line may follow when there is more
                // than one way to the same key.
                const QString confirmation = texts->repairByContent(texts->contentText());
                QVERIFY(report.repairs.at(0).confirmation.startsWith(confirmation));
                // One proposal stands for one key, and its ways are the different corrections that
                // lead to it.
                const auto twins = report.repairs.at(0).ways.size();
                if (twins > 1)
                    QCOMPARE(report.repairs.at(0).confirmation,
                             confirmation + u'\n' + texts->repairTwins(static_cast<int>(twins)));
                // Each way gives the main window three shares, and no way beyond them any.
                for (int way = 0; way < twins; ++way)
                    QCOMPARE(controller.sharesOfRepair(0, way).size(), 3);
                // Ways are counted from 0, so the number of ways is the first index out of range.
                // It must give an empty list, just as an unknown proposal does.
                QVERIFY(controller.sharesOfRepair(0, static_cast<int>(twins)).isEmpty());
            } else if (situation == u"tie") {
                // A tie needs at least two proposals, so a draw with fewer is passed over.
                if (report.repairs.size() < 2)
                    continue; // the padding check let only the right key through
                // Keys were found, but nothing singles one out, so the summary must not look like
                // a success.
                QCOMPARE(report.repairSummary->tone, Tone::Error);
                QCOMPARE(figures.size(), 3);
                QCOMPARE(first,
                         texts->repairTie(static_cast<int>(figures[0]), figures[1], figures[2], false));
                // The stated number may be larger than the list, because not every key found has
                // to be listed, but it can never be smaller.
                QVERIFY(figures[0] >= report.repairs.size());
                QCOMPARE(figures[1], figures[2]);
                for (const KeyTestReport::Repair &repair : report.repairs)
                    QVERIFY(repair.confirmation.startsWith(texts->repairByFormat()));
            } else if (situation == u"other deposit") {
                QVERIFY(report.repairs.isEmpty());
                QCOMPARE(report.repairSummary->tone, Tone::Error);
                // Both figures are needed to rebuild the sentence. The size is checked first,
                // since the index operator below requires them to exist.
                QCOMPARE(figures.size(), 2);
                QCOMPARE(first, texts->repairOtherDeposit(figures[0], figures[1]));
            } else {
                // The file itself would accept the right key here. It is the MD5 value that rules
                // out each candidate, so no proposal may be left.
                QVERIFY(report.repairs.isEmpty());
                QCOMPARE(first, texts->repairMd5NoneMatched());
            }
            // One fitting draw is enough, so the remaining attempts are not made.
            return;
        }
        QFAIL("no case of this kind came up");
    }

    // The findings are worded when asked for: a change of language rewords the same report.
    void reportFollowsTheLanguage()
    {
        LanguageController language;
        language.setLocale(QLocale(QStringLiteral("en")));
        KeyTestController controller(&language);
        QVERIFY(checkAndWait(controller, texts({"s1", "s2", "s3"})));
        QCOMPARE(controller.report()->rows.constFirst().text, u"Key Fragment 1 (No. 1): fits"_qs);

        // Connected after the check has ended, so the signals of the check are not counted with
        // that of the language change.
        QSignalSpy changes(&controller, &KeyTestController::changed);
        language.setLocale(QLocale(QStringLiteral("zh")));
        // The signal has arrived by the time setLocale returns, without the event loop running. No
        // new check is needed, and the report read below is the old result in new words.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(controller.report()->rows.constFirst().text, u"密钥分片 1（编号 1）：相符"_qs);
        QCOMPARE(controller.report()->summary.text,
                 u"所有分片相符，可重组出有效的 AES-256 密钥。没有多余的分片可用于交叉核对。\n"
                 u"下一步：点击“使用这些分片”，将其中三个填入主窗口。"_qs);
    }
};

// The guiless main creates a QCoreApplication, which provides the event loop these tests need
// without a display. The .moc file is included below it because the class with Q_OBJECT is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestKeyTestController)
#include "test_key_test_controller.moc"
