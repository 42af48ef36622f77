#include "test_random.h"

#include <QMutex>
#include <QRandomGenerator>
#include <QTest>

#include <random>
#include <vector>

namespace TestRandom {

namespace {

quint64 chooseSeed()
{
    const QByteArray given = qgetenv(seedVariable).trimmed();
    if (given.isEmpty()) {
        const quint64 fresh = QRandomGenerator::system()->generate64();
        qInfo("random numbers from seed %llu; %s=%llu draws them again", fresh, seedVariable, fresh);
        return fresh;
    }
    bool ok = false;
    const quint64 chosen = given.toULongLong(&ok, 10);
    if (!ok)
        qFatal("%s must be a decimal number, not \"%s\"", seedVariable, given.constData());
    qInfo("random numbers from seed %llu, as %s says", chosen, seedVariable);
    return chosen;
}

class Source
{
public:
    template <typename Draw> auto draw(Draw &&draw)
    {
        const QMutexLocker lock(&_mutex);
        return draw(_generatorForHere());
    }

private:
    // The stream of the running test function and row, made anew when they change.
    QRandomGenerator &_generatorForHere()
    {
        const QByteArray here = QByteArray(QTest::currentTestFunction()) + '/' + QTest::currentDataTag();
        if (!_made || here != _here) {
            std::vector<quint32> material{static_cast<quint32>(_seed), static_cast<quint32>(_seed >> 32)};
            for (const char c : here)
                material.push_back(static_cast<quint8>(c));
            std::seed_seq sequence(material.begin(), material.end());
            _generator = QRandomGenerator(sequence);
            _here = here;
            _made = true;
        }
        return _generator;
    }

    const quint64 _seed = chooseSeed();
    QMutex _mutex;
    QRandomGenerator _generator;
    QByteArray _here;
    bool _made = false;
};

Source &source()
{
    static Source instance;
    return instance;
}

} // namespace

quint32 next()
{
    return source().draw([](QRandomGenerator &generator) { return generator.generate(); });
}

QByteArray bytes(qsizetype count)
{
    QByteArray result(count, Qt::Uninitialized);
    char *out = result.data();
    source().draw([out, count](QRandomGenerator &generator) {
        for (qsizetype at = 0; at < count; at += 4) {
            const quint32 word = generator.generate();
            for (qsizetype i = 0; i < 4 && at + i < count; ++i)
                out[at + i] = static_cast<char>(word >> (8 * i));
        }
        return 0;
    });
    return result;
}

} // namespace TestRandom
