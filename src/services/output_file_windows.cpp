#include "services/output_file.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <aclapi.h>
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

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

DecryptionFailure failureOf(DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return DecryptionFailure::DiskFull;
    case ERROR_FILE_TOO_LARGE:
        return DecryptionFailure::OutputTooLarge;
    // The output's name is the chosen file's with "_decrypted" added, so it holds no character a
    // name may not: only its length can be wrong.
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
        return DecryptionFailure::OutputNameTooLong;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return DecryptionFailure::NoPermission;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return DecryptionFailure::OutputInUse;
    default:
        return DecryptionFailure::WriteFailed;
    }
}

std::optional<OutputFile::Identity> identityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    return OutputFile::Identity{info.dwVolumeSerialNumber,
                                (quint64(info.nFileIndexHigh) << 32) | quint64(info.nFileIndexLow)};
}

// What stands at `path`: a link itself, unless `follow`.
std::optional<OutputFile::Identity> identityOfPath(const std::wstring &path, bool follow)
{
    HANDLE handle = CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const std::optional<OutputFile::Identity> identity = identityOfHandle(handle);
    CloseHandle(handle);
    return identity;
}

// Whether another program holds the file at `path` open without letting it be replaced.
bool isHeldOpen(const std::wstring &path)
{
    HANDLE probe =
        CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(probe);
    return false;
}

// A refused rename over an existing output: Windows says "access denied" alike for a read-only
// output, one that another program holds open and a folder the user may not change.
DecryptionFailure renameFailure(DWORD error, const std::wstring &output)
{
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)
        return failureOf(error);
    const DWORD attributes = GetFileAttributesW(output.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return DecryptionFailure::OutputReadOnly;
    if (attributes != INVALID_FILE_ATTRIBUTES && (error == ERROR_SHARING_VIOLATION || isHeldOpen(output)))
        return DecryptionFailure::OutputInUse;
    return DecryptionFailure::NoPermission;
}

// The owners that the files this process makes get: the user, or the default owner of the user's
// new objects (the Administrators group, for a program run as administrator). Each as a security
// identifier's bytes.
std::vector<std::vector<unsigned char>> ownersOfNewFiles()
{
    std::vector<std::vector<unsigned char>> owners;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return owners;
    for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
        DWORD size = 0;
        GetTokenInformation(token, kind, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size))
            continue;
        PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid
                                     : reinterpret_cast<TOKEN_OWNER *>(buffer.data())->Owner;
        const auto *bytes = static_cast<const unsigned char *>(sid);
        owners.emplace_back(bytes, bytes + GetLengthSid(sid));
    }
    CloseHandle(token);
    return owners;
}

bool isOwnedByOneOf(HANDLE file, const std::vector<std::vector<unsigned char>> &owners)
{
    PSID fileOwner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &fileOwner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const bool owned =
        fileOwner != nullptr && std::any_of(owners.begin(), owners.end(), [&](const auto &owner) {
            return GetLengthSid(fileOwner) == owner.size() &&
                   std::memcmp(fileOwner, owner.data(), owner.size()) == 0;
        });
    LocalFree(descriptor);
    return owned;
}

bool removeThroughHandle(HANDLE file)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

} // namespace

// Qt opens files without letting them be removed or renamed, so the name stands for the open file.
std::optional<OutputFile::Identity> OutputFile::identityOf(const QFile &file)
{
    if (!file.isOpen())
        return std::nullopt;
    return identityOfPath(nativePath(file.fileName()), true);
}

bool OutputFile::open(const std::optional<Identity> &input)
{
    if (_handle != nullptr || _committed || _name.isEmpty())
        return _fail(DecryptionFailure::WriteFailed);
    // Every file system Windows writes to (NTFS, exFAT, FAT's long names, ReFS) takes names of up
    // to 255 UTF-16 units. A longer one is refused here, with its own cause: the system's errors for
    // it differ (Wine, for one, says "not found"), and none of them would say what to do.
    constexpr qsizetype longestName = 255;
    if (_name.size() > longestName)
        return _fail(DecryptionFailure::OutputNameTooLong);
    _input = input;
    if (!_checkOutputEntry(input))
        return false;
    _removeLeftovers();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = _newTemporaryName();
        // CREATE_NEW fails on any existing entry, a link included; no security descriptor of its
        // own, so the file inherits the folder's access like any file made there. Shared with
        // nobody: no other program can open, rename or remove it while it is written, and it is
        // renamed (or removed) through this handle.
        HANDLE handle =
            CreateFileW(nativePath(_folder, name).c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, 0,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            _handle = handle;
            _temporaryName = name;
            _reach(Moment::Created, name);
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return _fail(failureOf(error));
    }
    return _fail(DecryptionFailure::WriteFailed);
}

// What stands at the output's name now, before anything is written and again before the rename.
// A read-only output is the user's to keep, and one that another program holds open could not be
// replaced at the end either.
bool OutputFile::_checkOutputEntry(const std::optional<Identity> &input)
{
    const std::wstring output = nativePath(_path);
    const DWORD attributes = GetFileAttributesW(output.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || _fail(failureOf(error));
    }
    // A link is replaced as a link, unless it leads to the encrypted file.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return !input || identityOfPath(output, true) != input || _fail(DecryptionFailure::OutputIsInput);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return _fail(DecryptionFailure::OutputNotAFile);
    if (input && identityOfPath(output, false) == input)
        return _fail(DecryptionFailure::OutputIsInput);
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return _fail(DecryptionFailure::OutputReadOnly);
    if (isHeldOpen(output))
        return _fail(DecryptionFailure::OutputInUse);
    return true;
}

bool OutputFile::write(const unsigned char *data, qint64 size)
{
    if (_handle == nullptr)
        return _fail(DecryptionFailure::WriteFailed);
    while (size > 0) {
        DWORD done = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<qint64>(size, 1 << 30));
        if (!WriteFile(_handle, data, wanted, &done, nullptr))
            return _fail(failureOf(GetLastError()));
        if (done == 0)
            return _fail(DecryptionFailure::WriteFailed);
        data += done;
        size -= done;
    }
    return true;
}

// Renamed through its own handle, before it is closed: what is renamed is what was written, since
// nobody else could open it meanwhile. The rename replaces the output's entry itself, a link as a
// link; the output is then checked to be this file.
bool OutputFile::commit()
{
    if (_handle == nullptr)
        return _fail(DecryptionFailure::WriteFailed);
    if (!FlushFileBuffers(_handle))
        return _fail(failureOf(GetLastError()));
    const std::optional<Identity> identity = identityOfHandle(_handle);
    if (!identity)
        return _fail(DecryptionFailure::WriteFailed);
    _reach(Moment::Renaming, _temporaryName);
    if (!_checkOutputEntry(_input))
        return false;
    const std::wstring output = nativePath(_path);
    const DWORD nameBytes = static_cast<DWORD>(output.size() * sizeof(wchar_t));
    std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t));
    auto *rename = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = nameBytes;
    std::memcpy(buffer.data() + offsetof(FILE_RENAME_INFO, FileName), output.c_str(), nameBytes);
    if (!SetFileInformationByHandle(_handle, FileRenameInfo, buffer.data(),
                                    static_cast<DWORD>(buffer.size())))
        return _fail(renameFailure(GetLastError(), output));
    _committed = true;
    // The rename reaches the disk with the file's own records.
    FlushFileBuffers(_handle);
    _reach(Moment::Renamed, _name);
    const bool ours = identityOfPath(output, false) == identity;
    CloseHandle(_handle);
    _handle = nullptr;
    return ours || _fail(DecryptionFailure::OutputReplaced);
}

// Removed through its own handle, so that it is this file that goes, whatever its name.
void OutputFile::_discard()
{
    if (_handle == nullptr)
        return;
    if (!_committed)
        removeThroughHandle(_handle);
    CloseHandle(_handle);
    _handle = nullptr;
}

// Only what this program can have left: files of exactly the temporary form for this output, owned
// as the files this process makes are, with no other name, and open in no program (a temporary file
// that another decryption writes is shared with nobody, so it cannot be opened here). The form's
// prefix, with the digest of a shortened name, is made once for the whole folder.
void OutputFile::_removeLeftovers()
{
    const QString prefix = _temporaryPrefix(_name);
    const std::vector<std::vector<unsigned char>> owners = ownersOfNewFiles();
    const QStringList names = QDir(_folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!name.startsWith(prefix) || !_isUnique(QStringView(name).mid(prefix.size())))
            continue;
        HANDLE file =
            CreateFileW(nativePath(_folder, name).c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, 0,
                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        BY_HANDLE_FILE_INFORMATION info{};
        // Wine counts no links at all; Windows counts one for a file with no other name.
        if (GetFileInformationByHandle(file, &info) &&
            (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
            info.nNumberOfLinks <= 1 && isOwnedByOneOf(file, owners))
            removeThroughHandle(file);
        CloseHandle(file);
    }
}
