#include "scratch_disk.h"

#ifdef Q_OS_LINUX
#include <QFile>

#include <sys/mount.h>
#include <unistd.h>

ScratchDisk::ScratchDisk(const QString &folder, qint64 bytes) : _folder(QFile::encodeName(folder))
{
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    _mounted = ::geteuid() == 0 &&
               ::mount("tmpfs", _folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
}

ScratchDisk::~ScratchDisk()
{
    if (_mounted)
        ::umount2(_folder.constData(), MNT_DETACH);
}

bool ScratchDisk::makeReadOnly()
{
    return ::mount(nullptr, _folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                   nullptr) == 0;
}
#endif
