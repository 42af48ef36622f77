#pragma once

#include <QLocale>
#include <QObject>

// The interface language for the whole run; Chinese at start.
class LanguageController : public QObject
{
    Q_OBJECT

public:
    explicit LanguageController(QObject *parent = nullptr);

    QLocale locale() const;
    // Notifies even when the locale does not change.
    void setLocale(const QLocale &locale);

signals:
    void changed();

private:
    QLocale _locale;
};
