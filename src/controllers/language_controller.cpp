#include "controllers/language_controller.h"

// Only the language code matters for the texts, so the territory the caller's locale may carry is
// dropped: the program then holds exactly one locale per language.
LanguageController::LanguageController(QObject *parent) : QObject(parent), _locale(QLocale::Chinese) {}

QLocale LanguageController::locale() const
{
    return _locale;
}

void LanguageController::setLocale(const QLocale &locale)
{
    _locale = QLocale(locale.language());
    emit changed();
}
