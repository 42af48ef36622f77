/*
 * Recovers the real bytes of a path whose undecodable names are shown with U+FFFD, by finding the
 * directory entry that decodes to the same text. resolveChosen() goes through the path from the
 * left and calls entryShownAs() for each such part in the folder resolved so far, so a folder's
 * own name is settled before its contents are searched. When a part can't be settled, the path
 * comes back as given.
 */
#include "services/file_names.h"

#include <QFile>
#include <QStringList>

#include <optional>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace {

#ifndef Q_OS_WIN
// The bytes of the one entry in `folder` that Qt would show as `shownName`, or nothing.
std::optional<QByteArray> entryShownAs(const QByteArray &folder, const QString &shownName)
{
    DIR *dir = opendir(folder.constData());
    if (dir == nullptr)
        return std::nullopt;
    std::optional<QByteArray> found;
    int matches = 0;
    while (const dirent *entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (QFile::decodeName(name) == shownName) {
            found = name;
            ++matches;
        }
    }
    closedir(dir);
    // Different bytes, such as 0xFE and 0xFF, can both decode to U+FFFD; with two matches a pick
    // could mean the wrong file.
    if (matches != 1)
        return std::nullopt;
    return found;
}
#endif

} // namespace

namespace FileNames {

QString resolveChosen(const QString &path)
{
#ifdef Q_OS_WIN
    return path;
#else
    if (!path.contains(QChar::ReplacementCharacter))
        return path;
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return path; // a name that really holds U+FFFD
    const QStringList parts = path.split(u'/');
    QByteArray resolved;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            resolved.append('/');
        const QString &part = parts.at(i);
        if (!part.contains(QChar::ReplacementCharacter)) {
            resolved.append(toNative(part));
            continue;
        }
        // "/a/" is searched as "/a", "/" stays the root, and a relative path's first part is
        // looked up in the current folder.
        QByteArray folder = resolved; // ends in "/" past the first part
        if (i == 0)
            folder = ".";
        else if (folder.size() > 1)
            folder.chop(1);
        const std::optional<QByteArray> entry = entryShownAs(folder, part);
        if (!entry)
            return path;
        resolved.append(*entry);
    }
    return fromNative(resolved);
#endif
}

} // namespace FileNames
