#include "services/output_file.h"

#include "services/file_names.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QLatin1StringView marker(".veldrin-partial-");
constexpr qsizetype uniqueLength = 6;
constexpr QLatin1StringView uniqueAlphabet("abcdefghijklmnopqrstuvwxyz0123456789");
// Every file system in use takes names of this length; an output name that is longer is the
// limit for its temporary twin.
constexpr qsizetype roomyNameLength = 64;

QString randomUnique()
{
    QString unique;
    for (qsizetype i = 0; i < uniqueLength; ++i)
        unique.append(uniqueAlphabet.at(QRandomGenerator::global()->bounded(int(uniqueAlphabet.size()))));
    return unique;
}

bool isUnique(QStringView text)
{
    return text.size() == uniqueLength &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return uniqueAlphabet.contains(c); });
}

// File systems count a name's length in bytes (ext4 and most of Linux) or in UTF-16 units
// (Windows, FAT, exFAT); a name must fit in both counts to fit everywhere the output does.
bool fitsBeside(const QString &name, const QString &outputName)
{
    const qsizetype bytes = std::max(FileNames::toNative(outputName).size(), roomyNameLength);
    const qsizetype units = std::max(outputName.size(), roomyNameLength);
    return name.size() <= units && FileNames::toNative(name).size() <= bytes;
}

#ifndef Q_OS_WIN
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
#endif

} // namespace

OutputFile::OutputFile(QString path) : _path(std::move(path))
{
#ifdef Q_OS_WIN
    const qsizetype slash = std::max(_path.lastIndexOf(u'/'), _path.lastIndexOf(u'\\'));
#else
    const qsizetype slash = _path.lastIndexOf(u'/');
#endif
    _name = _path.mid(slash + 1);
    _folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? _path.left(1) : _path.left(slash);
}

OutputFile::~OutputFile()
{
    _discard();
}

QString OutputFile::temporaryName(const QString &outputName, const QString &unique)
{
    const QString whole = outputName + marker + unique;
    if (fitsBeside(whole, outputName))
        return whole;
    // Too long: a shortened name, and a digest of the whole one to tell it from others that
    // begin alike.
    const QString tag = u'~' + QString::fromLatin1(QCryptographicHash::hash(FileNames::toNative(outputName),
                                                                            QCryptographicHash::Sha256)
                                                       .toHex()
                                                       .left(8));
    QString head = outputName;
    while (!head.isEmpty()) {
        const bool pair =
            head.size() >= 2 && head.back().isLowSurrogate() && head.at(head.size() - 2).isHighSurrogate();
        head.chop(pair ? 2 : 1);
        const QString shortened = head + tag + marker + unique;
        if (fitsBeside(shortened, outputName))
            return shortened;
    }
    return tag.mid(1) + marker + unique;
}

bool OutputFile::isTemporaryName(const QString &outputName, const QString &name)
{
    const QString prefix = temporaryName(outputName, QString(uniqueLength, u'x')).chopped(uniqueLength);
    return name.size() == prefix.size() + uniqueLength && name.startsWith(prefix) &&
           isUnique(QStringView(name).right(uniqueLength));
}

#ifdef Q_OS_WIN

namespace {

// In the form that lifts the 260-character limit, as Qt's own file functions use it.
std::wstring nativePath(const QString &path)
{
    const QString absolute = QDir::toNativeSeparators(QDir::cleanPath(QDir().absoluteFilePath(path)));
    if (absolute.startsWith(QLatin1StringView("\\\\")))
        return (QStringLiteral("\\\\?\\UNC\\") + absolute.mid(2)).toStdWString();
    return (QStringLiteral("\\\\?\\") + absolute).toStdWString();
}

std::wstring nativePath(const QString &folder, const QString &name)
{
    return nativePath(folder.endsWith(u'/') || folder.endsWith(u'\\') ? folder + name : folder + u'/' + name);
}

} // namespace

bool OutputFile::open()
{
    if (_handle != nullptr || _committed || _name.isEmpty())
        return false;
    // A read-only output is one the user protected: Windows refuses to replace it, but not every
    // implementation of it does, so it is refused here before anything is written.
    const DWORD attributes = GetFileAttributesW(nativePath(_path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return false;
    _removeLeftovers();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = temporaryName(_name, randomUnique());
        // CREATE_NEW fails on any existing entry, a link included; no security descriptor of its
        // own, so the file inherits the folder's access like any file made there.
        HANDLE handle = CreateFileW(nativePath(_folder, name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            _handle = handle;
            _temporaryName = name;
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

bool OutputFile::write(const unsigned char *data, qint64 size)
{
    if (_handle == nullptr)
        return false;
    while (size > 0) {
        DWORD done = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<qint64>(size, 1 << 30));
        if (!WriteFile(_handle, data, wanted, &done, nullptr) || done == 0)
            return false;
        data += done;
        size -= done;
        _written += done;
    }
    return true;
}

void OutputFile::_startWriteback() {}

bool OutputFile::commit()
{
    if (_handle == nullptr)
        return false;
    if (!FlushFileBuffers(_handle))
        return false;
    CloseHandle(_handle);
    _handle = nullptr;
    // Replaces the entry itself, a link as a link; a read-only output or one that another program
    // holds open is refused, and stays as it was.
    if (!MoveFileExW(nativePath(_folder, _temporaryName).c_str(), nativePath(_path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return false;
    _committed = true;
    return true;
}

void OutputFile::_discard()
{
    if (_handle != nullptr) {
        CloseHandle(_handle);
        _handle = nullptr;
    }
    if (!_committed && !_temporaryName.isEmpty()) {
        DeleteFileW(nativePath(_folder, _temporaryName).c_str());
        _temporaryName.clear();
    }
}

// A temporary file that another decryption still writes is open without sharing its deletion, so
// Windows refuses to remove it.
void OutputFile::_removeLeftovers()
{
    const QDir folder(_folder);
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (isTemporaryName(_name, name))
            DeleteFileW(nativePath(_folder, name).c_str());
    }
}

#else

bool OutputFile::open()
{
    if (_fd >= 0 || _committed || _name.isEmpty())
        return false;
    _folderFd = ::open(FileNames::toNative(_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (_folderFd < 0)
        return false;
    _removeLeftovers();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = temporaryName(_name, randomUnique());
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

#endif
