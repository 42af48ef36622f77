#include "services/file_names.h"

#include <QFile>
#include <QStringList>

#include <optional>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace {

constexpr char16_t escapeBase = 0xDC00; // + the byte, which is always 0x80 or more

// The length of the valid UTF-8 sequence that starts at `at`, or 0 when none does (RFC 3629: no
// overlong forms, no surrogates, nothing past U+10FFFF).
qsizetype validSequenceAt(const QByteArray &bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    const unsigned char second = byte(at + 1);
    if (second < low || second > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

bool isEscape(char16_t unit)
{
    return unit >= escapeBase + 0x80 && unit <= escapeBase + 0xFF;
}

#ifndef Q_OS_WIN
// The bytes of the one entry in `folder` that Qt would show as `shownName`, or nothing.
std::optional<QByteArray> entryShownAs(const QByteArray &folder, const QString &shownName)
{
    DIR *dir = opendir(folder.constData());
    if (dir == nullptr)
        return std::nullopt;
    std::optional<QByteArray> found;
    int matches = 0;
    while (const dirent *entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (QFile::decodeName(name) == shownName) {
            found = name;
            ++matches;
        }
    }
    closedir(dir);
    if (matches != 1)
        return std::nullopt;
    return found;
}
#endif

} // namespace

namespace FileNames {

QString fromNative(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = validSequenceAt(bytes, at);
        if (length == 0) {
            text.append(QChar(char16_t(escapeBase + static_cast<unsigned char>(bytes.at(at)))));
            ++at;
        } else {
            text.append(QString::fromUtf8(bytes.constData() + at, length));
            at += length;
        }
    }
    return text;
}

QByteArray toNative(const QString &path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype runStart = 0;
    const auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            bytes.append(QStringView(path).mid(runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path.at(i).unicode();
        const bool paired = i > 0 && QChar::isHighSurrogate(path.at(i - 1).unicode());
        if (isEscape(unit) && !paired) {
            flushRun(i);
            bytes.append(static_cast<char>(unit - escapeBase));
            runStart = i + 1;
        }
    }
    flushRun(path.size());
    return bytes;
}

QString resolveChosen(const QString &path)
{
#ifdef Q_OS_WIN
    return path;
#else
    if (!path.contains(QChar::ReplacementCharacter))
        return path;
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return path; // a name that really holds U+FFFD
    const QStringList parts = path.split(u'/');
    QByteArray resolved;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            resolved.append('/');
        const QString &part = parts.at(i);
        if (!part.contains(QChar::ReplacementCharacter)) {
            resolved.append(toNative(part));
            continue;
        }
        QByteArray folder = resolved; // ends in "/" past the first part
        if (i == 0)
            folder = ".";
        else if (folder.size() > 1)
            folder.chop(1);
        const std::optional<QByteArray> entry = entryShownAs(folder, part);
        if (!entry)
            return path;
        resolved.append(*entry);
    }
    return fromNative(resolved);
#endif
}

} // namespace FileNames
