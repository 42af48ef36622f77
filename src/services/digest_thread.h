#pragma once

#include "services/layer_guard.h"

#include <QByteArray>
#include <QtGlobal>

#include <openssl/types.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// Digests taken on a thread of their own while a file streams through.

struct DigestContextFree
{
    void operator()(EVP_MD_CTX *ctx) const;
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

// A new MD5 digest, or nullptr when OpenSSL cannot make one.
Digest startMd5();

// The value of a digest that has taken all its bytes; empty when there is none or OpenSSL fails.
QByteArray digestValue(const Digest &digest);

// Feeds a digest on a thread of its own, from blocks the caller has finished with, while the
// caller reads, decrypts and writes the next ones. MD5 runs at about half the disk's speed here, so
// on the decrypting thread the two digests took three times as long as the decryption itself. The
// caller cycles through a ring of buffers and calls waitForRoom() before refilling one, so a block
// stays as it is until its digest is done with it. The digest and every block added must outlive
// the thread.
class DigestThread
{
public:
    explicit DigestThread(EVP_MD_CTX *digest);
    ~DigestThread();
    DigestThread(const DigestThread &) = delete;
    DigestThread &operator=(const DigestThread &) = delete;

    void add(const unsigned char *data, qint64 size);

    // Returns once at most `pending` blocks are still to be digested.
    void waitForRoom(std::size_t pending);

    // Returns once every block added is digested: whether each went in. Afterwards the digest may
    // be read.
    bool waitForAll();

private:
    struct Block
    {
        const unsigned char *data;
        qint64 size;
    };

    void _run();

    EVP_MD_CTX *_digest;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Block> _queue;
    bool _ok = true;
    bool _ending = false;
    std::thread _thread; // last, so that it starts once everything else is in place
};
