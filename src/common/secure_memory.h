#pragma once

#include <QByteArray>
#include <QString>

#include <openssl/crypto.h>

#include <utility>
#include <vector>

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

inline void wipe(std::vector<unsigned char> &bytes)
{
    if (!bytes.empty())
        OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

// Key bytes, a secret text, or plaintext on its way through, wiped when the last owner lets go of
// them, however the code that filled them ends.
template <typename Buffer> class Secure
{
public:
    explicit Secure(Buffer value) : _value(std::move(value)) {}
    ~Secure() { wipe(_value); }
    Secure(const Secure &) = delete;
    Secure &operator=(const Secure &) = delete;

    const Buffer &value() const { return _value; }
    // For a buffer that is filled in place. A copy taken from it is not wiped, and growing it
    // past its capacity leaves the old allocation unwiped: reserve the room first.
    Buffer &mutableValue() { return _value; }

private:
    Buffer _value;
};

using SecureBytes = Secure<QByteArray>;
using SecureText = Secure<QString>;
