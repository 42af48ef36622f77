#include "services/output_file.h"

#include "services/file_names.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whole writes, across interruptions and short writes; errno tells why one failed.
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

DecryptionFailure failureOf(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return DecryptionFailure::DiskFull;
    case EFBIG:
        return DecryptionFailure::OutputTooLarge;
    case EACCES:
    case EPERM:
    case EROFS:
        return DecryptionFailure::NoPermission;
    default:
        return DecryptionFailure::WriteFailed;
    }
}

OutputFile::Identity identityOfStat(const struct stat &info)
{
    return {static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)};
}

// The name by which an open file can be linked into a folder without a privilege.
QByteArray procPath(int fd)
{
    return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
}

} // namespace

std::optional<OutputFile::Identity> OutputFile::identityOf(const QFile &file)
{
    struct stat info
    {
    };
    if (file.handle() < 0 || ::fstat(file.handle(), &info) != 0)
        return std::nullopt;
    return identityOfStat(info);
}

bool OutputFile::open(const std::optional<Identity> &input)
{
    if (_fd >= 0 || _committed || _name.isEmpty())
        return _fail(DecryptionFailure::WriteFailed);
    _folderFd = ::open(FileNames::toNative(_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (_folderFd < 0)
        return _fail(failureOf(errno));
    if (!_checkOutputEntry(input))
        return false;
    _removeLeftovers();
    if (!(_unnamedAllowed && _createUnnamed()) && !_createNamed())
        return false;
    struct stat info
    {
    };
    if (::fstat(_fd, &info) != 0)
        return _fail(failureOf(errno));
    _identity = identityOfStat(info);
    return true;
}

// What stands at the output's name now, before anything is written. A link is replaced as a link,
// whatever it points to; a file the user may not write to is the user's to keep.
bool OutputFile::_checkOutputEntry(const std::optional<Identity> &input)
{
    struct stat entry
    {
    };
    if (::fstatat(_folderFd, FileNames::toNative(_name).constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || _fail(failureOf(errno));
    if (S_ISLNK(entry.st_mode))
        return true;
    if (!S_ISREG(entry.st_mode))
        return _fail(DecryptionFailure::OutputNotAFile);
    if (input && identityOfStat(entry) == *input)
        return _fail(DecryptionFailure::OutputIsInput);
    if ((entry.st_mode & S_IWUSR) == 0)
        return _fail(DecryptionFailure::OutputReadOnly);
    return true;
}

// A file without a name (Linux's O_TMPFILE): nobody can see, swap or remove it, and a kill leaves
// nothing behind. It gets a name only once complete, and is locked before then. Not every file
// system has such files, and naming one needs /proc; without either, the named file is used.
bool OutputFile::_createUnnamed()
{
#ifdef O_TMPFILE
    const int fd = ::openat(_folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::access(procPath(fd).constData(), F_OK) != 0) {
        ::close(fd);
        return false;
    }
    _fd = fd;
    _reach(Moment::Created, QString());
    ::flock(_fd, LOCK_EX | LOCK_NB);
    return true;
#else
    return false;
#endif
}

// A named file, seen by every clean-up from its creation on. It is created with no permissions at
// all, locked, and only then given the owner-only mode that the clean-up looks for, so that no
// clean-up takes it for a leftover before it is locked. A kill in that instant leaves a file of
// mode 0000 that the clean-up leaves alone; the user can remove it.
bool OutputFile::_createNamed()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = _newTemporaryName();
        const int fd = ::openat(_folderFd, FileNames::toNative(name).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0);
        if (fd >= 0) {
            _fd = fd;
            _temporaryName = name;
            _reach(Moment::Created, name);
            // Held while the file is written: tells a decryption of the same output in another
            // process (or thread) that this one is no leftover. File systems without locks write
            // unlocked.
            ::flock(_fd, LOCK_EX | LOCK_NB);
            // File systems without POSIX modes (FAT) keep their own; the file is still written.
            ::fchmod(_fd, 0600);
            return true;
        }
        if (errno != EEXIST)
            return _fail(failureOf(errno));
    }
    return _fail(DecryptionFailure::WriteFailed);
}

bool OutputFile::write(const unsigned char *data, qint64 size)
{
    if (_fd < 0)
        return _fail(DecryptionFailure::WriteFailed);
    if (!writeAll(_fd, data, size))
        return _fail(failureOf(errno));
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

// The unnamed file is complete and flushed: it gets its temporary name in the output's folder.
bool OutputFile::_giveName()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = _newTemporaryName();
        if (::linkat(AT_FDCWD, procPath(_fd).constData(), _folderFd, FileNames::toNative(name).constData(),
                     AT_SYMLINK_FOLLOW) == 0) {
            _temporaryName = name;
            return true;
        }
        if (errno != EEXIST)
            return _fail(failureOf(errno));
    }
    return _fail(DecryptionFailure::WriteFailed);
}

// In a folder that others may write to, another user can swap the temporary file's entry, or the
// output's, for a file of their own. The entry is checked to be the file written just before the
// rename, and the output's entry just after; what slips in between the check and the rename shows
// in the second check. Either way it is a failure, never a success.
bool OutputFile::commit()
{
    if (_fd < 0)
        return _fail(DecryptionFailure::WriteFailed);
#ifdef Q_OS_LINUX
    const bool flushed = ::fdatasync(_fd) == 0;
#else
    const bool flushed = ::fsync(_fd) == 0;
#endif
    if (!flushed)
        return _fail(failureOf(errno));
    if (_temporaryName.isEmpty() && !_giveName())
        return false;
    _reach(Moment::Renaming, _temporaryName);
    const QByteArray temporary = FileNames::toNative(_temporaryName);
    const QByteArray output = FileNames::toNative(_name);
    struct stat entry
    {
    };
    if (::fstatat(_folderFd, temporary.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return _fail(failureOf(errno));
    if (identityOfStat(entry) != _identity)
        return _fail(DecryptionFailure::OutputReplaced);
    if (::renameat(_folderFd, temporary.constData(), _folderFd, output.constData()) != 0)
        return _fail(failureOf(errno));
    _committed = true;
    // The rename itself reaches the disk; a folder that cannot be flushed (some network and FUSE
    // file systems) still holds the whole output.
    ::fsync(_folderFd);
    _reach(Moment::Renamed, _name);
    const bool ours = ::fstatat(_folderFd, output.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                      identityOfStat(entry) == _identity;
    _discard();
    return ours || _fail(DecryptionFailure::OutputReplaced);
}

// The temporary entry is removed only while it is still the file written here; one swapped in by
// someone else is theirs.
void OutputFile::_discard()
{
    if (_fd >= 0) {
        struct stat entry
        {
        };
        const QByteArray temporary = FileNames::toNative(_temporaryName);
        if (!_committed && !_temporaryName.isEmpty() &&
            ::fstatat(_folderFd, temporary.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
            identityOfStat(entry) == _identity)
            ::unlinkat(_folderFd, temporary.constData(), 0);
        ::close(_fd);
        _fd = -1;
    }
    if (_folderFd >= 0) {
        ::close(_folderFd);
        _folderFd = -1;
    }
}

// Only what this program can have left: regular files of exactly the temporary form for this
// output, the user's own, owner-only, with no other name, and locked by no decryption. The entry is
// removed only if it is still the file that was checked. The form's prefix, with the digest of a
// shortened name, is made once for the whole folder.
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
    const QByteArray prefix = FileNames::toNative(_temporaryPrefix(_name));
    const uid_t user = ::geteuid();
    const auto isLeftover = [&](const struct stat &info) {
        return S_ISREG(info.st_mode) && info.st_uid == user && (info.st_mode & 07777) == 0600 &&
               info.st_nlink == 1;
    };
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (!name.startsWith(prefix) || !_isUnique(QString::fromLatin1(name.sliced(prefix.size()))))
            continue;
        struct stat named
        {
        };
        if (::fstatat(_folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !isLeftover(named))
            continue;
        const int fd = ::openat(_folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened
        {
        };
        if (::fstat(fd, &opened) == 0 && isLeftover(opened) &&
            identityOfStat(opened) == identityOfStat(named) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(_folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            identityOfStat(named) == identityOfStat(opened))
            ::unlinkat(_folderFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}
