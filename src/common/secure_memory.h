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

// Key bytes or a secret text, wiped when the last owner lets go of them.
template <typename Buffer> class Secure
{
public:
    explicit Secure(Buffer value) : _value(std::move(value)) {}
    ~Secure() { wipe(_value); }
    Secure(const Secure &) = delete;
    Secure &operator=(const Secure &) = delete;

    const Buffer &value() const { return _value; }

private:
    Buffer _value;
};

using SecureBytes = Secure<QByteArray>;
using SecureText = Secure<QString>;
