#pragma once

#include "services/layer_guard.h"

#include "common/file_identity.h"
#include "services/content_evidence.h"
#include "services/file_probe.h"

#include <QByteArray>
#include <QList>

#include <optional>
#include <stop_token>

// What a key may be checked against besides its form: the chosen file and the MD5 value the user
// typed, and the keys that already failed on that file.
struct RepairEvidence
{
    std::optional<FileProbe> file;
    QByteArray expectedMd5; // 16 bytes, or empty; used only with a file
    // Keys that were tried on a file and did not open it; only those tried on the probed file count.
    QList<FailedKey> failedKeys;
};

// What can be told about a key that is only a guess, weakest test first: its form, the keys
// that already failed on the file, the file's padding, what its first bytes become, and the MD5
// value. The Key Test Tool's check and the search for a slip both ask it.
class KeyEvidence
{
public:
    // The strongest thing that speaks for a key, strongest first.
    enum class Level {
        Md5,     // the file decrypts to the MD5 value the user gave
        Shares,  // the shares beyond those the key needs lie on the key
        Content, // the file's first bytes become a known kind of file, or text, with the key
        Padding, // the file's last block decrypts to valid padding
        Format,  // only that the shares rebuild a key of the right form
    };

    explicit KeyEvidence(const RepairEvidence &evidence) : _evidence(evidence) {}

    bool hasFile() const { return _evidence.file.has_value(); }
    bool hasMd5() const { return hasFile() && _evidence.expectedMd5.size() == 16; }

    // The cheap tests every key goes through: it did not fail on this file before, and the file's
    // last block takes its padding. A wrong key passes the padding one time in 256.
    bool admits(const QByteArray &key) const;
    // What admits() alone says for a key it lets through.
    Level cheapLevel() const { return hasFile() ? Level::Padding : Level::Format; }

    // What the file's first bytes become with the key; nothing without a file or when it could not
    // be read.
    std::optional<ContentEvidence> content(const QByteArray &key, std::stop_token stop = {}) const;
    // Whether the file decrypts to the MD5 value; nothing without both, when the file could not be
    // read to its end, or when stopped.
    std::optional<bool> md5Matches(const QByteArray &key, std::stop_token stop = {}) const;

    // Whether a test that a wrong key passes with the chance 2^log2Chance still means something
    // after `tested` keys went through it: only while the chance that any wrong one passed is at
    // most one in a million.
    static bool convincing(long long tested, double log2Chance);

    // A wrong key turns the last block into valid padding with about this chance (the last byte
    // 01, or 02 02, and so on).
    static constexpr double paddingChance = 1.0 / 256;

private:
    const RepairEvidence &_evidence;
};
