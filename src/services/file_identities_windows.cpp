#include "services/file_identities.h"

#include <QDir>
#include <QFile>

#include <windows.h>

#include <string>

namespace {

// A FILETIME counts 100 ns from 1601; FileIdentity counts nanoseconds from 1970.
constexpr qint64 fileTimeToUnixEpoch = 116'444'736'000'000'000;

qint64 nanosecondsOf(const FILETIME &time)
{
    const qint64 ticks = qint64((quint64(time.dwHighDateTime) << 32) | quint64(time.dwLowDateTime));
    return (ticks - fileTimeToUnixEpoch) * 100;
}

// In the form that lifts the 260-character limit, as Qt's own file functions use it.
std::wstring nativePath(const QString &path)
{
    const QString absolute = QDir::toNativeSeparators(QDir::cleanPath(QDir().absoluteFilePath(path)));
    if (absolute.startsWith(QLatin1StringView("\\\\")))
        return (QStringLiteral("\\\\?\\UNC\\") + absolute.mid(2)).toStdWString();
    return (QStringLiteral("\\\\?\\") + absolute).toStdWString();
}

} // namespace

// Qt opens files without letting them be removed or renamed, so the name stands for the open file;
// asking for the attributes alone shares nothing that the open file holds.
std::optional<FileIdentity> identityOfOpenFile(const QFile &file)
{
    if (!file.isOpen())
        return std::nullopt;
    HANDLE handle = CreateFileW(nativePath(file.fileName()).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!read)
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (quint64(info.nFileIndexHigh) << 32) | quint64(info.nFileIndexLow),
                        qint64((quint64(info.nFileSizeHigh) << 32) | quint64(info.nFileSizeLow)),
                        nanosecondsOf(info.ftLastWriteTime)};
}
