/*
 * Puts a guessed key to the tests the chosen file allows, from a cheap look at its last block to
 * decrypting it whole, and weighs a pass against how many keys were tried.
 */
#include "services/key_evidence.h"

#include "services/key_decoding.h"

#include <algorithm>
#include <cmath>

bool KeyEvidence::admits(const QByteArray &key) const
{
    if (!_evidence.file)
        return true;
    if (!_evidence.failedKeys.isEmpty()) {
        const QString fingerprint = keyFingerprint(key);
        // A key that failed on another file is still tested here.
        const FileIdentity &file = _evidence.file->identity();
        if (std::any_of(_evidence.failedKeys.begin(), _evidence.failedKeys.end(),
                        [&](const FailedKey &k) { return k.fingerprint == fingerprint && k.file == file; }))
            return false;
    }
    return _evidence.file->paddingFits(key);
}

std::optional<ContentEvidence> KeyEvidence::content(const QByteArray &key, std::stop_token stop) const
{
    if (!_evidence.file)
        return std::nullopt;
    return _evidence.file->contentWith(key, std::move(stop));
}

std::optional<bool> KeyEvidence::md5Matches(const QByteArray &key, std::stop_token stop) const
{
    if (!hasMd5())
        return std::nullopt;
    const std::optional<QByteArray> md5 = _evidence.file->decryptedMd5(key, std::move(stop));
    // A key whose padding is wrong ends here too, not only a failed read or a stop.
    if (!md5)
        return std::nullopt;
    return *md5 == _evidence.expectedMd5;
}

// At a chance of 2^-30, 1000 tested keys give 9.97 - 30 = -20.03, under the limit of about -19.93,
// and 1100 give -19.90, over it. Counts below 1 are taken as 1, since the logarithm of 0 would let
// everything convince.
bool KeyEvidence::convincing(long long tested, double log2Chance)
{
    // tested * 2^log2Chance <= 10^-6, in logarithms so that tiny chances do not underflow.
    return std::log2(static_cast<double>(std::max(tested, 1LL))) + log2Chance <= std::log2(1e-6);
}
