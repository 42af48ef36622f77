#include "l10n/app_localizations.h"

#include <stdexcept>

// Each language's table is a class of its own file, made only here.
std::unique_ptr<AppLocalizations> makeEnglishLocalizations();
std::unique_ptr<AppLocalizations> makeChineseLocalizations();

// Only the language decides the table: a Chinese user in Taiwan or Singapore reads the same texts.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale)
{
    switch (locale.language()) {
    case QLocale::English:
        return makeEnglishLocalizations();
    case QLocale::Chinese:
        return makeChineseLocalizations();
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
