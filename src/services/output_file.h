#pragma once

#include "services/layer_guard.h"

#include <QString>

#include <QtGlobal>

// Writes one file at its literal path, whatever stands there now.
//
// The bytes go to a new temporary file in the output's folder, created exclusively (never through
// a link, never over an existing entry) and readable and writable by the owner only on POSIX; on
// Windows it takes the folder's inherited access. commit() flushes it to the disk and renames it
// over the output's entry: a link there is replaced as a link, its target is never touched, and an
// existing output stays as it was until that rename. Anything short of a commit - a failure, a
// cancelled decryption, the object's end - removes the temporary file.
//
// The temporary file's name says what it is and whose it is ("letter_decrypted.txt" is written as
// "letter_decrypted.txt.veldrin-partial-" and six random letters or digits). A kill or a power cut
// can still leave one behind: opening the same output again removes every such leftover, and
// nothing else, unless another decryption is writing it right now.
class OutputFile
{
public:
    explicit OutputFile(QString path);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    [[nodiscard]] bool open();
    [[nodiscard]] bool write(const unsigned char *data, qint64 size);
    [[nodiscard]] bool commit();

    // The name of the temporary file for an output named `outputName`, with `unique` (six letters
    // or digits) as its random part. Never longer than the output's name, or than 64 bytes when
    // that name is shorter, so it fits wherever the output's name does.
    static QString temporaryName(const QString &outputName, const QString &unique);
    // Whether `name` is, in form, a temporary file of the output named `outputName`.
    static bool isTemporaryName(const QString &outputName, const QString &name);

private:
    QString _newTemporaryName() const;
    // Each platform's own, in output_file_posix.cpp or output_file_windows.cpp.
    void _removeLeftovers();
    void _discard();

    QString _path;
    QString _folder;
    QString _name;
    QString _temporaryName;
    bool _committed = false;
#ifdef Q_OS_WIN
    void *_handle = nullptr;
#else
    // Hands the finished part of the file to the disk while the writing goes on; write() calls it.
    void _startWriteback();

    int _folderFd = -1;
    int _fd = -1;
    qint64 _written = 0;
    qint64 _writebackStart = 0;
    qint64 _waitedUpTo = 0;
#endif
};
