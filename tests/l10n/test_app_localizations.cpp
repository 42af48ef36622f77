/*
 * Compares the texts returned by the English and Chinese tables, character for character, with the
 * wording expected here, and checks which locales get a table at all. Test data travels in rows: a
 * _data function stores an accessor, or a callable that fills in values, next to the expected
 * texts, and the test of the same name applies it to a new table for each language. One test has
 * no expected wording and instead checks rules that the failure messages must keep. The tests
 * share no state, so they can run in any order or alone.
 */
#include "l10n/app_localizations.h"

#include <QTest>

#include <QSet>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

using Text = QString (AppLocalizations::*)() const;
// A text with its values filled in, taken from one table.
using Finding = std::function<QString(const AppLocalizations &)>;

// Returns a new table owned by the caller. In an expression such as english()->md5Incomplete(1)
// the table lives until the whole expression ends, so keep the returned text, not a pointer or
// reference into the table.
std::unique_ptr<AppLocalizations> english()
{
    return lookupAppLocalizations(QLocale(QLocale::English));
}

// Names the language without a script or territory; lookup_data covers the regional variants,
// which all have to give this same wording.
std::unique_ptr<AppLocalizations> chinese()
{
    return lookupAppLocalizations(QLocale(QLocale::Chinese));
}

} // namespace

// Qt Test keeps row values by meta-type, so these types must be declared before a column uses
// them. The macro specialises a Qt template and has to stand at global scope, which is why it
// follows the closed namespace.
Q_DECLARE_METATYPE(Text)
Q_DECLARE_METATYPE(Finding)
Q_DECLARE_METATYPE(DecryptionFailure)

class TestAppLocalizations : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the functions by name: plainTexts_data runs first, then plainTexts once for
    // each row it added. Renaming one without the other leaves the test without its rows.
    void plainTexts_data();
    void plainTexts();
    void incompleteMd5_data();
    void incompleteMd5();
    void besideFixedMessages_data();
    void besideFixedMessages();
    void causeTexts_data();
    void causeTexts();
    // Has no _data partner, so it runs once and loops over the causes itself.
    void everyCauseInEachLanguage();
    void keyFragment_data();
    void keyFragment();
    void keyTestFindings_data();
    void keyTestFindings();
    void officialWebsite_data();
    void officialWebsite();
    void officialWebsiteAddressIsTheBuildSetting();
    void lookup_data();
    void lookup();
    void unsupportedLanguageThrows_data();
    void unsupportedLanguageThrows();
};

void TestAppLocalizations::plainTexts_data()
{
    // Column names and types must match the QFETCH lines in plainTexts exactly; a mismatch shows
    // up when the test runs, not when it compiles. Values in a row follow the order of the
    // columns.
    QTest::addColumn<Text>("text");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("zh");

    // Every key without a placeholder; keyFragment and officialWebsite are tested with values below.
    auto row = [](const char *key, Text text, const char *en, const char *zh) {
        QTest::newRow(key) << text << QString::fromUtf8(en) << QString::fromUtf8(zh);
    };
    row("keyFragments", &AppLocalizations::keyFragments, "Key Fragments", "密钥分片");
    row("restoreKeyButton", &AppLocalizations::restoreKeyButton, "Restore Key", "重组密钥");
    row("restoredAesKey", &AppLocalizations::restoredAesKey, "Restored AES Key", "重组后的AES密钥");
    row("encryptedFile", &AppLocalizations::encryptedFile, "Encrypted File", "加密文件");
    row("noFileSelected", &AppLocalizations::noFileSelected, "No file selected", "未选择文件");
    row("selectFile", &AppLocalizations::selectFile, "Select File", "选择文件");
    row("md5Label", &AppLocalizations::md5Label, "MD5 Value (Secret ID)", "MD5值（秘密ID）");
    row("md5Hint", &AppLocalizations::md5Hint, "Please enter MD5 value (Secret ID)", "请输入MD5值（秘密ID）");
    row("md5MatchesDecryptedFile", &AppLocalizations::md5MatchesDecryptedFile, "Matches the decrypted file",
        "与解密后的文件一致");
    row("md5MatchesEncryptedFile", &AppLocalizations::md5MatchesEncryptedFile,
        "Matches the encrypted file: the file is intact, but this does not vouch for the decrypted file",
        "与加密文件一致：文件完好，但这不能证明解密后的文件正确");
    row("md5DoesNotMatch", &AppLocalizations::md5DoesNotMatch,
        "Does not match this file: the MD5 value may be mistyped, the file may be damaged, or the key may be "
        "wrong. Do not rely on the decrypted file until this is resolved.",
        "与此文件不一致：MD5值可能输入有误，文件可能已损坏，或密钥有误。在查明原因之前，请勿信赖解密后的文件"
        "。");
    row("startDecryption", &AppLocalizations::startDecryption, "Start Decryption", "开始解密");
    row("fileMenu", &AppLocalizations::fileMenu, "File(F)", "文件(F)");
    row("openEncryptedFile", &AppLocalizations::openEncryptedFile, "Open Encrypted File...",
        "打开加密文件...");
    row("exitApp", &AppLocalizations::exitApp, "Exit", "退出");
    row("toolsMenu", &AppLocalizations::toolsMenu, "Tools(T)", "工具(T)");
    row("keyTestTool", &AppLocalizations::keyTestTool, "Key Test Tool", "密钥测试工具");
    row("keyTestComingSoon", &AppLocalizations::keyTestComingSoon, "Key test tool coming soon...",
        "密钥测试工具即将推出...");
    row("languageMenu", &AppLocalizations::languageMenu, "Language(L)", "语言(L)");
    row("helpMenu", &AppLocalizations::helpMenu, "Help(H)", "帮助(H)");
    row("manual", &AppLocalizations::manual, "Manual", "使用说明");
    row("userGuide", &AppLocalizations::userGuide, "User Guide", "使用说明");
    // The line breaks are part of the expected text. Adjacent literals join without a separator,
    // so each step needs its own \n except the last one.
    row("userGuideContent", &AppLocalizations::userGuideContent,
        "Decryption Tool Instructions:\n\n"
        "1. Collect key fragments from each friend\n"
        "2. Fill in at least 3 key fragments (for example, with 5 friends as trustees)\n"
        "3. Click to reconstruct the key\n"
        "4. Select the encrypted secret file and fill in the MD5 value (Secret ID)\n"
        "5. Click the decrypt button",
        "解密工具使用步骤：\n\n"
        "1. 凑齐每个好友手上的密钥分片\n"
        "2. 至少填写3个以上密钥分片（以5个好友托管为例）\n"
        "3. 点击重组密钥\n"
        "4. 选择托管的加密后的秘密文件并填写MD5值（秘密ID）\n"
        "5. 点击解密按钮");
    row("about", &AppLocalizations::about, "About", "关于");
    // The one row whose two texts are equal. plainTexts requires equality for this accessor and a
    // difference for the others, so another untranslated text would fail there even if both
    // columns matched.
    row("appName", &AppLocalizations::appName, "Veldrin", "Veldrin");
    row("aboutDescription", &AppLocalizations::aboutDescription,
        "This is a dedicated decryption tool for Quorvane. For maximum security, please disconnect from the "
        "internet while operating.",
        "这是阔梵专用秘密解密程序，如果您对安全有极高要求，请拔下网线操作。");
    row("viewLicenses", &AppLocalizations::viewLicenses, "View licenses", "查看许可");
    row("licenses", &AppLocalizations::licenses, "Licenses", "许可");
    row("closeDialog", &AppLocalizations::closeDialog, "Close", "关闭");
    row("checkShares", &AppLocalizations::checkShares, "Check Key Fragments", "检测分片");
    row("useTheseShares", &AppLocalizations::useTheseShares, "Use These Key Fragments", "使用这些分片");
    row("shareFits", &AppLocalizations::shareFits, "fits", "相符");
    row("shareDoesNotFit", &AppLocalizations::shareDoesNotFit, "does not fit with the other key fragments",
        "与其他分片不符");
    row("shareCannotBeChecked", &AppLocalizations::shareCannotBeChecked, "cannot be checked", "无法判断");
    row("shareTooLong", &AppLocalizations::shareTooLong, "too long to be a key fragment",
        "太长，不是有效的分片");
    row("noValidKey", &AppLocalizations::noValidKey,
        "No combination of these key fragments rebuilds a valid key. Check them for typing mistakes, or add "
        "another "
        "friend's key fragment. A friend may also have handed over a key fragment of a different deposit "
        "(another secret).",
        "这些分片的任何组合都无法重组出有效的密钥。请检查是否有输入错误，或添加其他好友的分片。"
        "也可能有好友交来的是另一份托管（另一个秘密）的分片。");
    row("tooFewShares", &AppLocalizations::tooFewShares, "Enter at least 3 key fragments.",
        "请至少输入3个分片。");
    row("decryptionProgress", &AppLocalizations::decryptionProgress, "Decryption progress", "解密进度");
    row("showShares", &AppLocalizations::showShares, "Show key fragments", "显示分片");
    // Ends in the single character U+2026, while openEncryptedFile above ends in three full stops.
    // The comparison is exact, so the two forms cannot be exchanged.
    row("findWrongShare", &AppLocalizations::findWrongShare, "Find the Wrong Key Fragment\u2026",
        "查找有误的分片…");
    row("nextStepAddShare", &AppLocalizations::nextStepAddShare,
        "Next step: add another friend's key fragment.", "下一步：请添加其他好友的分片。");
    row("showInFolder", &AppLocalizations::showInFolder, "Show in Folder", "在文件夹中显示");
    row("decryptIntoAnotherFolder", &AppLocalizations::decryptIntoAnotherFolder,
        "Decrypt into Another Folder\u2026", "解密到其他文件夹…");
    row("allFiles", &AppLocalizations::allFiles, "All Files", "所有文件");
}

namespace {

// True if at least one UTF-16 unit lies in U+4E00 to U+9FFF, the main block of Chinese characters.
// For example 密 (U+5BC6) counts, but the Chinese full stop U+3002 and full-width punctuation lie
// outside the range. Empty text gives false.
bool hasChinese(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

} // namespace

void TestAppLocalizations::incompleteMd5_data()
{
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("zh");
    // The two rows are the ends of the range from 1 to 31 typed digits; an MD5 value has 32.
    // "digits" stays plural even for 1 because it belongs to the 32.
    QTest::newRow("one") << 1 << "The MD5 value is incomplete: 1 of 32 digits."
                         << "MD5值不完整：已输入 1 位，应为 32 位。";
    QTest::newRow("31") << 31 << "The MD5 value is incomplete: 31 of 32 digits."
                        << "MD5值不完整：已输入 31 位，应为 32 位。";
}

void TestAppLocalizations::incompleteMd5()
{
    QFETCH(int, digits);
    QFETCH(QString, en);
    QFETCH(QString, zh);
    QCOMPARE(english()->md5Incomplete(digits), en);
    QCOMPARE(chinese()->md5Incomplete(digits), zh);
}

void TestAppLocalizations::besideFixedMessages_data()
{
    // The column holds callables, not Text pointers, because some of these messages take
    // arguments, which a pointer to a member function without parameters cannot carry.
    QTest::addColumn<Finding>("finding");
    QTest::addColumn<QString>("en");

    // The Finding parameter turns each lambda into the column's exact type. Streaming a lambda
    // into the row directly would offer the closure's own type, which does not match the column.
    auto row = [](const char *name, Finding finding, const char *en) {
        QTest::newRow(name) << finding << QString::fromUtf8(en);
    };
    row(
        "no file", [](const AppLocalizations &l) { return l.besideNoFileChosen(); },
        "Please choose the encrypted file first.");
    row(
        "no key", [](const AppLocalizations &l) { return l.besideNoKeyRestored(); },
        "Please press the Restore Key button first.");
    row(
        "failed", [](const AppLocalizations &l) { return l.besideDecryptionFailed(); }, "Decryption failed.");
    row(
        "succeeded", [](const AppLocalizations &l) { return l.besideDecryptionSucceeded(); },
        "Decryption complete! Output file: the path above.");
    // The number needed comes first, then the number present. Swapped, the text would say that 2
    // are needed and 3 are there.
    row(
        "too few shares", [](const AppLocalizations &l) { return l.besideTooFewShares(3, 2); },
        "Key restoration failed: at least 3 valid key fragments are needed, only 2 now.");
    row(
        "restoration failed", [](const AppLocalizations &l) { return l.besideRestorationFailed(); },
        "Key restoration failed: the key fragments may be invalid or malformed.");
    // The error's own text goes in as it is; one without a text is called unknown, not left blank.
    row(
        "decryption error", [](const AppLocalizations &l) { return l.besideDecryptionError("bad_alloc"); },
        "Error during decryption: bad_alloc");
    // The fallback brings its own full stop, "unknown error.", whereas nothing is added after a
    // given text: "bad_alloc" above ends without one.
    row(
        "decryption error, unknown", [](const AppLocalizations &l) { return l.besideDecryptionError({}); },
        "Error during decryption: unknown error.");
    // The error text itself looks like a QString::arg placeholder. It has to come out as "%1", so
    // it must not pass through a further substitution after it was inserted.
    row(
        "restoration error", [](const AppLocalizations &l) { return l.besideRestorationError("%1"); },
        "Key restoration error: %1");
    row(
        "restoration error, unknown", [](const AppLocalizations &l) { return l.besideRestorationError({}); },
        "Key restoration error: unknown error.");
}

// The English beside the fixed Chinese messages; the Chinese interface puts nothing beside them.
void TestAppLocalizations::besideFixedMessages()
{
    QFETCH(Finding, finding);
    QFETCH(QString, en);
    QCOMPARE(finding(*english()), en);
    // An empty text compares equal to a null QString, so this asks for no characters and does not
    // tell the two apart.
    QCOMPARE(finding(*chinese()), QString());
}

void TestAppLocalizations::causeTexts_data()
{
    QTest::addColumn<DecryptionFailure>("cause");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("zh");
    const auto causeRow = [](const char *name, DecryptionFailure cause, const QString &en,
                             const QString &zh) { QTest::newRow(name) << cause << en << zh; };
    // The message quotes the button text of decryptIntoAnotherFolder in both languages. Nothing
    // here ties the two together, so a renamed button needs its new name in this row and the next
    // one as well.
    causeRow("DiskFull", DecryptionFailure::DiskFull,
             "There is not enough free space on this disk for the decrypted file. Free some space, or press "
             "Decrypt into Another Folder… below and choose a folder on another disk.",
             "磁盘空间不足，无法写入解密后的文件。请清理出空间，或点击下方的“解密到其他文件夹…”，选择另一个磁"
             "盘上的文件夹。");
    causeRow("NoPermission", DecryptionFailure::NoPermission,
             "The decrypted file cannot be written in this folder. Press Decrypt into Another Folder… below "
             "and choose a folder you can write to, such as Documents.",
             "无法在此文件夹中写入解密后的文件。请点击下方的“解密到其他文件夹…”，选择一个可以写入的文件夹（例"
             "如“文档”）。");
    // Quotes the menu path with the wording of toolsMenu and keyTestTool, but without the "(T)"
    // that the menu's own label carries.
    causeRow("WrongKeyOrDamaged", DecryptionFailure::WrongKeyOrDamaged,
             "The key does not open this file. Check the key fragments with Tools → Key Test Tool; the file "
             "may also be "
             "damaged.",
             "此密钥无法打开该文件。请用“工具 → 密钥测试工具”检查密钥分片；文件也可能已损坏。");
    // No failure means no text in either language. Such an empty text could not pass the sentence
    // checks in everyCauseInEachLanguage.
    causeRow("None", DecryptionFailure::None, QString(), QString());
}

void TestAppLocalizations::causeTexts()
{
    QFETCH(DecryptionFailure, cause);
    QFETCH(QString, en);
    QFETCH(QString, zh);
    QCOMPARE(english()->cause(cause), en);
    QCOMPARE(chinese()->cause(cause), zh);
}

// Needs no expected wording, so a newly added cause is checked without a new row here, provided
// decryptionFailureCount grows with it.
void TestAppLocalizations::everyCauseInEachLanguage()
{
    std::vector<Finding> causes;
    // Visits the values from 1 up to one below the count; with a count of 5 that would be 1, 2, 3
    // and 4. The lambda copies the number, because it is called after this loop has ended and a
    // reference to the loop variable would dangle.
    for (int cause = 1; cause < decryptionFailureCount; ++cause)
        causes.push_back([cause](const AppLocalizations &texts) {
            // The cast relies on the enumerators being numbered without gaps, since each number in
            // the range is taken for a real cause.
            return texts.cause(static_cast<DecryptionFailure>(cause));
        });
    // These two messages have accessors of their own and are not reached through cause(). mem_fn
    // makes them callable with a table, so they go through the same checks.
    causes.push_back(std::mem_fn(&AppLocalizations::md5MatchesEncryptedFileKeyWrong));
    causes.push_back(std::mem_fn(&AppLocalizations::folderNotOpened));
    // Shared by both languages and all messages, so two causes that ended up with the same wording
    // are found in either language.
    QSet<QString> seen;
    for (const Finding &cause : causes) {
        const QString en = cause(*english());
        const QString zh = cause(*chinese());
        // Whole sentences, each its own, and no Chinese in the English interface.
        QVERIFY2(en.endsWith(u'.') && !hasChinese(en), qPrintable(en));
        // The full stop U+3002 is outside the range hasChinese looks at, so the second condition
        // still demands real Chinese characters and not just the right ending.
        QVERIFY2(zh.endsWith(QChar(0x3002)) && hasChinese(zh), qPrintable(zh));
        // Must come before the insertion below, or each text would find itself. Equal English and
        // Chinese texts need no check here: the two conditions above already exclude them, as one
        // must lack Chinese characters and the other must have them.
        QVERIFY2(!seen.contains(en) && !seen.contains(zh), qPrintable(en));
        seen << en << zh;
    }
}

void TestAppLocalizations::plainTexts()
{
    QFETCH(Text, text);
    QFETCH(QString, en);
    QFETCH(QString, zh);

    // unique_ptr has no ->* operator, hence the raw pointer from get(). The temporary owner lives
    // until the end of the statement, so the pointer stays valid during the call.
    QCOMPARE((english().get()->*text)(), en);
    QCOMPARE((chinese().get()->*text)(), zh);
    // Only the program's name is the same in both languages.
    QCOMPARE(en == zh, text == &AppLocalizations::appName);
}

void TestAppLocalizations::keyFragment_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("zh");

    QTest::newRow("first") << 1 << "Key Fragment 1" << QString::fromUtf8("密钥分片 1");
    QTest::newRow("third") << 3 << "Key Fragment 3" << QString::fromUtf8("密钥分片 3");
    QTest::newRow("two digits") << 12 << "Key Fragment 12" << QString::fromUtf8("密钥分片 12");
    // The number is printed as it is passed, with no offset and no special case for 0. A caller
    // counting from 0 has to add 1 itself to get "Key Fragment 1" for its first field.
    QTest::newRow("zero") << 0 << "Key Fragment 0" << QString::fromUtf8("密钥分片 0");
}

void TestAppLocalizations::keyFragment()
{
    QFETCH(int, n);
    QFETCH(QString, en);
    QFETCH(QString, zh);

    QCOMPARE(english()->keyFragment(n), en);
    QCOMPARE(chinese()->keyFragment(n), zh);
}

void TestAppLocalizations::keyTestFindings_data()
{
    QTest::addColumn<Finding>("finding");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("zh");

    // Inserted unchanged in both languages, so the English result contains Chinese too. Its
    // half-width colon also stays, next to the full-width one that the Chinese sentence adds.
    const QString reason = QStringLiteral("分片格式错误:无效的数值");
    auto row = [](const char *name, Finding finding, const char *en, const char *zh) {
        QTest::newRow(name) << finding << QString::fromUtf8(en) << QString::fromUtf8(zh);
    };
    // Results are built by nesting: keyFragment(2) gives "Key Fragment 2" and shareResult joins it
    // to the verdict with ": " or "：". Both parts must come from the same table l, or the
    // languages would mix.
    row(
        "row", [](const AppLocalizations &l) { return l.shareResult(l.keyFragment(2), l.shareFits()); },
        "Key Fragment 2: fits", "密钥分片 2：相符");
    // Captures the reason by value: the row outlives this function, which has returned by the time
    // the test calls the lambda.
    row(
        "not valid", [reason](const AppLocalizations &l) { return l.shareNotValid(reason); },
        "not a valid key fragment: 分片格式错误:无效的数值", "不是有效的分片：分片格式错误:无效的数值");
    row(
        "row with the share's number",
        [](const AppLocalizations &l) {
            // The field number 2 and the share's own number 4 differ on purpose of the check:
            // exchanged values would give "Key Fragment 4 (No. 2)" and fail.
            return l.shareResult(l.keyFragmentWithNumber(l.keyFragment(2), 4), l.shareDoesNotFit());
        },
        "Key Fragment 2 (No. 4): does not fit with the other key fragments",
        "密钥分片 2（编号 4）：与其他分片不符");
    row(
        "full-width", [](const AppLocalizations &l) { return l.faultFullWidth(QStringLiteral("\uFF0D")); },
        "contains the full-width character \u201C\uFF0D\u201D: switch the input method to half-width and "
        "type the "
        "key fragment again",
        "含有全角字符“－”：请将输入法切换为半角后重新输入该分片");
    row(
        "one name", [](const AppLocalizations &l) { return l.shareNames({l.shareNumber(4)}); }, "No. 4",
        "编号 4");
    // Three names show both English separators, a comma between the first two and "and" without a
    // comma before the last. Chinese uses the same mark 、 throughout. A single name, as in the row
    // above, gets no separator.
    row(
        "three names",
        [](const AppLocalizations &l) {
            return l.shareNames({l.shareNumber(4), l.shareNumber(12), l.keyFragment(3)});
        },
        "No. 4, No. 12 and Key Fragment 3", "编号 4、编号 12、密钥分片 3");
    // The 1 selects the singular: "leave it out" and 它. The next row passes 2 and gets "leave them
    // out" and 它们.
    row(
        "correct one share or leave it out",
        [](const AppLocalizations &l) { return l.nextStepRetypeOrLeaveOut(l.keyFragment(5), 1); },
        "Next step: switch the input method to half-width (English) and correct Key Fragment 5 "
        "as said above, or leave it out.",
        "下一步：请将输入法切换为半角（英文），按上面的提示改正密钥分片 5 中的分片，或不使用它。");
    row(
        "correct two shares or leave them out",
        [](const AppLocalizations &l) {
            // The names arrive already joined into one text, so their count must be passed
            // separately and has to agree with the list: two names here, hence 2.
            return l.nextStepRetypeOrLeaveOut(l.shareNames({l.keyFragment(2), l.keyFragment(7)}), 2);
        },
        "Next step: switch the input method to half-width (English) and correct Key Fragment 2 "
        "and Key Fragment 7 as said above, or leave them out.",
        "下一步：请将输入法切换为半角（英文），按上面的提示改正密钥分片 2、密钥分片 7 "
        "中的分片，或不使用它们。");
    row(
        "share typed in a field", [](const AppLocalizations &l) { return l.shareTypedIn(6); },
        "the key fragment typed in Key Fragment 6", "密钥分片 6 中输入的分片");
    // The note follows a space in English, but comes directly after the full stop in Chinese,
    // within full-width brackets.
    row(
        "next step with the number's note",
        [](const AppLocalizations &l) { return l.withShareNumberNote(l.nextStepAddShare()); },
        "Next step: add another friend's key fragment. (\u201CNo.\u201D is the number before the "
        "\u201C-\u201D on "
        "the paper.)",
        "下一步：请添加其他好友的分片。（编号即纸上“-”前面的数字）");
    row(
        "same as", [](const AppLocalizations &l) { return l.shareSameAs(3); }, "same as Key Fragment 3",
        "与密钥分片 3 相同");
    row(
        "same index", [](const AppLocalizations &l) { return l.shareSameIndex(10); },
        "same index as Key Fragment 10", "与密钥分片 10 序号相同");
    // The share's own number of parts comes first, then that of the others. The next row has 1 as
    // its first value and expects the English singular "1 part"; the Chinese wording does not
    // change.
    row(
        "parts", [](const AppLocalizations &l) { return l.sharePartCount(3, 2); },
        "has 3 parts, the others have 2", "有 3 段，其他分片有 2 段");
    row(
        "one part", [](const AppLocalizations &l) { return l.sharePartCount(1, 2); },
        "has 1 part, the others have 2", "有 1 段，其他分片有 2 段");
    // The argument is the key length in bits and appears directly in the name, so 256 gives
    // AES-256. A length in bytes would print AES-32.
    row(
        "all fit", [](const AppLocalizations &l) { return l.allSharesFit(256); },
        "All key fragments fit together. They rebuild a valid AES-256 key.",
        "所有分片相符，可重组出有效的 AES-256 密钥。");
    row(
        "all fit, none left over", [](const AppLocalizations &l) { return l.allSharesFitNoneLeftOver(128); },
        "All key fragments fit together. They rebuild a valid AES-128 key. No key fragment is left over to "
        "cross-check "
        "them.",
        "所有分片相符，可重组出有效的 AES-128 密钥。没有多余的分片可用于交叉核对。");
    // Takes the number of fitting shares first and the key length in bits second. Swapped, the
    // text would speak of 192 key fragments and an AES-4 key.
    row(
        "some fit", [](const AppLocalizations &l) { return l.someSharesFit(4, 192); },
        "4 key fragments fit together and rebuild a valid AES-192 key. The others are wrong or belong to "
        "another "
        "secret.",
        "有 4 个分片相符，可重组出有效的 AES-192 密钥。其余分片有误或属于其他秘密。");
    // The fingerprint comes in already grouped; the text adds the label and keeps the space
    // between the groups.
    row(
        "fingerprint",
        [](const AppLocalizations &l) { return l.keyFingerprint(QStringLiteral("0A1B 2C3D")); },
        "Key fingerprint: 0A1B 2C3D", "密钥指纹：0A1B 2C3D");
}

void TestAppLocalizations::keyTestFindings()
{
    QFETCH(Finding, finding);
    QFETCH(QString, en);
    QFETCH(QString, zh);

    QCOMPARE(finding(*english()), en);
    QCOMPARE(finding(*chinese()), zh);
}

void TestAppLocalizations::officialWebsite_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("zh");

    QTest::newRow("web address") << "https://example.org/"
                                 << "Quorvane Official Website: https://example.org/"
                                 << QString::fromUtf8("阔梵官方网站：https://example.org/");
    // The address is a value, never a format: its own markers stay as they are.
    QTest::newRow("marker in address") << "https://example.org/%1%2"
                                       << "Quorvane Official Website: https://example.org/%1%2"
                                       << QString::fromUtf8("阔梵官方网站：https://example.org/%1%2");
}

// Passes the address in, so the expected texts do not depend on the address this build was
// configured with.
void TestAppLocalizations::officialWebsite()
{
    QFETCH(QString, address);
    QFETCH(QString, en);
    QFETCH(QString, zh);

    QCOMPARE(english()->officialWebsite(address), en);
    QCOMPARE(chinese()->officialWebsite(address), zh);
}

void TestAppLocalizations::officialWebsiteAddressIsTheBuildSetting()
{
    // The macro must be defined as a string literal for this test's build too, with the same value
    // the program gets; otherwise this does not compile or the comparison fails.
    QCOMPARE(officialWebsiteAddress(), QString::fromUtf8(VELDRIN_OFFICIAL_WEBSITE));
    // Two empty strings would pass the comparison above, so an empty setting has to be ruled out
    // separately.
    QVERIFY(!officialWebsiteAddress().isEmpty());
}

void TestAppLocalizations::lookup_data()
{
    QTest::addColumn<QLocale>("locale");
    // One text is enough to tell which table was returned, because keyFragments differs between
    // the two languages.
    QTest::addColumn<QString>("keyFragments");

    const QString en = QStringLiteral("Key Fragments");
    const QString zh = QString::fromUtf8("密钥分片");
    QTest::newRow("en") << QLocale("en") << en;
    QTest::newRow("en_US") << QLocale("en_US") << en;
    QTest::newRow("en_GB") << QLocale("en_GB") << en;
    QTest::newRow("en_AU") << QLocale(QLocale::English, QLocale::Australia) << en;
    QTest::newRow("zh") << QLocale("zh") << zh;
    QTest::newRow("zh_CN") << QLocale("zh_CN") << zh;
    // Locales that use traditional characters, here Taiwan and below Hong Kong, expect the same
    // simplified wording: the language alone decides, not the script or territory.
    QTest::newRow("zh_TW") << QLocale("zh_TW") << zh;
    QTest::newRow("zh_Hant_HK") << QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::HongKong)
                                << zh;
    QTest::newRow("zh_Hans_SG") << QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::Singapore)
                                << zh;
}

void TestAppLocalizations::lookup()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, keyFragments);

    // Both functions must agree on each locale: here it is supported and gets a table, in
    // unsupportedLanguageThrows it is neither.
    QVERIFY(isSupportedLocale(locale));
    QCOMPARE(lookupAppLocalizations(locale)->keyFragments(), keyFragments);
}

void TestAppLocalizations::unsupportedLanguageThrows_data()
{
    QTest::addColumn<QLocale>("locale");

    QTest::newRow("fr") << QLocale("fr");
    QTest::newRow("de_DE") << QLocale("de_DE");
    QTest::newRow("ja_JP") << QLocale("ja_JP");
    // Cantonese is written with Chinese characters but is a language of its own.
    QTest::newRow("yue") << QLocale(QLocale::Cantonese);
    // The C locale has a language value of its own, so it does not count as English. QLocale also
    // falls back to it for a name it does not recognise, which therefore ends in the exception and
    // not in an English table.
    QTest::newRow("C") << QLocale::c();
}

void TestAppLocalizations::unsupportedLanguageThrows()
{
    QFETCH(QLocale, locale);

    QVERIFY(!isSupportedLocale(locale));
    // An unsupported locale gives neither a null pointer nor a default table. Callers with an
    // arbitrary locale must ask isSupportedLocale first or catch this exception.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, lookupAppLocalizations(locale));
}

// Runs the tests with a QCoreApplication, so no display is needed; a test that creates widgets
// could not be added under this macro. The include below is needed because the Q_OBJECT class is
// defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestAppLocalizations)
#include "test_app_localizations.moc"
