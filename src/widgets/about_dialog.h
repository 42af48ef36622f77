#pragma once

#include "widgets/popup_dialog.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QLocale>

#include <functional>

class AppLocalizations;
class BusyIndicator;

// The About box. It asks for the program's version when it opens and shows only a busy indicator
// until the answer comes; an answer that never comes leaves it spinning until the user clicks
// outside it.
class AboutDialog : public PopupDialog
{
    Q_OBJECT

public:
    // Where the version comes from; a test hands in a future it fulfils late or never.
    using VersionSource = std::function<QFuture<QString>()>;

    AboutDialog(const AppLocalizations &texts, const QLocale &locale, const VersionSource &versionSource,
                QWidget *parent);

    // The version of the running program, read off the UI thread.
    static QFuture<QString> askApplicationVersion();

    bool isWaitingForVersion() const { return _busy != nullptr; }

private:
    void _showContent(const QString &version);
    void _showLicenses();

    QString _appName;
    QString _description;
    QString _websiteLine;
    QLocale _locale; // for the texts that appear only with the version: buttons, the licences' title
    BusyIndicator *_busy;
    QFutureWatcher<QString> _version;
};
