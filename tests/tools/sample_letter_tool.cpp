// veldrin_sample_letter FOLDER: writes the sample letter, encrypted, into FOLDER as letter.txt,
// three of its five key shares as shares.txt (one a line), and the letter as it must come out as
// letter_expected.txt. scripts/build-windows.sh recovers it through veldrin.exe under Wine, as a
// user would, and compares the result with letter_expected.txt.
#include "sample_letter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           file.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: veldrin_sample_letter FOLDER\n", stderr);
        return 2;
    }
    const QDir folder(arguments.at(1));
    const SampleLetter letter;
    QFile encrypted(letter.encryptedFile());
    if (!letter.isValid() || !folder.exists() || !encrypted.open(QIODevice::ReadOnly)) {
        std::fputs("veldrin_sample_letter: the letter could not be made, or FOLDER does not exist\n", stderr);
        return 1;
    }
    const bool written =
        writeBytes(folder.filePath(QStringLiteral("letter.txt")), encrypted.readAll()) &&
        writeBytes(folder.filePath(QStringLiteral("shares.txt")),
                   letter.shares().join(u'\n').toLatin1() + '\n') &&
        writeBytes(folder.filePath(QStringLiteral("letter_expected.txt")), SampleLetter::plaintext);
    if (!written) {
        std::fputs("veldrin_sample_letter: could not write into FOLDER\n", stderr);
        return 1;
    }
    return 0;
}
