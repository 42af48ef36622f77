#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What the core promises for any input whatsoever, checked on one input. Each check returns an
// empty string when the promise held, or what was broken. The libFuzzer targets abort on a
// broken promise; tests/services/test_fuzz_corpus replays the kept inputs through the same checks.
namespace FuzzChecks {

// The input is the share texts, one a line (UTF-8). restoreSecretFromShares either returns or
// raises one of its documented errors, and gives the same answer twice.
std::string restoreSecret(const std::uint8_t *data, std::size_t size);

// The input is the share texts, one a line. restoreKeyFromShares accepts exactly the share sets
// whose secret text is the Base64 text of a 16-, 24- or 32-byte key, and a refusal leaves the
// earlier key in force.
std::string restoreKey(const std::uint8_t *data, std::size_t size);

// The input is a key and the contents of an encrypted file (layout in fuzz_checks.cpp).
// decryptFile writes exactly what OpenSSL decrypts, or nothing at all, and leaves no other trace;
// an earlier output that reads as something gives way to nothing that looks random.
std::string decryptFile(const std::uint8_t *data, std::size_t size);

// The input is up to ten share texts, one a line, as the Key Test Tool takes them. checkShares
// never raises, judges each non-empty text once, and the shares it says fit rebuild together the
// very key it reports.
std::string checkShares(const std::uint8_t *data, std::size_t size);

// The input is one share text (UTF-8). The Key Test Tool calls it a share exactly when restoring
// the key reads it: both refuse it unread when it is longer than a share can be, and read it
// otherwise by the same grammar. checkShares holds every text it judges to this too.
std::string readShareAlike(const std::uint8_t *data, std::size_t size);

// The input is up to five share texts, one a line, searched for a slip with no file to check
// against. The search returns, says it found something exactly when it proposes a repair, and every
// repair proposed makes, with the two other shares it names, a set the main window takes as a key:
// the very key whose fingerprint it shows.
std::string repairShares(const std::uint8_t *data, std::size_t size);

using Check = std::string (*)(const std::uint8_t *data, std::size_t size);

struct Target
{
    const char *name; // of its corpus folder, fuzz/corpus/<name>
    Check check;
    bool takesShareTexts; // fuzz/shares.dict helps it
};

// The one list of fuzz targets: the fuzzer, scripts/fuzz.sh and the corpus replay all take it from here.
inline constexpr Target targets[] = {
    {"restore_secret", restoreSecret, true},
    {"restore_key", restoreKey, true},
    {"decrypt_file", decryptFile, false},
    {"check_shares", checkShares, true},
    // Its inputs are capped well below the others' (see fuzz_checks.cpp), since one input is a
    // whole search.
    {"repair_shares", repairShares, true},
};

} // namespace FuzzChecks
