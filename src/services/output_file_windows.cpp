#include "services/output_file.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <string>

#include <windows.h>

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
        const QString name = _newTemporaryName();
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
    }
    return true;
}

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
