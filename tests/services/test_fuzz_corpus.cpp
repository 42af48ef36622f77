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
};

void TestFuzzCorpus::keptInputKeepsEveryPromise_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Check>("check");

    for (const FuzzChecks::Target &each : FuzzChecks::targets) {
        const QString target = QString::fromLatin1(each.name);
        const Check check = each.check;
        const QString folder = QStringLiteral(VELDRIN_FUZZ_CORPUS_DIR "/") + target;
        QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
        int count = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            QTest::addRow("%s/%s", qPrintable(target), qPrintable(QDir(folder).relativeFilePath(path)))
                << path << check;
            ++count;
        }
        // An empty or misplaced corpus would make this suite pass while testing nothing.
        if (count == 0)
            qFatal("no kept fuzzing inputs under %s", qPrintable(folder));
    }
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

QTEST_GUILESS_MAIN(TestFuzzCorpus)
#include "test_fuzz_corpus.moc"
