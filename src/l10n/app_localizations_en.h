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
};
