/*
 * Declares the class that gives the program its English wording behind the AppLocalizations
 * interface, so callers hold the base type and need not know which language is active. Each method
 * returns finished text; those with parameters work the values into the sentence themselves, which
 * leaves word order to the language. A message that is not redeclared here, such as
 * outputLooksRandom(), is answered by the base class.
 */
#pragma once

#include "l10n/app_localizations.h"

// The English screen texts.
class AppLocalizationsEn final : public AppLocalizations
{
public:
    QString keyFragments() const override;
    QString keyFragment(int n) const override;
    QString restoreKeyButton() const override;
    QString restoredAesKey() const override;
    QString encryptedFile() const override;
    QString noFileSelected() const override;
    QString selectFile() const override;
    QString md5Label() const override;
    QString md5Hint() const override;
    QString md5MatchesDecryptedFile() const override;
    QString md5MatchesEncryptedFile() const override;
    QString md5DoesNotMatch() const override;
    QString startDecryption() const override;
    QString fileMenu() const override;
    QString openEncryptedFile() const override;
    QString exitApp() const override;
    QString toolsMenu() const override;
    QString keyTestTool() const override;
    QString keyTestComingSoon() const override;
    QString languageMenu() const override;
    QString helpMenu() const override;
    QString manual() const override;
    QString userGuide() const override;
    QString userGuideContent() const override;
    QString about() const override;
    QString appName() const override;
    QString aboutDescription() const override;
    QString officialWebsite(const QString &address) const override;
    QString keyTestExplanation() const override;
    QString addShareField() const override;
    QString checkShares() const override;
    QString useTheseShares() const override;
    QString closeDialog() const override;
    QString shareResult(const QString &label, const QString &finding) const override;
    QString shareFits() const override;
    QString shareDoesNotFit() const override;
    QString shareNotValid(const QString &reason) const override;
    QString shareSameAs(int n) const override;
    QString shareSameIndex(int n) const override;
    // Both counts are int, so swapped arguments would still compile: parts belongs to the share
    // being judged, otherParts to the shares it is compared with.
    QString sharePartCount(int parts, int otherParts) const override;
    QString shareCannotBeChecked() const override;
    // This text and the next three cover two questions: whether all the shares fit or just some,
    // and whether a share is left over to cross-check the result.
    QString allSharesFit(int keyBits) const override;
    QString allSharesFitNoneLeftOver(int keyBits) const override;
    QString someSharesFit(int count, int keyBits) const override;
    QString someSharesFitNoneLeftOver(int count, int keyBits) const override;
    QString noValidKey() const override;
    QString tooFewShares() const override;
    QString differentKeys() const override;
    QString keyFingerprint(const QString &fingerprint) const override;
    QString checkFailed() const override;
    QString decryptionProgress() const override;
};
