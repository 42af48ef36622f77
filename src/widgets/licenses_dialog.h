#pragma once

#include "widgets/popup_dialog.h"

#include <QList>

class AppLocalizations;
class QListWidget;
class QPlainTextEdit;

// The libraries that ship with the program and the full text of each one's licence.
class LicensesDialog : public PopupDialog
{
    Q_OBJECT

public:
    struct Entry
    {
        QString library;
        QStringList licenseFiles; // resource paths, shown one after the other
    };

    LicensesDialog(const AppLocalizations &texts, QWidget *parent);

    // As src/resources/licenses/libraries (and windows/libraries in veldrin.exe) list them, which
    // the build bundles the texts by.
    static QList<Entry> entries();
    // The licence texts of an entry as one text, read from the program's resources.
    static QString licenseText(const Entry &entry);

private:
    QListWidget *_libraries;
    QPlainTextEdit *_text;
};
