#include "services/output_file.h"

#include "services/file_names.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>

// What both platforms share: the temporary file's name, and the path taken apart. Creating,
// writing, committing and removing are in output_file_posix.cpp and output_file_windows.cpp.

namespace {

const QLatin1StringView marker(".veldrin-partial-");
// Long enough, and mixed enough, that no name a person gives a file takes this form by chance.
constexpr qsizetype uniqueLength = 12;
constexpr QLatin1StringView uniqueAlphabet("abcdefghijklmnopqrstuvwxyz0123456789");
// Every file system in use takes names of this length; an output name that is longer is the
// limit for its temporary twin.
constexpr qsizetype roomyNameLength = 64;

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isMixed(QStringView text)
{
    return std::any_of(text.begin(), text.end(), isDigit) && !std::all_of(text.begin(), text.end(), isDigit);
}

// Drawn again until it holds both letters and digits (one draw in fifty is all letters), so that
// every mixed string is as likely as any other.
QString randomUnique()
{
    QString unique;
    do {
        unique.clear();
        for (qsizetype i = 0; i < uniqueLength; ++i)
            unique.append(uniqueAlphabet.at(QRandomGenerator::global()->bounded(int(uniqueAlphabet.size()))));
    } while (!isMixed(unique));
    return unique;
}

// File systems count a name's length in bytes (ext4 and most of Linux) or in UTF-16 units
// (Windows, FAT, exFAT); a name must fit in both counts to fit everywhere the output does.
bool fitsBeside(const QString &name, const QString &outputName)
{
    const qsizetype bytes = std::max(FileNames::toNative(outputName).size(), roomyNameLength);
    const qsizetype units = std::max(outputName.size(), roomyNameLength);
    return name.size() <= units && FileNames::toNative(name).size() <= bytes;
}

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

QString OutputFile::_temporaryPrefix(const QString &outputName)
{
    return temporaryName(outputName, QString(uniqueLength, u'x')).chopped(uniqueLength);
}

bool OutputFile::_isUnique(QStringView text)
{
    return text.size() == uniqueLength && isMixed(text) &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return uniqueAlphabet.contains(c); });
}

bool OutputFile::isTemporaryName(const QString &outputName, const QString &name)
{
    const QString prefix = _temporaryPrefix(outputName);
    return name.startsWith(prefix) && _isUnique(QStringView(name).mid(prefix.size()));
}

QString OutputFile::_newTemporaryName() const
{
    return temporaryName(_name, randomUnique());
}
