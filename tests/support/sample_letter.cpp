#include "sample_letter.h"

#include "encrypted_file_writer.h"
#include "share_generator.h"

const QByteArray SampleLetter::key =
    QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
// A letter long enough to read as what people keep, ending in bytes that are no text, so that the
// output is compared as bytes.
const QByteArray SampleLetter::plaintext =
    QByteArray("Dear friend,\nthe letter you kept for me.\n") +
    QStringLiteral("见字如面。这些年我把要紧的事都写在这里，托你保管，等需要的时候再打开。\n")
        .toUtf8()
        .repeated(40) +
    QByteArray("\x00\xff\x10", 3);

namespace {

const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

} // namespace

SampleLetter::SampleLetter()
{
    const QStringList all = ShareGenerator::sharesOfKey(key, 3, 5);
    _shares = {all.at(0), all.at(2), all.at(4)};
    _written =
        _folder.isValid() &&
        EncryptedFileWriter::writeFile(encryptedFile(), EncryptedFileWriter::fileContent(key, iv, plaintext));
}

QString SampleLetter::encryptedFile() const
{
    return _folder.filePath(QStringLiteral("letter.txt"));
}

QString SampleLetter::outputPath() const
{
    return _folder.filePath(QStringLiteral("letter_decrypted.txt"));
}
