#pragma once

#include "services/layer_guard.h"

#include "services/file_decryption.h"

#include <QString>

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class QFile;

// Writes one file at its literal path, whatever stands there now.
//
// The bytes go to a new temporary file in the output's folder, created exclusively (never through
// a link, never over an existing entry) and readable and writable by the owner only on POSIX; on
// Windows it takes the folder's inherited access. commit() flushes it to the disk and renames it
// over the output's entry: a link there is replaced as a link, its target is never touched, and an
// existing output stays as it was until that rename. The rename moves the very file that was
// written: on Linux the file has no name at all until it is complete and locked, and its entry is
// checked to be that file before and after the rename; on Windows it is renamed through its own
// handle, which nobody else can open meanwhile. Anything short of a commit - a failure, a cancelled
// decryption, the object's end - removes the temporary file, if it is still this one's.
//
// open() refuses, before anything is written, an output that the user marked read-only, a folder
// (or anything else that is neither a file nor a link) at the output's name, and an output that
// would be the encrypted file itself, a link to it included; commit() checks the same again just
// before its rename.
//
// Where the file system has no unnamed files, the temporary file is named from the start:
// "letter_decrypted.txt" is written as "letter_decrypted.txt.veldrin-partial-" and twelve random
// letters and digits. A kill or a power cut can leave one behind: opening the same output again
// removes the leftovers that this program can have made (the user's own, owner-only, unlocked,
// with a random part of both letters and digits), and nothing else.
class OutputFile
{
public:
    // Which file a name stands for, whatever names it has: the device and inode on POSIX, the
    // volume's serial number and the file's index on Windows.
    struct Identity
    {
        quint64 volume = 0;
        quint64 file = 0;
        friend bool operator==(const Identity &, const Identity &) = default;
    };
    // The identity of the file open in `file`, or none when the system does not tell it.
    static std::optional<Identity> identityOf(const QFile &file);

    explicit OutputFile(QString path);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // `input` is the file the output is made from, which the output must never replace.
    [[nodiscard]] bool open(const std::optional<Identity> &input = std::nullopt);
    [[nodiscard]] bool write(const unsigned char *data, qint64 size);
    [[nodiscard]] bool commit();
    // Why the last of them failed.
    DecryptionFailure failure() const { return _failure; }
    // With DecryptionFailure::FolderMoved: where the complete output is now, when the system tells.
    std::optional<QString> movedTo() const { return _movedTo; }

    // The name of the temporary file for an output named `outputName`, with `unique` (twelve
    // letters and digits) as its random part. Never longer than the output's name, or than 64
    // bytes when that name is shorter, so it fits wherever the output's name does.
    static QString temporaryName(const QString &outputName, const QString &unique);
    // Whether `name` is, in form, a temporary file of the output named `outputName`: its random
    // part holds both letters and digits, which a name a person gives seldom does.
    static bool isTemporaryName(const QString &outputName, const QString &name);

private:
    // Tests reach these through a class of that name of their own: the moments at which a test can
    // meddle as another program would, and a switch to the named temporary file that file systems
    // without unnamed files get.
    friend class OutputFileSeam;
    enum class Moment {
        Created,  // the temporary file exists, not yet locked
        Renaming, // it is complete and has its name, just before the check of its entry
        Renamed,  // it was just renamed over the output, before the check of the output's entry
    };
    static inline std::function<void(Moment, const QString &folder, const QString &name)> _seam;
    static inline bool _unnamedAllowed = true;
    // The write-back step's own call, which a test swaps for one that fails as a disk can.
    static inline std::function<int(int fd, qint64 offset, qint64 length, unsigned flags)> _syncRange;
    void _reach(Moment moment, const QString &name) const
    {
        if (_seam)
            _seam(moment, _folder, name);
    }

    // The temporary names of an output are this, then the random part.
    static QString _temporaryPrefix(const QString &outputName);
    static bool _isUnique(QStringView text);
    QString _newTemporaryName() const;
    bool _fail(DecryptionFailure failure)
    {
        _failure = failure;
        return false;
    }
    // Each platform's own, in output_file_posix.cpp or output_file_windows.cpp.
    bool _checkOutputEntry(const std::optional<Identity> &input);
    void _removeLeftovers();
    void _discard();

    QString _path;
    QString _folder;
    QString _name;
    QString _temporaryName;
    bool _committed = false;
    DecryptionFailure _failure = DecryptionFailure::None;
    std::optional<Identity> _input;
    std::optional<QString> _movedTo;
#ifdef Q_OS_WIN
    void *_handle = nullptr;
#else
    bool _createUnnamed();
    bool _createNamed();
    bool _giveName();
    // Hands the finished part of the file to the disk while the writing goes on; write() calls it.
    // An error it meets is the write's.
    bool _startWriteback();
    // Whether the output's path, as the user will be told it, still leads to the folder written.
    bool _folderStillAtPath();
    // Flushes the file to the disk on a thread of its own while it is written; in
    // output_file_posix.cpp.
    class Flusher;
    struct FlusherEnd
    {
        void operator()(Flusher *flusher) const;
    };

    int _folderFd = -1;
    int _fd = -1;
    Identity _identity;
    qint64 _written = 0;
    qint64 _writebackStart = 0;
    qint64 _waitedUpTo = 0;
    std::unique_ptr<Flusher, FlusherEnd> _flusher;
#endif
};
