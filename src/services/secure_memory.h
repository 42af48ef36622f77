#pragma once

#include <QByteArray>
#include <QString>

#include <openssl/crypto.h>

#include <utility>

// Overwrites the buffer before it is released. A buffer still shared with another Qt container is
// left alone: writing through it would detach and wipe a fresh copy, or corrupt the other holder.
inline void wipe(QByteArray &bytes)
{
    if (bytes.isDetached() && !bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

inline void wipe(QString &text)
{
    if (text.isDetached() && !text.isEmpty())
        OPENSSL_cleanse(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

// Key bytes that are wiped when the last owner lets go of them.
class SecureBytes
{
public:
    explicit SecureBytes(QByteArray bytes) : _bytes(std::move(bytes)) {}
    ~SecureBytes() { wipe(_bytes); }
    SecureBytes(const SecureBytes &) = delete;
    SecureBytes &operator=(const SecureBytes &) = delete;

    const QByteArray &bytes() const { return _bytes; }

private:
    QByteArray _bytes;
};

// A secret text that is wiped when the last owner lets go of it.
class SecureText
{
public:
    explicit SecureText(QString text) : _text(std::move(text)) {}
    ~SecureText() { wipe(_text); }
    SecureText(const SecureText &) = delete;
    SecureText &operator=(const SecureText &) = delete;

    const QString &text() const { return _text; }

private:
    QString _text;
};
