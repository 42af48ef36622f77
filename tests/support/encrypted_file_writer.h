#pragma once

#include <QByteArray>
#include <QString>

// The encrypting side, for tests and benchmarks only: files in the program's format, the
// initialisation vector followed by AES-CBC ciphertext with PKCS#7 padding.
namespace EncryptedFileWriter {

// The ciphertext alone; the key is 16, 24 or 32 bytes and the vector 16.
QByteArray encrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plaintext);

// The whole file content: iv + encrypt(key, iv, plaintext).
QByteArray fileContent(const QByteArray &key, const QByteArray &iv, const QByteArray &plaintext);

bool writeFile(const QString &path, const QByteArray &content);

// Streams `plaintextSize` bytes of a fixed pattern through the cipher into `path`, in blocks, so
// that files far larger than memory can be made. plaintextByte(i) gives byte i of that pattern.
bool writeLargeFile(const QString &path, const QByteArray &key, const QByteArray &iv, qint64 plaintextSize);
char plaintextByte(qint64 offset);

} // namespace EncryptedFileWriter
