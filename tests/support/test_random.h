#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <limits>

// Every random number that the tests and their support draw comes from here, so that a failure can
// be drawn again. The seed is the decimal number in VELDRIN_TEST_SEED when that is set, else a fresh
// one from the system; the first draw of a process prints it with the setting that repeats it. Each
// test function, and each row of its table, draws from a stream of its own made from the seed and
// its name, so that a function run alone draws what it drew in the whole suite. Safe from any
// thread; no number drawn is ever printed.
namespace TestRandom {

// The name of the setting that fixes the seed.
inline constexpr const char *seedVariable = "VELDRIN_TEST_SEED";

quint32 next();
QByteArray bytes(qsizetype count);

// The same stream as a standard random bit generator, for std::shuffle and the like.
struct Engine
{
    using result_type = quint32;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
    result_type operator()() { return next(); }
};

} // namespace TestRandom
