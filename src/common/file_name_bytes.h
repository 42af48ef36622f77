#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Paths as the program carries them (QString) and as the file system stores them (bytes).
//
// A Linux file name is any string of bytes; Qt reads names through UTF-8 and turns every byte
// that is not part of a valid sequence into U+FFFD, so a name such as "caf\xE9.txt" can be neither
// opened nor named again from its QString. Here such a byte is carried as the lone surrogate
// U+DC80 + (byte - 0x80) instead, the way Python's "surrogateescape" does, and given back exactly:
// valid UTF-8 never holds a surrogate, so no other name can be mistaken for an escaped one.
// On Windows, names are UTF-16 and pass through Qt unchanged; these functions are for POSIX.
// Here rather than beside the file access, since the window too hands such a path on (to the
// file manager).
namespace FileNames {

namespace Detail {

inline constexpr char16_t escapeBase = 0xDC00; // + the byte, which is always 0x80 or more

// The length of the valid UTF-8 sequence that starts at `at`, or 0 when none does (RFC 3629: no
// overlong forms, no surrogates, nothing past U+10FFFF).
inline qsizetype validSequenceAt(const QByteArray &bytes, qsizetype at)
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

inline bool isEscape(char16_t unit)
{
    return unit >= escapeBase + 0x80 && unit <= escapeBase + 0xFF;
}

} // namespace Detail

// The path's characters, with each byte that is not valid UTF-8 kept as its escape.
inline QString fromNative(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = Detail::validSequenceAt(bytes, at);
        if (length == 0) {
            text.append(QChar(char16_t(Detail::escapeBase + static_cast<unsigned char>(bytes.at(at)))));
            ++at;
        } else {
            text.append(QString::fromUtf8(bytes.constData() + at, length));
            at += length;
        }
    }
    return text;
}

// The bytes of a path made by fromNative, or of any other path (as UTF-8).
inline QByteArray toNative(const QString &path)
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
        if (Detail::isEscape(unit) && !paired) {
            flushRun(i);
            bytes.append(static_cast<char>(unit - Detail::escapeBase));
            runStart = i + 1;
        }
    }
    flushRun(path.size());
    return bytes;
}

} // namespace FileNames
