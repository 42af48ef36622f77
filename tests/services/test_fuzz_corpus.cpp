// Replays every kept fuzzing input, the seeds and each input that once broke a target, through
// the same checks the fuzz targets make, so a finding stays fixed in every build and sanitizer run.

#include "fuzz_checks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <string>

using Check = FuzzChecks::Check;
Q_DECLARE_METATYPE(Check)

class TestFuzzCorpus : public QObject
{
    Q_OBJECT

private slots:
    void keptInputKeepsEveryPromise_data();
    void keptInputKeepsEveryPromise();
    void keptShareTextsAreReadAlike_data();
    void keptShareTextsAreReadAlike();
};

namespace {

// Every kept input of the targets `takes` picks, a row each named "<target>/<file>", with its check.
void addKeptInputs(bool (*takes)(const FuzzChecks::Target &))
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Check>("check");
    for (const FuzzChecks::Target &each : FuzzChecks::targets) {
        if (!takes(each))
            continue;
        const QString target = QString::fromLatin1(each.name);
        const QString folder = QStringLiteral(VELDRIN_FUZZ_CORPUS_DIR "/") + target;
        QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
        int count = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            QTest::addRow("%s/%s", qPrintable(target), qPrintable(QDir(folder).relativeFilePath(path)))
                << path << each.check;
            ++count;
        }
        // An empty or misplaced corpus would make this suite pass while testing nothing.
        if (count == 0)
            qFatal("no kept fuzzing inputs under %s", qPrintable(folder));
    }
}

} // namespace

void TestFuzzCorpus::keptInputKeepsEveryPromise_data()
{
    addKeptInputs([](const FuzzChecks::Target &) { return true; });
}

void TestFuzzCorpus::keptInputKeepsEveryPromise()
{
    QFETCH(QString, path);
    QFETCH(Check, check);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray input = file.readAll();
    const std::string broken = check(reinterpret_cast<const std::uint8_t *>(input.constData()),
                                     static_cast<std::size_t>(input.size()));
    QVERIFY2(broken.empty(), broken.c_str());
}

// Every line of every kept input made of share texts, on its own: the Key Test Tool calls it a share
// exactly when restoring the key reads it.
void TestFuzzCorpus::keptShareTextsAreReadAlike_data()
{
    addKeptInputs([](const FuzzChecks::Target &target) { return target.takesShareTexts; });
}

void TestFuzzCorpus::keptShareTextsAreReadAlike()
{
    QFETCH(QString, path);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const std::string broken = FuzzChecks::readShareAlike(
            reinterpret_cast<const std::uint8_t *>(line.constData()), static_cast<std::size_t>(line.size()));
        // The line's number only: a kept input may hold shares of a test key, never printed.
        QVERIFY2(broken.empty(),
                 qPrintable(QStringLiteral("line %1: %2").arg(i + 1).arg(QString::fromStdString(broken))));
    }
}

QTEST_GUILESS_MAIN(TestFuzzCorpus)
#include "test_fuzz_corpus.moc"
