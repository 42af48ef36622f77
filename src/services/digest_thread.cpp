/*
 * Runs digest updates on a worker thread, fed through a queue of borrowed blocks. add() queues a
 * block, _run() digests it and then pops it, and waitForRoom() sleeps until the queue is short
 * enough. One mutex guards the queue and both flags, and one condition variable signals changes in
 * both directions. The update itself runs unlocked, so waitForAll() has to return before
 * digestValue() touches the same context.
 */
#include "services/digest_thread.h"

#include <openssl/evp.h>

void DigestContextFree::operator()(EVP_MD_CTX *ctx) const
{
    EVP_MD_CTX_free(ctx);
}

Digest startMd5()
{
    Digest digest(EVP_MD_CTX_new());
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_md5(), nullptr) != 1)
        return nullptr;
    return digest;
}

QByteArray digestValue(const Digest &digest)
{
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!digest || EVP_DigestFinal_ex(digest.get(), value, &length) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(value), static_cast<qsizetype>(length));
}

DigestThread::DigestThread(EVP_MD_CTX *digest) : _digest(digest), _thread([this] { _run(); }) {}

DigestThread::~DigestThread()
{
    {
        std::lock_guard lock(_mutex);
        _ending = true;
    }
    _changed.notify_all();
    _thread.join();
}

void DigestThread::add(const unsigned char *data, qint64 size)
{
    {
        std::lock_guard lock(_mutex);
        _queue.push_back({data, size});
    }
    _changed.notify_all();
}

void DigestThread::waitForRoom(std::size_t pending)
{
    std::unique_lock lock(_mutex);
    // The block being digested still counts: a caller with 4 slots passes 3, so the oldest slot is
    // free again on return.
    _changed.wait(lock, [&] { return _queue.size() <= pending; });
}

bool DigestThread::waitForAll()
{
    waitForRoom(0);
    std::lock_guard lock(_mutex);
    return _ok;
}

void DigestThread::_run()
{
    std::unique_lock lock(_mutex);
    while (true) {
        _changed.wait(lock, [this] { return _ending || !_queue.empty(); });
        // Tested before the queue, so blocks still waiting at destruction are dropped undigested.
        if (_ending)
            return;
        const Block block = _queue.front();
        lock.unlock();
        const bool ok = EVP_DigestUpdate(_digest, block.data, static_cast<size_t>(block.size)) == 1;
        lock.lock();
        _ok = _ok && ok;
        // Taken off the queue only now: the block is in use until the update returns.
        _queue.pop_front();
        _changed.notify_all();
    }
}
