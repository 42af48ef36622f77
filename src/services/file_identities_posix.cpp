/*
 * Takes device, inode, size and modification time from a single fstat call on the open descriptor.
 */
#include "services/file_identities.h"

#include <QFile>

#include <sys/stat.h>

std::optional<FileIdentity> identityOfOpenFile(const QFile &file)
{
    struct stat info
    {
    };
    if (file.handle() < 0 || ::fstat(file.handle(), &info) != 0)
        return std::nullopt;
    // 2 s and 5 ns become 2'000'000'005.
    return FileIdentity{static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino),
                        qint64(info.st_size),
                        qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}
