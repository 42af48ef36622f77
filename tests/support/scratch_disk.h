#pragma once

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <QByteArray>
#include <QString>

// A small file system of its own (tmpfs) at `folder` while it lives: root only. A full disk and a
// read-only folder are made with it, which no ordinary folder can give a test. It can be made
// read-only once the files a test needs are in it.
class ScratchDisk
{
public:
    ScratchDisk(const QString &folder, qint64 bytes);
    ~ScratchDisk();
    ScratchDisk(const ScratchDisk &) = delete;
    ScratchDisk &operator=(const ScratchDisk &) = delete;

    bool isMounted() const { return _mounted; }
    bool makeReadOnly();

private:
    QByteArray _folder;
    bool _mounted = false;
};
#endif
