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
