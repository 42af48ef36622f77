/*
 * Supplies the Chinese wording as one AppLocalizations object, building each message from fixed
 * text and the values passed in. The class and its helper sit in an unnamed namespace, so other
 * source files get the texts through makeChineseLocalizations() and the base class. The class adds
 * no data of its own, so calls need no order. Values go in through QString::arg(), which fills the
 * lowest-numbered marker first, wherever it stands in the sentence. Some messages quote menu and
 * button labels, so a label and the messages that quote it must change together.
 */
#include "l10n/app_localizations.h"

namespace {

// Chinese sets a number apart from the characters around it, as in "编号 2 的好友", but a name that
// ends in a character runs straight on: "密钥分片 3 中输入的分片的好友".
QString spacedAfterNumber(const QString &name)
{
    // The emptiness test has to come first, because back() must not be called on an empty string;
    // an empty name comes back unchanged. In a list just the last name counts: "编号 2、编号 5" gets
    // its space after the 5.
    return !name.isEmpty() && name.back().isDigit() ? name + u' ' : name;
}

// The Chinese screen texts.
class AppLocalizationsZh final : public AppLocalizations
{
public:
    QString keyFragments() const override { return QStringLiteral("密钥分片"); }

    // The number is printed as passed, with no shift from a zero-based index: 3 gives "密钥分片 3".
    // shareSameAs(), shareSameIndex() and shareTypedIn() spell out the same name, so new wording
    // here has to be carried over to them.
    QString keyFragment(int n) const override { return QStringLiteral("密钥分片 %1").arg(n); }

    QString restoreKeyButton() const override { return QStringLiteral("重组密钥"); }

    QString restoredAesKey() const override { return QStringLiteral("重组后的AES密钥"); }

    QString encryptedFile() const override { return QStringLiteral("加密文件"); }

    QString noFileSelected() const override { return QStringLiteral("未选择文件"); }

    QString selectFile() const override { return QStringLiteral("选择文件"); }

    QString md5Label() const override { return QStringLiteral("MD5值（秘密ID）"); }

    QString md5Hint() const override { return QStringLiteral("请输入MD5值（秘密ID）"); }

    QString md5MatchesDecryptedFile() const override { return QStringLiteral("与解密后的文件一致"); }

    // A match with the encrypted file shows that the file is intact but proves nothing about the
    // key, and the text must keep saying so. md5MatchesEncryptedFileKeyWrong() is the variant that
    // goes on to blame the key.
    QString md5MatchesEncryptedFile() const override
    {
        return QStringLiteral("与加密文件一致：文件完好，但这不能证明解密后的文件正确");
    }

    QString md5DoesNotMatch() const override
    {
        // A mismatch alone cannot tell a mistyped value from a damaged file or a wrong key, so the
        // text names all three.
        return QStringLiteral("与此文件不一致：MD5值可能输入有误，文件可能已损坏，或密钥有误。在查明原因之前"
                              "，请勿信赖解密后的文件。");
    }

    QString outputLooksRandom() const override
    {
        // This goes with a decryption that went through, so it warns rather than reports a
        // failure. The rate of 1 in 256 is also quoted by repairByFile(), and the two must agree.
        // The menu path has to match toolsMenu() and keyTestTool(), as in the other messages that
        // send the user there.
        return QStringLiteral("文件已解密，但解密出的内容看不出是任何已知类型的文件。密钥错误时，大约每 256 "
                              "次会有 1 次出现这种情况。如果解密后的文件无法打开，请用“工具 → "
                              "密钥测试工具”检查密钥分片。");
    }

    QString startDecryption() const override { return QStringLiteral("开始解密"); }

    QString fileMenu() const override { return QStringLiteral("文件(F)"); }

    QString openEncryptedFile() const override { return QStringLiteral("打开加密文件..."); }

    QString exitApp() const override { return QStringLiteral("退出"); }

    QString toolsMenu() const override { return QStringLiteral("工具(T)"); }

    QString keyTestTool() const override { return QStringLiteral("密钥测试工具"); }

    QString keyTestComingSoon() const override { return QStringLiteral("密钥测试工具即将推出..."); }

    QString languageMenu() const override { return QStringLiteral("语言(L)"); }

    QString helpMenu() const override { return QStringLiteral("帮助(H)"); }

    QString manual() const override { return QStringLiteral("使用说明"); }

    QString userGuide() const override { return QStringLiteral("使用说明"); }

    QString userGuideContent() const override
    {
        // The minimum of 3 shares in step 2 is repeated by tooFewShares(), and nextStepUseShares()
        // speaks of three as well, so a new minimum means changing each of them.
        return QStringLiteral("解密工具使用步骤：\n\n"
                              "1. 凑齐每个好友手上的密钥分片\n"
                              "2. 至少填写3个以上密钥分片（以5个好友托管为例）\n"
                              "3. 点击重组密钥\n"
                              "4. 选择托管的加密后的秘密文件并填写MD5值（秘密ID）\n"
                              "5. 点击解密按钮");
    }

    QString about() const override { return QStringLiteral("关于"); }

    QString appName() const override { return QStringLiteral("Veldrin"); }

    QString aboutDescription() const override
    {
        return QStringLiteral("这是阔梵专用秘密解密程序，如果您对安全有极高要求，请拔下网线操作。");
    }

    QString officialWebsite(const QString &address) const override
    {
        return QStringLiteral("阔梵官方网站：%1").arg(address);
    }

    QString viewLicenses() const override { return QStringLiteral("查看许可"); }

    QString licenses() const override { return QStringLiteral("许可"); }

    QString keyTestExplanation() const override
    {
        return QStringLiteral(
            "请输入您拥有的全部分片，每个输入框填一个。本工具会检查每个分片，以及哪些分片彼此相"
            "符。不会解密任何内容，也不会读取或写入任何文件。");
    }

    QString addShareField() const override { return QStringLiteral("添加分片输入框"); }

    QString checkShares() const override { return QStringLiteral("检测分片"); }

    QString useTheseShares() const override { return QStringLiteral("使用这些分片"); }

    QString closeDialog() const override { return QStringLiteral("关闭"); }

    QString shareResult(const QString &label, const QString &finding) const override
    {
        // Joined with + rather than arg(), so a percent sign inside label or finding cannot be
        // mistaken for a marker. The full-width colon brings its own spacing, so no space follows
        // it.
        return label + QStringLiteral("：") + finding;
    }

    QString shareFits() const override { return QStringLiteral("相符"); }

    QString shareDoesNotFit() const override { return QStringLiteral("与其他分片不符"); }

    QString shareNotValid(const QString &reason) const override
    {
        // The reason reads on from the colon, as with faultEmptyPart(2): "不是有效的分片：第 2
        // 段为空：请删除多余的“|”". This is why the fault texts have no closing full stop.
        return QStringLiteral("不是有效的分片：") + reason;
    }

    QString shareSameAs(int n) const override { return QStringLiteral("与密钥分片 %1 相同").arg(n); }

    // Weaker than shareSameAs(): there the whole share repeats another one, here just the index is
    // the same.
    QString shareSameIndex(int n) const override { return QStringLiteral("与密钥分片 %1 序号相同").arg(n); }

    QString sharePartCount(int parts, int otherParts) const override
    {
        return QStringLiteral("有 %1 段，其他分片有 %2 段").arg(parts).arg(otherParts);
    }

    QString shareCannotBeChecked() const override { return QStringLiteral("无法判断"); }
    QString shareTooLong() const override { return QStringLiteral("太长，不是有效的分片"); }

    QString allSharesFit(int keyBits) const override
    {
        // keyBits is the size in bits, not bytes, because it is printed as passed: 256 gives
        // "AES-256".
        return QStringLiteral("所有分片相符，可重组出有效的 AES-%1 密钥。").arg(keyBits);
    }

    // The key is just as valid as in allSharesFit(), but no spare share backs it up, so the text
    // adds that a cross-check was not possible.
    QString allSharesFitNoneLeftOver(int keyBits) const override
    {
        return QStringLiteral("所有分片相符，可重组出有效的 AES-%1 密钥。没有多余的分片可用于交叉核对。")
            .arg(keyBits);
    }

    // count is the number of shares that agree, not the number that are wrong: with 3 good shares
    // out of 5, pass 3.
    QString someSharesFit(int count, int keyBits) const override
    {
        return QStringLiteral("有 %1 个分片相符，可重组出有效的 AES-%2 密钥。其余分片有误或属于其他秘密。")
            .arg(count)
            .arg(keyBits);
    }

    QString someSharesFitNoneLeftOver(int count, int keyBits) const override
    {
        return QStringLiteral("有 %1 个分片相符，可重组出有效的 AES-%2 "
                              "密钥。其余分片有误或属于其他秘密。没有更多分片可以印证它们。")
            .arg(count)
            .arg(keyBits);
    }

    QString noValidKey() const override
    {
        return QStringLiteral(
            "这些分片的任何组合都无法重组出有效的密钥。请检查是否有输入错误，或添加其他好友的分片。"
            "也可能有好友交来的是另一份托管（另一个秘密）的分片。");
    }

    QString tooFewShares() const override { return QStringLiteral("请至少输入3个分片。"); }

    QString tooFewReadableShares(int entered, int readable) const override
    {
        // With nothing readable the sentence has no second number, and so no %2; passing readable
        // to it as well would make arg() warn about a missing marker. For 4 entered, 0 readable
        // picks the first text, while 2 readable gives "已输入 4 个分片，但只有 2 个可以读取".
        return readable == 0
                   ? QStringLiteral("已输入 %1 个分片，但没有一个可以读取：请改正上面标出的分片。")
                         .arg(entered)
                   : QStringLiteral("已输入 %1 个分片，但只有 %2 个可以读取：请改正上面标出的分片。")
                         .arg(entered)
                         .arg(readable);
    }

    // Describes a tie: several valid keys come out and none has more shares behind it than the
    // rest, so the text asks for another share instead of naming a winner.
    QString differentKeys() const override
    {
        return QStringLiteral(
            "这些分片可重组出不同的有效密钥，且没有哪一个得到更多分片的印证。请添加其他好友的分"
            "片，或检查是否有输入错误。");
    }

    QString keyFingerprint(const QString &fingerprint) const override
    {
        return QStringLiteral("密钥指纹：%1").arg(fingerprint);
    }

    QString checkFailed() const override { return QStringLiteral("无法检测这些分片。"); }

    QString keyFragmentWithNumber(const QString &label, int number) const override
    {
        // The two numbers mean different things. "密钥分片 3" with number 2 gives "密钥分片 3（编号 2）":
        // input field 3 holds the share whose own number is 2.
        return QStringLiteral("%1（编号 %2）").arg(label).arg(number);
    }

    QString shareNumber(int number) const override { return QStringLiteral("编号 %1").arg(number); }

    // Names a share by the field it was typed into. This ends in a character and shareNumber()
    // ends in a digit, the two cases that spacedAfterNumber() tells apart.
    QString shareTypedIn(int n) const override { return QStringLiteral("密钥分片 %1 中输入的分片").arg(n); }

    QString withShareNumberNote(const QString &nextStep) const override
    {
        // The note follows the complete sentence, after its full stop, and explains the word 编号
        // that shareNumber() uses. Joining with + leaves a percent sign in nextStep untouched.
        return nextStep + QStringLiteral("（编号即纸上“-”前面的数字）");
    }

    // The separator goes between names only: "编号 2" and "编号 5" become "编号 2、编号 5". A single name
    // comes back as it is, and an empty list gives an empty string, which spacedAfterNumber()
    // accepts.
    QString shareNames(const QStringList &names) const override { return names.join(QStringLiteral("、")); }

    QString faultFullWidth(const QString &character) const override
    {
        return QStringLiteral("含有全角字符“%1”：请将输入法切换为半角后重新输入该分片").arg(character);
    }

    QString faultNotHexDigit(const QString &character, int part) const override
    {
        // The sentence has %2 before %1, yet character is passed first, because arg() goes by
        // number and not by place. The letter g in part 2 gives "第 2 段中的“g”不是十六进制数字".
        return QStringLiteral("第 %2 段中的“%1”不是十六进制数字（0-9、a-f）：请对照纸上的分片重新输入")
            .arg(character)
            .arg(part);
    }

    QString faultNotDecimalDigit(const QString &character, int part) const override
    {
        // The index before the dash is decimal while the value after it is hexadecimal, so a
        // letter from a to f is a fault here although it is fine in the value.
        return QStringLiteral("第 %2 段中的“%1”不是数字：“-”前的序号只能是 0-9").arg(character).arg(part);
    }

    QString faultLookAlike(const QString &character, int part, int digit) const override
    {
        // %3 stands twice in the sentence and one arg() call fills both places. For o, part 2 and
        // digit 0 the text ends "应该是 0：请改为输入 0".
        return QStringLiteral("第 %2 段中的字母“%1”不是数字，应该是 %3：请改为输入 %3")
            .arg(character)
            .arg(part)
            .arg(digit);
    }

    QString faultWhiteSpace(int part) const override
    {
        return QStringLiteral("第 %1 段的数值中间有空格：请删除空格").arg(part);
    }

    QString faultMissingDash(int part) const override
    {
        return QStringLiteral("第 %1 段的序号和数值之间缺少“-”：请按纸上的分片补上").arg(part);
    }

    QString faultMissingBar(int part) const override
    {
        // Each part holds one dash, so a second one suggests that two parts have run together, as
        // when "1-ab|2-cd" is typed as "1-ab2-cd". Two dashes side by side have their own text in
        // faultDoubleDash().
        return QStringLiteral("第 %1 段有多个“-”：两段之间可能缺少“|”").arg(part);
    }

    QString faultEmptyNumber(int part) const override
    {
        return QStringLiteral("第 %1 段的“-”前后缺少数值：分片可能不完整，请重新完整输入").arg(part);
    }

    QString faultEmptyPart(int part) const override
    {
        // A surplus bar, as in "1-ab||2-cd", leaves a part with nothing in it, so the advice is to
        // delete the bar rather than to add a value.
        return QStringLiteral("第 %1 段为空：请删除多余的“|”").arg(part);
    }

    QString faultOther() const override
    {
        return QStringLiteral("格式应为用“|”分隔的“序号-值”：请对照纸上的分片检查");
    }

    // Starts with 不符 because it is a finding in its own right, like shareDoesNotFit(), and not a
    // reason to be placed behind shareNotValid().
    QString shareCutShort(int part) const override
    {
        return QStringLiteral("不符：第 %1 段比其他分片短，可能复制时被截断，请重新完整输入").arg(part);
    }

    QString faultDoubleDash(int part) const override
    {
        return QStringLiteral("第 %1 段中有两个连续的“-”：请删除其中一个").arg(part);
    }

    QString faultOtherDash(const QString &character, Dash dash, const QString &code, int part) const override
    {
        QString name;
        switch (dash) {
        case Dash::MinusSign:
            name = QStringLiteral("减号");
            break;
        case Dash::EnDash:
            name = QStringLiteral("连接号");
            break;
        case Dash::EmDash:
            name = QStringLiteral("破折号");
            break;
        case Dash::Hyphen:
            name = QStringLiteral("连字符");
            break;
        // A dash without a name of its own gets a general word, so %2 is still filled; the code
        // beside it then tells which character it was.
        case Dash::Other:
            name = QStringLiteral("横线符号");
            break;
        }
        // One call fills all four markers, so a percent sign in an inserted string is not searched
        // again for markers. This form of arg() takes strings, hence QString::number(part), which
        // goes to %4 even though that marker comes first in the sentence.
        return QStringLiteral("第 %4 段中的“%1”（%2，%3）不是键盘上的“-”：请改为输入键盘上的“-”")
            .arg(character, name, code, QString::number(part));
    }

    // The user cannot see the character to delete it, so the message gives its code and, where
    // there is one, its name. It asks for typing by hand because pasting would bring the same
    // character back.
    QString faultInvisible(Invisible character, const QString &code, int part) const override
    {
        QString name;
        switch (character) {
        case Invisible::ZeroWidthSpace:
            name = QStringLiteral("零宽空格");
            break;
        case Invisible::ZeroWidthNonJoiner:
            name = QStringLiteral("零宽不连字");
            break;
        case Invisible::ZeroWidthJoiner:
            name = QStringLiteral("零宽连字");
            break;
        case Invisible::WordJoiner:
            name = QStringLiteral("字连接符");
            break;
        case Invisible::SoftHyphen:
            name = QStringLiteral("软连字符");
            break;
        case Invisible::ByteOrderMark:
            name = QStringLiteral("字节顺序标记");
            break;
        case Invisible::LeftToRightMark:
            name = QStringLiteral("从左到右标记");
            break;
        case Invisible::RightToLeftMark:
            name = QStringLiteral("从右到左标记");
            break;
        case Invisible::Other:
            // With no name to show, this case returns a sentence with one marker fewer. Falling
            // through to the text below would leave an empty place before the comma in the
            // brackets.
            return QStringLiteral("第 %1 段中有一个看不见的字符（%2）："
                                  "请清空输入框，手动输入该分片，不要粘贴")
                .arg(QString::number(part), code);
        }
        return QStringLiteral("第 %1 段中有一个看不见的字符（%2，%3）："
                              "请清空输入框，手动输入该分片，不要粘贴")
            .arg(QString::number(part), name, code);
    }

    QString faultOtherScript(const QString &character, Script script, int part) const override
    {
        // Holds the script's name without the word for letter, which the sentence supplies after
        // %3: "西里尔" becomes "西里尔字母".
        QString name;
        switch (script) {
        case Script::Cyrillic:
            name = QStringLiteral("西里尔");
            break;
        case Script::Greek:
            name = QStringLiteral("希腊");
            break;
        case Script::Armenian:
            name = QStringLiteral("亚美尼亚");
            break;
        }
        return QStringLiteral("第 %2 段中的“%1”是%3字母，不是拉丁字母：请将键盘切换为英文后重新输入")
            .arg(character, QString::number(part), name);
    }

    QString shareTooManyParts(int parts, int most) const override
    {
        // parts is what was found and most is the limit; both are int, so a swap would compile and
        // turn the sentence round. With 4 and 2 it reads "有 4 段，而分片最多只有 2 段".
        return QStringLiteral("有 %1 段，而分片最多只有 %2 段："
                              "可能是两个分片连在了一起，请对照纸上的分片检查")
            .arg(parts)
            .arg(most);
    }

    // names arrives already joined, so count must be the number of names in it; it just chooses
    // between "this share" and "these shares". "编号 2" with 1 gives "请持有编号 2 的好友重新读一遍该分片", the
    // space coming from spacedAfterNumber().
    QString nextStepReadAgain(const QString &names, int count) const override
    {
        return count == 1 ? QStringLiteral("下一步：请持有%1的好友重新读一遍该分片，或不使用它。")
                                .arg(spacedAfterNumber(names))
                          : QStringLiteral("下一步：请持有%1的好友重新读一遍这些分片，或不使用它们。")
                                .arg(spacedAfterNumber(names));
    }

    // Chosen by count in the same way as nextStepReadAgain(), but the other way out is to add a
    // friend's share instead of leaving the doubtful one out.
    QString nextStepReadAgainOrAdd(const QString &names, int count) const override
    {
        return count == 1 ? QStringLiteral("下一步：请持有%1的好友重新读一遍该分片，或添加其他好友的分片。")
                                .arg(spacedAfterNumber(names))
                          : QStringLiteral("下一步：请持有%1的好友重新读一遍这些分片，或添加其他好友的分片。")
                                .arg(spacedAfterNumber(names));
    }

    QString nextStepAddShare() const override { return QStringLiteral("下一步：请添加其他好友的分片。"); }

    // fields names input fields, not friends. The word after it is 中, so "密钥分片 3" needs its space
    // here too: "改正密钥分片 3 中的分片".
    QString nextStepRetype(const QString &fields, int count) const override
    {
        return count == 1
                   ? QStringLiteral("下一步：请将输入法切换为半角（英文），按上面的提示改正%1中的分片，"
                                    "或重新输入该分片。")
                         .arg(spacedAfterNumber(fields))
                   : QStringLiteral("下一步：请将输入法切换为半角（英文），按上面的提示改正%1中的分片，"
                                    "或重新输入这些分片。")
                         .arg(spacedAfterNumber(fields));
    }

    QString nextStepRetypeOrLeaveOut(const QString &fields, int count) const override
    {
        return count == 1
                   ? QStringLiteral("下一步：请将输入法切换为半角（英文），按上面的提示改正%1中的分片，"
                                    "或不使用它。")
                         .arg(spacedAfterNumber(fields))
                   : QStringLiteral("下一步：请将输入法切换为半角（英文），按上面的提示改正%1中的分片，"
                                    "或不使用它们。")
                         .arg(spacedAfterNumber(fields));
    }

    QString nextStepUseShares() const override
    {
        // The quoted button has to read exactly as useTheseShares() does, or the user will look
        // for a label that is not on the screen.
        return QStringLiteral("下一步：点击“使用这些分片”，将其中三个填入主窗口。");
    }

    QString keyFingerprintNote() const override
    {
        // The text makes a promise: equal shares give equal fingerprints every time. Mixing
        // anything that changes between runs into the fingerprint would make it untrue.
        return QStringLiteral("相同的分片总是得到相同的指纹，可用来与之前的检测结果比对。");
    }

    QString showShares() const override { return QStringLiteral("显示分片"); }

    QString findWrongShare() const override { return QStringLiteral("查找有误的分片…"); }

    QString decryptionProgress() const override { return QStringLiteral("解密进度"); }

    QString md5Incomplete(int digits) const override
    {
        // An MD5 value has 128 bits, written as 32 hexadecimal digits. digits is how many have
        // been typed, not how many are missing: 31 gives "已输入 31 位，应为 32 位".
        return QStringLiteral("MD5值不完整：已输入 %1 位，应为 32 位。").arg(digits);
    }

    QString md5MatchesEncryptedFileKeyWrong() const override
    {
        return QStringLiteral("与加密文件一致：文件完好，因此是密钥有误，某个密钥分片不正确。请用“工具 → "
                              "密钥测试工具”检查密钥分片。");
    }

    // The fixed messages are Chinese already: nothing goes beside them.
    QString besideNoFileChosen() const override { return {}; }

    QString besideNoKeyRestored() const override { return {}; }

    QString besideDecryptionFailed() const override { return {}; }

    // The parameter has no name because the empty answer does not depend on it; its type must
    // still match the base class for override to compile.
    QString besideDecryptionError(const QString &) const override { return {}; }

    QString besideDecryptionSucceeded() const override { return {}; }

    QString besideTooFewShares(int, int) const override { return {}; }

    QString besideRestorationFailed() const override { return {}; }

    QString besideRestorationError(const QString &) const override { return {}; }

    // Gives the user the cause and the next step for a failed decryption. None yields an empty
    // string, so there is nothing to show when nothing failed.
    QString cause(DecryptionFailure cause) const override
    {
        // No default: a cause added to the enum does not compile until it has its words here.
        switch (cause) {
        case DecryptionFailure::None:
            return {};
        case DecryptionFailure::NoKey:
            // Here the restored key is itself not a valid AES key. WrongKeyOrDamaged below is
            // about a key that does not open the chosen file.
            return QStringLiteral("重组出的密钥不是有效的AES密钥。请用“工具 → 密钥测试工具”检查密钥分片。");
        case DecryptionFailure::InputMissing:
            return QStringLiteral("找不到加密文件，它可能已被移动、重命名或删除。请重新选择该文件。");
        case DecryptionFailure::InputNotAFile:
            return QStringLiteral("所选的不是文件（例如是文件夹）。请选择加密文件本身。");
        case DecryptionFailure::InputUnreadable:
            return QStringLiteral(
                "无法读取加密文件。请把它复制到其他文件夹（例如“文档”），选择该副本后重试。");
        case DecryptionFailure::InputChanged:
            return QStringLiteral("读取期间加密文件发生了变化。请等它完全复制或保存后重试。");
        case DecryptionFailure::TooShort:
            return QStringLiteral("该文件太短，不是加密文件。请确认选择的文件正确，并且已完整复制。");
        case DecryptionFailure::NotWholeBlocks:
            // AES works on blocks of 16 bytes, so a length with a remainder points to a cut or
            // foreign file: 1000 bytes are 62 blocks and 8 bytes over, while 1008 are exactly 63
            // blocks.
            return QStringLiteral(
                "该文件的长度不符合加密文件：可能在复制时被截断或损坏，或者不是加密文件。请从原件重新复制。");
        case DecryptionFailure::WrongKeyOrDamaged:
            // A wrong key and a damaged file look the same at this point, so the text gives both
            // and puts the key check first.
            return QStringLiteral(
                "此密钥无法打开该文件。请用“工具 → 密钥测试工具”检查密钥分片；文件也可能已损坏。");
        case DecryptionFailure::OutputIsInput:
            // Writing to that name would follow the link and overwrite the encrypted file, so the
            // user has to move or rename the link first.
            return QStringLiteral(
                "解密后文件的名称指向加密文件本身（指向它的链接）。请移走或重命名该链接后重试。");
        case DecryptionFailure::OutputNotAFile:
            return QStringLiteral("已有一个与解密后文件同名的文件夹。请将其重命名或移走后重试。");
        case DecryptionFailure::OutputReadOnly:
            // This text and the one for OutputInUse state that the earlier file was left as it
            // was, so these causes may be reported only when nothing has been written to it.
            return QStringLiteral(
                "此处先前解密出的文件是只读的，已保持原样。请取消其只读属性或将其移走后重试。");
        case DecryptionFailure::OutputInUse:
            return QStringLiteral("此处先前解密出的文件正被其他程序打开，已保持原样。请关闭该程序后重试。");
        case DecryptionFailure::KeptEarlierOutput:
            // Needs an MD5 value that was filled in, since the mismatch with it is the reason for
            // keeping the earlier file.
            return QStringLiteral(
                "这次解密出的内容与填写的MD5值不符，因此保留了此处先前解密出的文件，没有覆盖。"
                "请核对MD5值，并用“工具 → 密钥测试工具”检查密钥分片。");
        case DecryptionFailure::KeptEarlierOutputLooksRandom:
            // Rests on how the data looks, not on an MD5 value, and can therefore be mistaken.
            // This is why the text also tells a user who is sure of the key how to go on: move the
            // earlier file away and decrypt again.
            return QStringLiteral(
                "这次解密出的内容看起来像错误密钥产生的随机数据，因此保留了此处先前解密出的文件，"
                "没有覆盖。请用“工具 → 密钥测试工具”检查密钥分片；如果确信密钥无误，"
                "请先把先前的文件移到别处，再重新解密。");
        case DecryptionFailure::OutputNameTooLong:
            return QStringLiteral(
                "解密文件的名称超出了此磁盘允许的长度。请把加密文件改成较短的名称，重新选择后再试。");
        case DecryptionFailure::NoPermission:
            // The quoted button must match decryptIntoAnotherFolder(); the DiskFull text quotes it
            // too, but asks for a folder on another disk, because one on the same disk would be
            // just as full.
            return QStringLiteral("无法在此文件夹中写入解密后的文件。请点击下方的“解密到其他文件夹…”，"
                                  "选择一个可以写入的文件夹（例如“文档”）。");
        case DecryptionFailure::DiskFull:
            return QStringLiteral("磁盘空间不足，无法写入解密后的文件。请清理出空间，或点击下方的"
                                  "“解密到其他文件夹…”，选择另一个磁盘上的文件夹。");
        case DecryptionFailure::OutputTooLarge:
            // FAT32 keeps a file's size in 32 bits, so a file must stay below 4 GB however much
            // space is free. Clearing space would not help, and the text asks for another file
            // system.
            return QStringLiteral(
                "解密后的文件超出此磁盘文件系统允许的大小（FAT32 单个文件最大 4 GB）。请把加密文件复制到 "
                "NTFS 或 exFAT 格式的磁盘后重试。");
        case DecryptionFailure::OutputReplaced:
            return QStringLiteral("写入期间另一个程序改动了解密后的文件，它的文件未被改动。请重试。");
        case DecryptionFailure::FolderMoved:
            // Unlike the other write failures, the decrypted file is complete here and merely lies
            // in the folder's new place, so the text sends the user there before suggesting
            // another run.
            return QStringLiteral("写入解密文件期间，所在文件夹被其他程序移动或改名。文件已完整写入该文件夹的"
                                  "新位置；请到那里查找，或重新解密。");
        case DecryptionFailure::WriteFailed:
            return QStringLiteral(
                "无法写入解密后的文件。如果该文件夹位于移动硬盘或网络上，请把加密文件复制到其他文件夹（例如“"
                "文档”）后重试。");
        case DecryptionFailure::Stopped:
            return QStringLiteral("程序正在退出，解密已停止。请重新开始解密。");
        case DecryptionFailure::Unexpected:
            return QStringLiteral("程序内部出现意外错误（例如内存不足）。请关闭其他程序后重试。");
        }
        // Reached just for a value outside the named causes, which a C++ enum can hold; the
        // function then still returns a string, an empty one.
        return {};
    }

    QString tryRepair() const override { return QStringLiteral("尝试修复"); }
    QString useThisRepair() const override { return QStringLiteral("使用此修复"); }
    QString repairSearching() const override { return QStringLiteral("正在查找输入错误…"); }
    QString repairReplaced(int part, int digit, const QString &typed, const QString &proposed) const override
    {
        // The two strings go in last and in one call, so a percent sign in typed cannot be taken
        // for the marker of proposed. Part 2, digit 5, "b" and "6" give "第 2 段第 5
        // 位：输入为“b”，纸上可能是“6”".
        return QStringLiteral("第 %1 段第 %2 位：输入为“%3”，纸上可能是“%4”")
            .arg(part)
            .arg(digit)
            .arg(typed, proposed);
    }
    QString repairExtra(int part, int digit, const QString &typed) const override
    {
        return QStringLiteral("第 %1 段第 %2 位：输入了“%3”，纸上可能没有这一位")
            .arg(part)
            .arg(digit)
            .arg(typed);
    }
    QString repairMissing(int part, int digit, const QString &proposed) const override
    {
        return QStringLiteral("第 %1 段第 %2 位：纸上可能有“%3”，但没有输入")
            .arg(part)
            .arg(digit)
            .arg(proposed);
    }
    QString repairSwapped(int part, int digit, const QString &typed, const QString &proposed) const override
    {
        // digit is the first of two neighbouring places and the second is worked out here: 5 is
        // shown as "第 5–6 位". typed and proposed each hold both characters.
        return QStringLiteral("第 %1 段第 %2–%3 位：输入为“%4”，纸上可能是“%5”")
            .arg(part)
            .arg(digit)
            .arg(digit + 1)
            .arg(typed, proposed);
    }
    QString repairIndex(int part, const QString &typed, const QString &proposed) const override
    {
        // Gives no digit position, unlike the texts above: the mistake is in the number before the
        // dash, which is shown whole.
        return QStringLiteral("第 %1 段“-”前面的数字：输入为“%2”，纸上可能是“%3”")
            .arg(part)
            .arg(typed, proposed);
    }
    QString repairHalfWidth() const override
    {
        return QStringLiteral(
            "全角或形似字符（如“１”或“o”）已按其代表的数字读取；输入分片前请把输入法切换到半角（英文）");
    }
    QString repairValue(int part, int digits) const override
    {
        // digits is a count of differing digits here, not a position as digit is in
        // repairReplaced(). The other shares settle the value of the whole part, so no single
        // place is named.
        return QStringLiteral("第 %1 段：其他分片确定了这一段的值，与输入相比有 %2 位不同")
            .arg(part)
            .arg(digits);
    }
    QString repairRow(const QString &share, const QStringList &changes) const override
    {
        // The change texts carry no full stop, so they can be strung together here: share "编号 2"
        // with changes A and B gives "编号 2，A；B。".
        return share + QStringLiteral("，") + changes.join(QStringLiteral("；")) + QStringLiteral("。");
    }
    // This text, the three after it and repairByContent() each name the evidence behind a repair.
    // They are not interchangeable: MD5, the other shares and the content are called confirmation,
    // the end of the file and the key format just support.
    QString repairByMd5() const override
    {
        return QStringLiteral("已确认：使用此修复后，文件解密结果与您输入的 MD5 值相符。");
    }
    QString repairByShares() const override
    {
        return QStringLiteral("已由其他分片确认：使用此修复后，所有分片都相符。");
    }
    QString repairByFile() const override
    {
        // Passing the check at the end of the file is weak evidence, since about one wrong key in
        // 256 passes as well. The text must keep saying so and ask for the MD5 value, which can
        // settle it.
        return QStringLiteral(
            "所选文件支持此修复：文件末尾可以正确解密；但约每 256 个错误密钥也有 1 个能通过此检查。"
            "请在主窗口输入 MD5 值以便确认。");
    }
    QString repairByFormat() const override
    {
        return QStringLiteral("仅有密钥格式支持此修复。请在主窗口选择加密文件，以便用文件核对。");
    }
    QString repairAround(const QString &marked) const override
    {
        return QStringLiteral("输入内容：…%1…").arg(marked);
    }
    QString repairsFound(int count) const override
    {
        // The text for one repair has no marker and speaks of no order. The other one tells the
        // user that the likeliest comes first, so the list has to be sorted that way before it is
        // shown.
        return count == 1
                   ? QStringLiteral("找到 1 个修复。使用前请与纸上的分片核对。")
                   : QStringLiteral("找到 %1 个可能的修复，最可能的排在前面。使用前请逐一与纸上的分片核对。")
                         .arg(count);
    }
    QString repairOthers(int count) const override
    {
        // count is the number of candidates left out, not the total: with 12 found and 5 shown,
        // pass 7.
        return QStringLiteral("另有 %1 个候选未显示。").arg(count);
    }
    QString repairNothingFound(const QString &names) const override
    {
        // The marker %1 is split between two neighbouring literals. The compiler joins them before
        // arg() runs, so it still works as one marker.
        return QStringLiteral("没有找到可以解释这些分片的单个输入错误。请让提供这些分片的好友（%"
                              "1）把分片读给您听，您逐位核对；或再添加一位好友的分片。")
            .arg(names);
    }
    QString repairBounded() const override { return QStringLiteral("搜索已达上限，未能尝试所有可能。"); }

    // This and the next two texts are predicates without a subject or full stop. repairByContent()
    // and nothingWrongByContent() put them right after 文件, as in "文件是可读的文本", so new wording has to
    // fit both sentences.
    QString contentSignature(const QString &kind) const override
    {
        return QStringLiteral("开头与 %1 文件一致").arg(kind);
    }
    QString contentText() const override { return QStringLiteral("是可读的文本"); }
    QString contentStructured() const override
    {
        return QStringLiteral("是有规律的数据，而不是错误密钥得到的随机字节");
    }
    QString repairByContent(const QString &content) const override
    {
        return QStringLiteral(
                   "已由所选文件确认：使用此修复后，解密出的文件%1，错误的密钥几乎不可能得到这样的结果。")
            .arg(content);
    }
    QString repairMapped(const QString &names) const override
    {
        return QStringLiteral("%1中的全角或形似字符也已按其代表的数字读取。").arg(names);
    }
    // For different changes that lead to one and the same key, so each of them recovers the file.
    // repairTie() is the opposite case, where the keys differ.
    QString repairTwins(int count) const override
    {
        return QStringLiteral("这 %1 "
                              "处修改得到的是同一个密钥，任选其一都能恢复文件；请与纸上的分片核对，找出实际输"
                              "错的那一位。")
            .arg(count);
    }
    QString repairTie(int count, qlonglong tested, qlonglong byChance, bool padding) const override
    {
        // padding picks which weak check the keys passed: the end of the file when true, the key's
        // format when false. The phrase fills %2 below.
        const QString test =
            padding ? QStringLiteral("只有文件末尾的检查") : QStringLiteral("只有密钥的格式");
        // Both large numbers come from the caller and nothing is worked out here. With count 3,
        // tested 5120 and byChance 20, the text says that 3 keys fit and that about 20 wrong ones
        // among 5120 pass by chance, so none of the 3 can be preferred.
        return QStringLiteral("有 %1 个不同的密钥同样符合：支持它们的%2，而在尝试过的 %3 "
                              "个密钥中，约有 %4 个错误密钥会碰巧通过这项检查。这里无法判断哪一个是对的。"
                              "请在主窗口输入 MD5 值（秘密ID），或把每个修复与纸上的分片逐一核对。")
            .arg(count)
            .arg(test)
            .arg(tested)
            .arg(byChance);
    }
    QString nothingWrongByMd5() const override
    {
        return QStringLiteral("分片没有问题：这些分片重组出的密钥能把文件解密为您输入的 MD5 值。");
    }
    QString nothingWrongByShares() const override
    {
        return QStringLiteral("分片没有问题：这些分片重组出的密钥得到了所有分片（多于所需数量）的一致印证。");
    }
    QString nothingWrongByContent(const QString &content) const override
    {
        return QStringLiteral("分片没有问题：用这些分片重组出的密钥解密后，文件%1。").arg(content);
    }
    // This text and nothingWrongByFormat() say just that no repair is needed, while the three
    // before them say that nothing is wrong with the shares. The evidence is weaker here, so the
    // text also asks for the MD5 value.
    QString nothingWrongByPadding() const override
    {
        return QStringLiteral(
            "无需修复：这些分片重组出的密钥能通过文件末尾的检查，且没有任何单个输入错误能得到更有把握的密钥。"
            "如需确认，请在主窗口输入 MD5 值。");
    }
    QString nothingWrongByFormat() const override
    {
        return QStringLiteral(
            "无需修复：这些分片能重组出格式正确的密钥。请在主窗口选择加密文件，以便用文件进一步检查。");
    }
    QString repairMd5NoneMatched() const override
    {
        return QStringLiteral("没有任何修复能使文件解密为您输入的 MD5 值。可能不止一处输入错误，"
                              "或者该 MD5 值属于另一个文件：请与服务提供的秘密ID核对。");
    }
    QString repairOtherDeposit(qlonglong tested, qlonglong byChance) const override
    {
        // The shares look right and still do not open the file, so the text offers no repair and
        // explains why: some of the tested keys would pass the end check by chance. Suggesting one
        // of those would mislead a user whose shares belong to another deposit.
        return QStringLiteral("这些分片格式正确，也能重组出格式正确的密钥，但所选文件无法用它打开，"
                              "而且没有任何单个输入错误能得到由文件内容或 MD5 值确认的密钥（在尝试过的 %1 "
                              "个密钥中，约有 %2 个错误密钥会碰巧通过文件末尾的检查，因此不提出任何修复）。"
                              "这些分片可能属于另一份托管，或者所选文件是另一个文件：请向服务核实两者。"
                              "如果您有 MD5 "
                              "值（秘密ID），请在主窗口输入后再试：它能分辨是分片输错，还是属于另一份托管。")
            .arg(tested)
            .arg(byChance);
    }
    QString repairStageOneSlip() const override { return QStringLiteral("正在尝试每一种单个输入错误…"); }
    QString repairStageContent() const override
    {
        return QStringLiteral("正在检查每个候选密钥解密出的文件开头…");
    }
    QString repairStageMd5() const override { return QStringLiteral("正在解密文件以核对 MD5 值…"); }
    // Says that no single mistake was found, so it is true only once the stage of
    // repairStageOneSlip() has ended without a result. It covers two mistakes within the same
    // value, not in two different ones.
    QString repairStageTwoSlips() const override
    {
        return QStringLiteral("未找到单个输入错误：正在尝试同一数值中的两处错误（可能需要几秒钟）…");
    }
    QString stopRepair() const override { return QStringLiteral("停止"); }

    QString showInFolder() const override { return QStringLiteral("在文件夹中显示"); }

    QString decryptIntoAnotherFolder() const override { return QStringLiteral("解密到其他文件夹…"); }

    QString folderNotOpened() const override
    {
        // Points to the path shown above, so the screen that uses this text must show the
        // decrypted file's path above it.
        return QStringLiteral("无法打开文件夹。解密后的文件位于上方显示的路径。");
    }

    QString allFiles() const override { return QStringLiteral("所有文件"); }
};

} // namespace

// The caller owns the returned object and sees it as the base class. This function stands outside
// the unnamed namespace because the class cannot be named from another source file.
std::unique_ptr<AppLocalizations> makeChineseLocalizations()
{
    return std::make_unique<AppLocalizationsZh>();
}
