#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A letter encrypted under a fixed key in a temporary folder of its own, and three of five shares
// of that key: what the suites that recover a file through the window start from. The folder goes
// with the object.
class SampleLetter
{
public:
    static const QByteArray key;
    static const QByteArray plaintext;

    SampleLetter();

    // The folder was made and the letter written into it.
    bool isValid() const { return _written; }

    QString folder() const { return _folder.path(); }
    QString encryptedFile() const;
    // Where a decryption writes the letter: beside it, its name marked as decrypted.
    QString outputPath() const;
    // The first, third and fifth of five shares, any three of which restore the key.
    const QStringList &shares() const { return _shares; }

private:
    QTemporaryDir _folder;
    QStringList _shares;
    bool _written = false;
};
