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

QString AppLocalizationsEn::keyTestExplanation() const
{
    return QStringLiteral("Enter every share you have, one in each field. The tool checks each share and "
                          "which shares fit together. Nothing is decrypted, and no file is read or written.");
}

QString AppLocalizationsEn::addShareField() const
{
    return QStringLiteral("Add a Share Field");
}

QString AppLocalizationsEn::checkShares() const
{
    return QStringLiteral("Check Shares");
}

QString AppLocalizationsEn::useTheseShares() const
{
    return QStringLiteral("Use These Shares");
}

QString AppLocalizationsEn::closeDialog() const
{
    return QStringLiteral("Close");
}

QString AppLocalizationsEn::shareResult(const QString &label, const QString &finding) const
{
    return label + QStringLiteral(": ") + finding;
}

QString AppLocalizationsEn::shareFits() const
{
    return QStringLiteral("fits");
}

QString AppLocalizationsEn::shareDoesNotFit() const
{
    return QStringLiteral("does not fit with the other shares");
}

QString AppLocalizationsEn::shareNotValid(const QString &reason) const
{
    return QStringLiteral("not a valid share: ") + reason;
}

QString AppLocalizationsEn::shareSameAs(int n) const
{
    return QStringLiteral("same as Key Fragment %1").arg(n);
}

QString AppLocalizationsEn::shareSameIndex(int n) const
{
    return QStringLiteral("same index as Key Fragment %1").arg(n);
}

QString AppLocalizationsEn::sharePartCount(int parts, int otherParts) const
{
    // English counts one part in the singular.
    return (parts == 1 ? QStringLiteral("has 1 part, the others have %1").arg(otherParts)
                       : QStringLiteral("has %1 parts, the others have %2").arg(parts).arg(otherParts));
}

QString AppLocalizationsEn::shareCannotBeChecked() const
{
    return QStringLiteral("cannot be checked");
}

QString AppLocalizationsEn::allSharesFit(int keyBits) const
{
    return QStringLiteral("All shares fit together. They rebuild a valid AES-%1 key.").arg(keyBits);
}

QString AppLocalizationsEn::allSharesFitNoneLeftOver(int keyBits) const
{
    return QStringLiteral("All shares fit together. They rebuild a valid AES-%1 key. No share is left over "
                          "to cross-check them.")
        .arg(keyBits);
}

QString AppLocalizationsEn::someSharesFit(int count, int keyBits) const
{
    return QStringLiteral("%1 shares fit together and rebuild a valid AES-%2 key. The others are wrong or "
                          "belong to another secret.")
        .arg(count)
        .arg(keyBits);
}

QString AppLocalizationsEn::someSharesFitNoneLeftOver(int count, int keyBits) const
{
    return QStringLiteral("%1 shares fit together and rebuild a valid AES-%2 key. The others are wrong or "
                          "belong to another secret. No further share confirms them.")
        .arg(count)
        .arg(keyBits);
}

QString AppLocalizationsEn::noValidKey() const
{
    return QStringLiteral("No combination of these shares rebuilds a valid key. Check them for typing "
                          "mistakes, or add another friend's share.");
}

QString AppLocalizationsEn::tooFewShares() const
{
    return QStringLiteral("Enter at least 3 shares.");
}

QString AppLocalizationsEn::differentKeys() const
{
    return QStringLiteral(
        "These shares rebuild different valid keys, and no key is confirmed by more shares than another. Add "
        "another friend's share, or check the shares for typing mistakes.");
}

QString AppLocalizationsEn::keyFingerprint(const QString &fingerprint) const
{
    return QStringLiteral("Key fingerprint: %1").arg(fingerprint);
}

QString AppLocalizationsEn::checkFailed() const
{
    return QStringLiteral("The shares could not be checked.");
}

QString AppLocalizationsEn::decryptionProgress() const
{
    return QStringLiteral("Decryption progress");
}
