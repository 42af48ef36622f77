#include "widgets/folder_opener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

// Windows' own separators, whatever system this runs on, so that the request is the same wherever
// it is made.
QString withBackslashes(QString path)
{
    return path.replace(u'/', u'\\');
}

} // namespace

FolderRequest FolderOpener::requestFor(const QString &path, Desktop desktop, const QString &systemRoot)
{
    FolderRequest request;
    if (desktop == Desktop::Windows) {
        // Explorer splits its command line at commas as well as at spaces, so the path goes in
        // quotes whatever it holds; a Windows path cannot hold a quote to break out of them. The path
        // is the program's own output, absolute already.
        QString root = withBackslashes(systemRoot);
        while (root.endsWith(u'\\'))
            root.chop(1);
        request.program = root + QStringLiteral("\\explorer.exe");
        request.commandLine = QStringLiteral("/select,\"%1\"").arg(withBackslashes(path));
    } else {
        request.folder = QUrl::fromLocalFile(QFileInfo(QDir::fromNativeSeparators(path)).path());
    }
    return request;
}

bool FolderOpener::open(const FolderRequest &request)
{
#ifdef Q_OS_WIN
    if (!request.program.isEmpty()) {
        QProcess explorer;
        explorer.setProgram(request.program);
        explorer.setNativeArguments(request.commandLine);
        return explorer.startDetached();
    }
#endif
    return QDesktopServices::openUrl(request.folder);
}
