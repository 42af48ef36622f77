#pragma once

#include <QByteArray>
#include <QStringList>

// The sharing side, for tests and benchmarks only: cuts secret bytes into chunks and gives each
// chunk a random polynomial over the secp256k1 field whose value at zero is the chunk, so that any
// `threshold` of the shares rebuild the secret. The polynomials and random indices are drawn from
// TestRandom, so the seed it prints draws the same shares again.
namespace ShareGenerator {

enum class Indices {
    Sequential, // share i (from 1) holds the points at x = i, written in decimal
    Random,     // distinct random x in 1 .. p - 1, written as "0x" and hexadecimal
};

// A chunk holds at most `chunkSize` bytes (1 to 31, which keeps its value below p). A zero byte
// that would start a chunk becomes a chunk of its own, because the reader rebuilds each chunk in
// its shortest big-endian form and would drop it otherwise.
QStringList sharesOf(const QByteArray &secret, int threshold, int shareCount, int chunkSize = 31,
                     Indices indices = Indices::Sequential);

// Shares of an AES key as the program receives them: the key's Base64 text, shared as above.
QStringList sharesOfKey(const QByteArray &key, int threshold, int shareCount);

// The share with one hexadecimal digit of its first value changed, as a slip of the hand would:
// the digit `place` positions after the value's second one. Slips at different places never
// cancel out in the interpolation.
QString withSlip(const QString &share, int place = 0);

// The first 4 bytes of the key's SHA-256 as "XXXX XXXX", worked out apart from the program.
QString fingerprintOf(const QByteArray &key);

} // namespace ShareGenerator
