#include "l10n/app_localizations.h"

#include "l10n/app_localizations_en.h"
#include "l10n/app_localizations_zh.h"

#include <stdexcept>

// Only the language decides the table: a Chinese user in Taiwan or Singapore reads the same texts.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale)
{
    switch (locale.language()) {
    case QLocale::English:
        return std::make_unique<AppLocalizationsEn>();
    case QLocale::Chinese:
        return std::make_unique<AppLocalizationsZh>();
    default:
        throw std::invalid_argument("no screen texts for the language \"" +
                                    QLocale::languageToCode(locale.language()).toStdString() + "\"");
    }
}

bool isSupportedLocale(const QLocale &locale)
{
    return locale.language() == QLocale::English || locale.language() == QLocale::Chinese;
}

QString officialWebsiteAddress()
{
    return QString::fromUtf8(VELDRIN_OFFICIAL_WEBSITE);
}
