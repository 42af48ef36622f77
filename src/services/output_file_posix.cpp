#include "services/output_file.h"

#include "services/file_names.h"

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whole writes, across interruptions and short writes.
bool writeAll(int fd, const unsigned char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd, data, static_cast<size_t>(std::min<qint64>(size, 1 << 30)));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += done;
        size -= done;
    }
    return true;
}

} // namespace

bool OutputFile::open()
{
    if (_fd >= 0 || _committed || _name.isEmpty())
        return false;
    _folderFd = ::open(FileNames::toNative(_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (_folderFd < 0)
        return false;
    _removeLeftovers();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = _newTemporaryName();
        const int fd = ::openat(_folderFd, FileNames::toNative(name).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            _fd = fd;
            _temporaryName = name;
            // Held while the file is written: tells a decryption of the same output in another
            // process (or thread) that this one is no leftover.
            ::flock(_fd, LOCK_EX | LOCK_NB);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool OutputFile::write(const unsigned char *data, qint64 size)
{
    if (_fd < 0 || !writeAll(_fd, data, size))
        return false;
    _written += size;
    _startWriteback();
    return true;
}

// The output is flushed to the disk before its rename. Starting the write-back of finished parts
// early lets the disk work while the decryption goes on, instead of all at the end; waiting for the
// part before keeps the memory held by unwritten pages small.
void OutputFile::_startWriteback()
{
#ifdef Q_OS_LINUX
    constexpr qint64 writebackStep = 8 << 20;
    if (_written - _writebackStart < writebackStep)
        return;
    ::sync_file_range(_fd, _writebackStart, _written - _writebackStart, SYNC_FILE_RANGE_WRITE);
    if (_writebackStart > _waitedUpTo) {
        ::sync_file_range(_fd, _waitedUpTo, _writebackStart - _waitedUpTo,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        _waitedUpTo = _writebackStart;
    }
    _writebackStart = _written;
#endif
}

bool OutputFile::commit()
{
    if (_fd < 0)
        return false;
#ifdef Q_OS_LINUX
    const bool flushed = ::fdatasync(_fd) == 0;
#else
    const bool flushed = ::fsync(_fd) == 0;
#endif
    if (!flushed)
        return false;
    const QByteArray temporary = FileNames::toNative(_temporaryName);
    if (::renameat(_folderFd, temporary.constData(), _folderFd, FileNames::toNative(_name).constData()) != 0)
        return false;
    _committed = true;
    ::close(_fd);
    _fd = -1;
    // The rename itself reaches the disk; a folder that cannot be flushed (some network and FUSE
    // file systems) still holds the whole output.
    ::fsync(_folderFd);
    ::close(_folderFd);
    _folderFd = -1;
    return true;
}

void OutputFile::_discard()
{
    if (_fd >= 0) {
        if (!_committed && !_temporaryName.isEmpty())
            ::unlinkat(_folderFd, FileNames::toNative(_temporaryName).constData(), 0);
        ::close(_fd);
        _fd = -1;
    }
    if (_folderFd >= 0) {
        ::close(_folderFd);
        _folderFd = -1;
    }
}

// Only regular files of exactly the temporary form for this output, and only those that no
// decryption holds locked. The entry is removed only if it is still the file that was checked.
void OutputFile::_removeLeftovers()
{
    const int listFd = ::openat(_folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR *dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (!isTemporaryName(_name, FileNames::fromNative(QByteArray(entry->d_name))))
            continue;
        const int fd = ::openat(_folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened
        {
        };
        struct stat named
        {
        };
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(_folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlinkat(_folderFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}
