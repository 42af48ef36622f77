#pragma once

#include <QString>
#include <QUrl>

// How the system's file manager is asked to show a file. Windows Explorer opens the file's folder
// with the file selected; elsewhere the desktop opens the folder itself, since no common way to
// select a file there exists.
struct FolderRequest
{
    QString program;     // a program to start (Windows); empty when `folder` is used
    QString commandLine; // what follows the program on its command line, exactly as written
    QUrl folder;         // the folder for the desktop to open

    bool operator==(const FolderRequest &) const = default;
};

namespace FolderOpener {

enum class Desktop { Windows, Other };

#ifdef Q_OS_WIN
inline constexpr Desktop thisDesktop = Desktop::Windows;
#else
inline constexpr Desktop thisDesktop = Desktop::Other;
#endif

// The request that shows the file at `path` (a file the program wrote itself), as that desktop
// takes it. `systemRoot` is the Windows folder, where Explorer is taken from, so that no program of
// that name elsewhere on the search path is started instead.
FolderRequest requestFor(const QString &path, Desktop desktop = thisDesktop,
                         const QString &systemRoot = qEnvironmentVariable("SystemRoot", "C:\\Windows"));

// Hands the request to the system without waiting for the file manager; false when it was refused.
bool open(const FolderRequest &request);

} // namespace FolderOpener
