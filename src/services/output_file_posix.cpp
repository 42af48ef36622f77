#include "services/output_file.h"

#include "services/file_names.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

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
    case ENAMETOOLONG:
        return DecryptionFailure::OutputNameTooLong;
    case EISDIR:
        // A folder made at the output's name meanwhile, which the rename will not replace.
        return DecryptionFailure::OutputNotAFile;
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
    _input = input;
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

// What stands at the output's name now, before anything is written and again before the rename. A
// link is replaced as a link, unless it leads to the encrypted file, through however many links:
// the user would be told that the encrypted file's own name now holds the decrypted one. A file the
// user may not write to is the user's to keep.
bool OutputFile::_checkOutputEntry(const std::optional<Identity> &input)
{
    const QByteArray name = FileNames::toNative(_name);
    struct stat entry
    {
    };
    if (::fstatat(_folderFd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || _fail(failureOf(errno));
    if (S_ISLNK(entry.st_mode)) {
        struct stat target
        {
        };
        const bool leadsToInput = input && ::fstatat(_folderFd, name.constData(), &target, 0) == 0 &&
                                  identityOfStat(target) == *input;
        return !leadsToInput || _fail(DecryptionFailure::OutputIsInput);
    }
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

// Flushes the file to the disk over and over, on a thread of its own, while it is written: each
// flush takes what was written since the one before. On disks with a cache of their own, and on a
// virtual machine whose disk is a file of its host, much of a disk's work is done at a flush, which
// once took half the time of a 1 GiB decryption when it came all at the end. The thread flushes a
// descriptor of its own, and a decryption that gives up does not wait for the flush under way: the
// thread ends after it, on its own.
class OutputFile::Flusher
{
public:
    explicit Flusher(int fd) : _state(std::make_shared<State>())
    {
        _state->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (_state->fd >= 0)
            _thread = std::thread([state = _state] { run(*state); });
    }
    ~Flusher() { end(false); }
    Flusher(const Flusher &) = delete;
    Flusher &operator=(const Flusher &) = delete;

    // The file's length after a write.
    void advance(qint64 written)
    {
        {
            std::lock_guard lock(_state->mutex);
            _state->written = written;
        }
        _state->changed.notify_all();
    }

    // Ends the thread, after the flush under way when `wait`; gives the error of the first flush
    // that failed, or 0 (and 0 when not waited for). Without a descriptor of its own (when the
    // process has no more to give) nothing is flushed on the way, and the last flush does it all.
    int end(bool wait)
    {
        {
            std::lock_guard lock(_state->mutex);
            _state->ending = true;
        }
        _state->changed.notify_all();
        if (!_thread.joinable())
            return 0;
        if (!wait) {
            _thread.detach();
            return 0;
        }
        _thread.join();
        return _state->error;
    }

private:
    struct State
    {
        int fd = -1;
        std::mutex mutex;
        std::condition_variable changed;
        qint64 written = 0;
        qint64 flushed = 0;
        bool ending = false;
        int error = 0;
    };

    static void run(State &state)
    {
        std::unique_lock lock(state.mutex);
        while (true) {
            state.changed.wait(lock, [&] { return state.ending || state.written > state.flushed; });
            if (state.ending)
                break;
            const qint64 flushing = state.written;
            lock.unlock();
            const int error = ::fdatasync(state.fd) == 0 ? 0 : errno;
            lock.lock();
            state.flushed = flushing;
            if (error != 0) {
                // The flush after the last write would fail too; nothing more is flushed meanwhile.
                state.error = error;
                break;
            }
        }
        ::close(state.fd);
    }

    std::shared_ptr<State> _state;
    std::thread _thread;
};

void OutputFile::FlusherEnd::operator()(Flusher *flusher) const
{
    delete flusher;
}

bool OutputFile::write(const unsigned char *data, qint64 size)
{
    if (_fd < 0)
        return _fail(DecryptionFailure::WriteFailed);
    if (!writeAll(_fd, data, size))
        return _fail(failureOf(errno));
    _written += size;
    return _startWriteback();
}

// The output is flushed to the disk before its rename; most of it already is by then. Each finished
// 8 MiB is handed to the disk at once, so that the disk works while the decryption goes on, and the
// flusher makes it durable behind. The part more than 64 MiB behind is waited for, which bounds the
// memory held by what is not yet on the disk and still leaves the disk a queue deep enough to run
// at full speed (waiting for the 8 MiB just before, as this did earlier, left it idle between
// steps). That part is then dropped from memory: this program never reads it again, the memory
// serves the next blocks at once, and a large output does not push everything else out of the page
// cache.
bool OutputFile::_startWriteback()
{
#ifdef Q_OS_LINUX
    constexpr qint64 writebackStep = 8 << 20;
    constexpr qint64 writebackLag = 64 << 20;
    if (_written - _writebackStart < writebackStep)
        return true;
    // Each call reports the file's write-back error and clears it, so that no later flush sees it
    // again: an error here is the decryption's, or a damaged output would pass for a whole one.
    const auto syncRange = [this](qint64 offset, qint64 length, unsigned flags) {
        const int result = _syncRange ? _syncRange(_fd, offset, length, flags)
                                      : ::sync_file_range(_fd, offset, length, flags);
        return result == 0 || _fail(failureOf(errno));
    };
    if (!syncRange(_writebackStart, _written - _writebackStart, SYNC_FILE_RANGE_WRITE))
        return false;
    _writebackStart = _written;
    if (_writebackStart - _waitedUpTo > writebackLag) {
        const qint64 upTo = _writebackStart - writebackLag;
        if (!syncRange(_waitedUpTo, upTo - _waitedUpTo,
                       SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER))
            return false;
        ::posix_fadvise(_fd, _waitedUpTo, upTo - _waitedUpTo, POSIX_FADV_DONTNEED);
        _waitedUpTo = upTo;
    }
    if (!_flusher)
        _flusher.reset(new Flusher(_fd));
    _flusher->advance(_written);
#endif
    return true;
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
    // A flush that failed on the way fails the commit: a later flush may no longer report the
    // error.
    const int flusherError = _flusher ? _flusher->end(true) : 0;
    _flusher.reset();
    if (flusherError != 0)
        return _fail(failureOf(flusherError));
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
    // What the user did to the output's name while the file was written counts as much as what
    // stood there at the start: an earlier output made read-only meanwhile is kept too.
    if (!_checkOutputEntry(_input))
        return false;
    if (::renameat(_folderFd, temporary.constData(), _folderFd, output.constData()) != 0)
        return _fail(failureOf(errno));
    _committed = true;
    // The rename itself reaches the disk; a folder that cannot be flushed (some network and FUSE
    // file systems) still holds the whole output.
    ::fsync(_folderFd);
    _reach(Moment::Renamed, _name);
    const bool ours = ::fstatat(_folderFd, output.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                      identityOfStat(entry) == _identity;
    if (!ours) {
        _discard();
        return _fail(DecryptionFailure::OutputReplaced);
    }
    const bool atPath = _folderStillAtPath();
    _discard();
    return atPath || _fail(DecryptionFailure::FolderMoved);
}

// The folder was opened once, at the start, and everything since went through that descriptor; the
// user is told the path, which someone may have pointed elsewhere meanwhile by moving the folder (in
// a folder others may write to, another user can). Then the output is named where it now is, if the
// system can tell.
bool OutputFile::_folderStillAtPath()
{
    struct stat written
    {
    };
    struct stat atPath
    {
    };
    if (::fstat(_folderFd, &written) == 0 && ::stat(FileNames::toNative(_folder).constData(), &atPath) == 0 &&
        identityOfStat(written) == identityOfStat(atPath))
        return true;
    QByteArray now(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(procPath(_folderFd).constData(), now.data(), size_t(now.size()));
    if (length > 0 && length < now.size() && now.startsWith('/')) {
        now.truncate(length);
        // A folder removed meanwhile is named with this mark, and is nowhere to be found.
        if (!now.endsWith(" (deleted)"))
            _movedTo = FileNames::fromNative(now + '/') + _name;
    }
    return false;
}

// The temporary entry is removed only while it is still the file written here; one swapped in by
// someone else is theirs.
void OutputFile::_discard()
{
    _flusher.reset();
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
