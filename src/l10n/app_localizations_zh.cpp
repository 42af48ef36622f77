#include "l10n/app_localizations_zh.h"

QString AppLocalizationsZh::keyFragments() const
{
    return QStringLiteral("密钥分片");
}

QString AppLocalizationsZh::keyFragment(int n) const
{
    return QStringLiteral("密钥分片 %1").arg(n);
}

QString AppLocalizationsZh::restoreKeyButton() const
{
    return QStringLiteral("重组密钥");
}

QString AppLocalizationsZh::restoredAesKey() const
{
    return QStringLiteral("重组后的AES密钥");
}

QString AppLocalizationsZh::encryptedFile() const
{
    return QStringLiteral("加密文件");
}

QString AppLocalizationsZh::noFileSelected() const
{
    return QStringLiteral("未选择文件");
}

QString AppLocalizationsZh::selectFile() const
{
    return QStringLiteral("选择文件");
}

QString AppLocalizationsZh::md5Label() const
{
    return QStringLiteral("MD5值（秘密ID）");
}

QString AppLocalizationsZh::md5Hint() const
{
    return QStringLiteral("请输入MD5值（秘密ID）");
}

QString AppLocalizationsZh::md5MatchesDecryptedFile() const
{
    return QStringLiteral("与解密后的文件一致");
}

QString AppLocalizationsZh::md5MatchesEncryptedFile() const
{
    return QStringLiteral("与加密文件一致");
}

QString AppLocalizationsZh::md5DoesNotMatch() const
{
    return QStringLiteral("与此文件不一致：文件可能已损坏，或密钥有误");
}

QString AppLocalizationsZh::startDecryption() const
{
    return QStringLiteral("开始解密");
}

QString AppLocalizationsZh::fileMenu() const
{
    return QStringLiteral("文件(F)");
}

QString AppLocalizationsZh::openEncryptedFile() const
{
    return QStringLiteral("打开加密文件...");
}

QString AppLocalizationsZh::exitApp() const
{
    return QStringLiteral("退出");
}

QString AppLocalizationsZh::toolsMenu() const
{
    return QStringLiteral("工具(T)");
}

QString AppLocalizationsZh::keyTestTool() const
{
    return QStringLiteral("密钥测试工具");
}

QString AppLocalizationsZh::keyTestComingSoon() const
{
    return QStringLiteral("密钥测试工具即将推出...");
}

QString AppLocalizationsZh::languageMenu() const
{
    return QStringLiteral("语言(L)");
}

QString AppLocalizationsZh::helpMenu() const
{
    return QStringLiteral("帮助(H)");
}

QString AppLocalizationsZh::manual() const
{
    return QStringLiteral("使用说明");
}

QString AppLocalizationsZh::userGuide() const
{
    return QStringLiteral("使用说明");
}

QString AppLocalizationsZh::userGuideContent() const
{
    return QStringLiteral("解密工具使用步骤：\n\n"
                          "1. 凑齐每个好友手上的密钥分片\n"
                          "2. 至少填写3个以上密钥分片（以5个好友托管为例）\n"
                          "3. 点击重组密钥\n"
                          "4. 选择托管的加密后的秘密文件并填写MD5值（秘密ID）\n"
                          "5. 点击解密按钮");
}

QString AppLocalizationsZh::about() const
{
    return QStringLiteral("关于");
}

QString AppLocalizationsZh::appName() const
{
    return QStringLiteral("Veldrin");
}

QString AppLocalizationsZh::aboutDescription() const
{
    return QStringLiteral("这是阔梵专用秘密解密程序，如果您对安全有极高要求，请拔下网线操作。");
}

QString AppLocalizationsZh::officialWebsite(const QString &address) const
{
    return QStringLiteral("阔梵官方网站：%1").arg(address);
}

QString AppLocalizationsZh::keyTestExplanation() const
{
    return QStringLiteral("请输入您拥有的全部分片，每个输入框填一个。本工具会检查每个分片，以及哪些分片彼此相"
                          "符。不会解密任何内容，也不会读取或写入任何文件。");
}

QString AppLocalizationsZh::addShareField() const
{
    return QStringLiteral("添加分片输入框");
}

QString AppLocalizationsZh::checkShares() const
{
    return QStringLiteral("检测分片");
}

QString AppLocalizationsZh::useTheseShares() const
{
    return QStringLiteral("使用这些分片");
}

QString AppLocalizationsZh::closeDialog() const
{
    return QStringLiteral("关闭");
}

QString AppLocalizationsZh::shareResult(const QString &label, const QString &finding) const
{
    return label + QStringLiteral("：") + finding;
}

QString AppLocalizationsZh::shareFits() const
{
    return QStringLiteral("相符");
}

QString AppLocalizationsZh::shareDoesNotFit() const
{
    return QStringLiteral("与其他分片不符");
}

QString AppLocalizationsZh::shareNotValid(const QString &reason) const
{
    return QStringLiteral("不是有效的分片：") + reason;
}

QString AppLocalizationsZh::shareSameAs(int n) const
{
    return QStringLiteral("与密钥分片 %1 相同").arg(n);
}

QString AppLocalizationsZh::shareSameIndex(int n) const
{
    return QStringLiteral("与密钥分片 %1 序号相同").arg(n);
}

QString AppLocalizationsZh::sharePartCount(int parts, int otherParts) const
{
    return QStringLiteral("有 %1 段，其他分片有 %2 段").arg(parts).arg(otherParts);
}

QString AppLocalizationsZh::shareCannotBeChecked() const
{
    return QStringLiteral("无法判断");
}

QString AppLocalizationsZh::allSharesFit(int keyBits) const
{
    return QStringLiteral("所有分片相符，可重组出有效的 AES-%1 密钥。").arg(keyBits);
}

QString AppLocalizationsZh::allSharesFitNoneLeftOver(int keyBits) const
{
    return QStringLiteral("所有分片相符，可重组出有效的 AES-%1 密钥。没有多余的分片可用于交叉核对。")
        .arg(keyBits);
}

QString AppLocalizationsZh::someSharesFit(int count, int keyBits) const
{
    return QStringLiteral("有 %1 个分片相符，可重组出有效的 AES-%2 密钥。其余分片有误或属于其他秘密。")
        .arg(count)
        .arg(keyBits);
}

QString AppLocalizationsZh::someSharesFitNoneLeftOver(int count, int keyBits) const
{
    return QStringLiteral("有 %1 个分片相符，可重组出有效的 AES-%2 "
                          "密钥。其余分片有误或属于其他秘密。没有更多分片可以印证它们。")
        .arg(count)
        .arg(keyBits);
}

QString AppLocalizationsZh::noValidKey() const
{
    return QStringLiteral(
        "这些分片的任何组合都无法重组出有效的密钥。请检查是否有输入错误，或添加其他好友的分片。");
}

QString AppLocalizationsZh::tooFewShares() const
{
    return QStringLiteral("请至少输入3个分片。");
}

QString AppLocalizationsZh::differentKeys() const
{
    return QStringLiteral("这些分片可重组出不同的有效密钥，且没有哪一个得到更多分片的印证。请添加其他好友的分"
                          "片，或检查是否有输入错误。");
}

QString AppLocalizationsZh::keyFingerprint(const QString &fingerprint) const
{
    return QStringLiteral("密钥指纹：%1").arg(fingerprint);
}

QString AppLocalizationsZh::checkFailed() const
{
    return QStringLiteral("无法检测这些分片。");
}

QString AppLocalizationsZh::decryptionProgress() const
{
    return QStringLiteral("解密进度");
}
