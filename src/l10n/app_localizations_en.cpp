#include "l10n/app_localizations_en.h"

QString AppLocalizationsEn::keyFragments() const
{
    return QStringLiteral("Key Fragments");
}

QString AppLocalizationsEn::keyFragment(int n) const
{
    return QStringLiteral("Key Fragment %1").arg(n);
}

QString AppLocalizationsEn::restoreKeyButton() const
{
    return QStringLiteral("Restore Key");
}

QString AppLocalizationsEn::restoredAesKey() const
{
    return QStringLiteral("Restored AES Key");
}

QString AppLocalizationsEn::encryptedFile() const
{
    return QStringLiteral("Encrypted File");
}

QString AppLocalizationsEn::noFileSelected() const
{
    return QStringLiteral("No file selected");
}

QString AppLocalizationsEn::selectFile() const
{
    return QStringLiteral("Select File");
}

QString AppLocalizationsEn::md5Label() const
{
    return QStringLiteral("MD5 Value (Secret ID)");
}

QString AppLocalizationsEn::md5Hint() const
{
    return QStringLiteral("Please enter MD5 value (Secret ID)");
}

QString AppLocalizationsEn::md5MatchesDecryptedFile() const
{
    return QStringLiteral("Matches the decrypted file");
}

QString AppLocalizationsEn::md5MatchesEncryptedFile() const
{
    return QStringLiteral("Matches the encrypted file");
}

QString AppLocalizationsEn::md5DoesNotMatch() const
{
    return QStringLiteral("Does not match this file: it may be damaged, or the key may be wrong");
}

QString AppLocalizationsEn::startDecryption() const
{
    return QStringLiteral("Start Decryption");
}

QString AppLocalizationsEn::fileMenu() const
{
    return QStringLiteral("File(F)");
}

QString AppLocalizationsEn::openEncryptedFile() const
{
    return QStringLiteral("Open Encrypted File...");
}

QString AppLocalizationsEn::exitApp() const
{
    return QStringLiteral("Exit");
}

QString AppLocalizationsEn::toolsMenu() const
{
    return QStringLiteral("Tools(T)");
}

QString AppLocalizationsEn::keyTestTool() const
{
    return QStringLiteral("Key Test Tool");
}

QString AppLocalizationsEn::keyTestComingSoon() const
{
    return QStringLiteral("Key test tool coming soon...");
}

QString AppLocalizationsEn::languageMenu() const
{
    return QStringLiteral("Language(L)");
}

QString AppLocalizationsEn::helpMenu() const
{
    return QStringLiteral("Help(H)");
}

QString AppLocalizationsEn::manual() const
{
    return QStringLiteral("Manual");
}

QString AppLocalizationsEn::userGuide() const
{
    return QStringLiteral("User Guide");
}

QString AppLocalizationsEn::userGuideContent() const
{
    return QStringLiteral("Decryption Tool Instructions:\n\n"
                          "1. Collect key fragments from each friend\n"
                          "2. Fill in at least 3 key fragments (for example, with 5 friends as trustees)\n"
                          "3. Click to reconstruct the key\n"
                          "4. Select the encrypted secret file and fill in the MD5 value (Secret ID)\n"
                          "5. Click the decrypt button");
}

QString AppLocalizationsEn::about() const
{
    return QStringLiteral("About");
}

QString AppLocalizationsEn::appName() const
{
    return QStringLiteral("Veldrin");
}

QString AppLocalizationsEn::aboutDescription() const
{
    return QStringLiteral("This is a dedicated decryption tool for Quorvane. For maximum security, please "
                          "disconnect from the internet while operating.");
}

QString AppLocalizationsEn::officialWebsite(const QString &address) const
{
    return QStringLiteral("Quorvane Official Website: %1").arg(address);
}
