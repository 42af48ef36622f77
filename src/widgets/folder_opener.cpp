#include "widgets/folder_opener.h"

#include "common/file_name_bytes.h"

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
        // Written from the folder's bytes: QUrl::fromLocalFile would write a name that is not UTF-8
        // (its bytes carried as escapes) as the UTF-8 of the escape characters, a folder that does
        // not exist, and the desktop would still report success.
        const QString folder = QFileInfo(QDir::fromNativeSeparators(path)).path();
        request.folder.setScheme(QStringLiteral("file"));
        request.folder.setPath(QString::fromLatin1(FileNames::toNative(folder).toPercentEncoding("/")),
                               QUrl::StrictMode);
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
