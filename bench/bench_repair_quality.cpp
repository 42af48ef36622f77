// How often the repair search proposes the right key first, shows no other, and lets a wrong key
// pass as confirmed, on cases anyone can write.
//   veldrin_bench_repair_quality < cases.jsonl > results.jsonl
//   veldrin_bench_repair_quality --summary < results.jsonl
// A case is one JSON line: {"shares": [texts], "file": path or null, "md5": 32 hexadecimal digits
// or null, "failedKeys": ["XXXX XXXX", ...]}; other keys are passed over. The failed keys count as
// tried on the file given. Each case gives one line, in the same order: {"outcome", "ms" (CPU time
// of the search), "tied", "bounded", "repairs": [{"fields", "shares", "confirmedBy"}, one a proposal
// in the report's order, from its first repair]}. A case that carries "truth" (as
// veldrin_bench_make_repair_cases writes it) gets it back with a "score"; with nothing wrong, the
// typed shares' key is scored as the first proposal. --summary reads those lines and prints a
// Markdown table.

#include "services/file_probe.h"
#include "services/key_decoding.h"
#include "services/secret_sharing_service.h"
#include "services/share_repair.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The search mode copies the case's object under this name into its result, and the summary reads
// it back from there, so the summary needs the result lines alone and not the cases.
const QString truthKey = QStringLiteral("truth");
const QString fingerprintKey = QStringLiteral("key fingerprint");

// Processor time of the whole process, its threads added together: waiting is left out, and work
// on several threads at once counts in full. Only the difference of two readings means anything.
double cpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

QString outcomeName(RepairReport::Outcome outcome)
{
    switch (outcome) {
    case RepairReport::Outcome::Found:
        return QStringLiteral("found");
    case RepairReport::Outcome::NothingFound:
        return QStringLiteral("nothing-found");
    case RepairReport::Outcome::NothingWrong:
        return QStringLiteral("nothing-wrong");
    case RepairReport::Outcome::Stopped:
        return QStringLiteral("stopped");
    }
    // Reached only by a value outside the enumerators above. Without a default label, a compiler
    // can warn when an enumerator is added and has no name here.
    return {};
}

QString levelName(KeyEvidence::Level level)
{
    switch (level) {
    case KeyEvidence::Level::Md5:
        return QStringLiteral("md5");
    case KeyEvidence::Level::Shares:
        return QStringLiteral("shares");
    case KeyEvidence::Level::Content:
        return QStringLiteral("content");
    case KeyEvidence::Level::Padding:
        return QStringLiteral("padding");
    case KeyEvidence::Level::Format:
        return QStringLiteral("format");
    }
    return {};
}

// The fingerprint of the key the texts rebuild, by the program's own restoration: what the user
// gets from typing the proposal, whatever fingerprint the report gave it.
QString rebuiltFingerprint(const QStringList &shares)
{
    // A secret that holds no key and a restoration that throws both end as an empty string, so one
    // bad proposal does not stop the run over the remaining cases.
    try {
        const std::optional<QByteArray> key =
            keyFromSecret(SecretSharingService().restoreSecretFromShares(shares));
        return key ? keyFingerprint(*key) : QString();
    } catch (const std::exception &) {
        return {};
    }
}

// Padding and Format are left out, so a wrong key shown on either of them spoils noOtherKeyShown
// but does not count as wrongly confirmed.
bool confirms(KeyEvidence::Level level)
{
    return level == KeyEvidence::Level::Md5 || level == KeyEvidence::Level::Shares ||
           level == KeyEvidence::Level::Content;
}

// Judges a report by the keys its shares really rebuild, not by the fingerprints it states. Those
// are only compared with the rebuilt ones, for sharesGiveFingerprint.
QJsonObject scored(const QStringList &texts, const RepairReport &report, const QJsonObject &truth)
{
    const QString right = truth.value(fingerprintKey).toString();
    bool firstRight = false;
    // The two flags that start true hold until a proposal breaks them, the other two need a case
    // to set them. A report that found nothing therefore scores firstRight false but
    // noOtherKeyShown true.
    bool noOtherKeyShown = true;
    bool wrongKeyConfirmed = false;
    bool sharesGiveFingerprint = true;
    // With nothing wrong, the key the search stands by is the typed shares' own.
    if (report.outcome == RepairReport::Outcome::NothingWrong) {
        // A null QString equals an empty one, so this drops blank fields of both kinds before the
        // restoration.
        QStringList typed = texts;
        typed.removeAll(QString());
        firstRight = rebuiltFingerprint(typed) == right;
        noOtherKeyShown = firstRight;
        wrongKeyConfirmed = !firstRight && confirms(report.nothingWrongBy);
    }
    for (std::size_t i = 0; i < report.proposals.size(); ++i) {
        const KeyProposal &proposal = report.proposals[i];
        // Only the first repair of a proposal is rebuilt, the same one run() writes out. A
        // proposal without repairs counts as rebuilding no key.
        const QString rebuilt =
            proposal.repairs.empty() ? QString() : rebuiltFingerprint(proposal.repairs.front().shares);
        sharesGiveFingerprint = sharesGiveFingerprint && rebuilt == proposal.fingerprint;
        if (i == 0)
            firstRight = rebuilt == right;
        // Example: the right key first, then a wrong one by Padding, gives firstRight true,
        // noOtherKeyShown false and wrongKeyConfirmed false. Had the second been confirmed by Md5,
        // wrongKeyConfirmed would be true as well, whatever its place in the list.
        if (rebuilt != right) {
            noOtherKeyShown = false;
            wrongKeyConfirmed = wrongKeyConfirmed || confirms(proposal.confirmedBy);
        }
    }
    return {
        {QStringLiteral("firstRight"), firstRight},
        {QStringLiteral("noOtherKeyShown"), noOtherKeyShown},
        {QStringLiteral("wrongKeyConfirmed"), wrongKeyConfirmed},
        {QStringLiteral("sharesGiveFingerprint"), sharesGiveFingerprint},
    };
}

// Turns one case into one result. A file that cannot be opened gives an object holding only
// "error", which has no score and which the summary counts among the lines passed over.
QJsonObject run(const QJsonObject &input)
{
    QStringList texts;
    // An entry that is not a string becomes a null text instead of being skipped, so the shares
    // after it keep their positions.
    for (const QJsonValue &share : input.value(QStringLiteral("shares")).toArray())
        texts.append(share.toString());
    RepairEvidence evidence;
    const QString path = input.value(QStringLiteral("file")).toString();
    if (!path.isEmpty()) {
        // Opened before the clock starts, so the cost of opening is not part of "ms".
        evidence.file = FileProbe::open(path);
        if (!evidence.file)
            return {{QStringLiteral("error"), QStringLiteral("cannot read the file ") + path}};
    }
    const QString md5 = input.value(QStringLiteral("md5")).toString();
    if (!md5.isEmpty())
        evidence.expectedMd5 = QByteArray::fromHex(md5.toLatin1());
    // Each failed key is tied to the identity of the file opened above, so this has to come after
    // the opening. Without a file it gets a default identity.
    for (const QJsonValue &fingerprint : input.value(QStringLiteral("failedKeys")).toArray())
        evidence.failedKeys.append(
            {fingerprint.toString(), evidence.file ? evidence.file->identity() : FileIdentity{}});

    // Only the search lies between the two readings; building the JSON and rebuilding keys for the
    // score stay outside.
    const double start = cpuMilliseconds();
    const RepairReport report = repairShares(texts, evidence);
    const double ms = cpuMilliseconds() - start;

    QJsonArray repairs;
    for (const KeyProposal &proposal : report.proposals) {
        // "confirmedBy" is there for each proposal, while "fields" and "shares" are missing when
        // it has no repair. The entry is still appended, so positions match the report's order.
        QJsonObject repair{{QStringLiteral("confirmedBy"), levelName(proposal.confirmedBy)}};
        if (!proposal.repairs.empty()) {
            QJsonArray fields;
            for (const int field : proposal.repairs.front().fields)
                fields.append(field);
            repair.insert(QStringLiteral("fields"), fields);
            repair.insert(QStringLiteral("shares"),
                          QJsonArray::fromStringList(proposal.repairs.front().shares));
        }
        repairs.append(repair);
    }
    // The time is rounded to a tenth: 12.345 becomes 123.45, then 123, then 12.3. The summary's
    // median and p95 are taken from these rounded values.
    QJsonObject result{
        {QStringLiteral("outcome"), outcomeName(report.outcome)},
        {QStringLiteral("ms"), std::round(ms * 10) / 10},
        {QStringLiteral("tied"), report.tied},
        {QStringLiteral("bounded"), report.bounded},
        {QStringLiteral("repairs"), repairs},
    };
    // The truth is used only now, after the search has ended: repairShares() is not given it, so
    // it cannot sway the result.
    if (input.contains(truthKey)) {
        result.insert(truthKey, input.value(truthKey));
        result.insert(QStringLiteral("score"), scored(texts, report, input.value(truthKey).toObject()));
    }
    return result;
}

// One row of the table. Each case adds one entry to ms and one to cases, so a group that exists is
// never empty, which percent() and percentile() rely on.
struct Group
{
    int cases = 0;
    int firstRight = 0;
    int noOtherKeyShown = 0;
    int wrongKeyConfirmed = 0;
    int tied = 0;
    std::vector<double> ms;
};

QString percent(int count, int of)
{
    return QString::number(100.0 * count / of, 'f', 1);
}

// The nearest-rank percentile.
double percentile(std::vector<double> values, double share)
{
    // Sorts its own copy, and needs at least one value. Of 7 values, share 0.5 gives rank
    // ceil(3.5) = 4, so index 3, and share 0.95 gives ceil(6.65) = 7, the largest. Of 4 values,
    // the median is the second, not a mean of the middle two.
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values[std::max<std::size_t>(rank, 1) - 1];
}

int summary()
{
    // Each dimension of the cases on its own: too few cases fall in each combination of them to say much.
    const QStringList dimensions = {QStringLiteral("plaintext: "), QStringLiteral("share numbers: "),
                                    QStringLiteral("MD5 value: "), QStringLiteral("slip: ")};
    QMap<QString, Group> groups;
    QMap<QString, int> outcomes;
    int bounded = 0;
    int inconsistent = 0;
    int unscored = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty())
            continue;
        const QJsonObject result = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        const QJsonObject truth = result.value(truthKey).toObject();
        const QJsonObject score = result.value(QStringLiteral("score")).toObject();
        // A line that is not valid JSON parses to an empty object and lands here too. Leaving
        // before the counters below keeps the outcomes and the bounded count to scored cases.
        if (score.isEmpty()) {
            ++unscored;
            continue;
        }
        ++outcomes[result.value(QStringLiteral("outcome")).toString()];
        // Counted here, once a case, and not in the loop below, which visits each case five times.
        bounded += result.value(QStringLiteral("bounded")).toBool() ? 1 : 0;
        inconsistent += score.value(QStringLiteral("sharesGiveFingerprint")).toBool() ? 0 : 1;
        // Each case goes into "all" and into one group of each dimension, so the n of a
        // dimension's rows add up to the n of "all". The prefixes keep equal values of different
        // dimensions apart and serve to pick out the rows later.
        const QStringList names = {
            QStringLiteral("all"),
            dimensions[0] + truth.value(QStringLiteral("kind")).toString(),
            dimensions[1] + truth.value(QStringLiteral("numbers")).toString(),
            dimensions[2] + (truth.value(QStringLiteral("md5")).toBool() ? QStringLiteral("given")
                                                                         : QStringLiteral("none")),
            dimensions[3] + truth.value(QStringLiteral("slip")).toString(),
        };
        for (const QString &name : names) {
            Group &group = groups[name];
            ++group.cases;
            group.firstRight += score.value(QStringLiteral("firstRight")).toBool() ? 1 : 0;
            group.noOtherKeyShown += score.value(QStringLiteral("noOtherKeyShown")).toBool() ? 1 : 0;
            group.wrongKeyConfirmed += score.value(QStringLiteral("wrongKeyConfirmed")).toBool() ? 1 : 0;
            group.tied += result.value(QStringLiteral("tied")).toInt() > 0 ? 1 : 0;
            group.ms.push_back(result.value(QStringLiteral("ms")).toDouble());
        }
    }
    if (groups.isEmpty()) {
        std::fputs("veldrin_bench_repair_quality --summary: no scored results (lines with \"truth\")\n",
                   stderr);
        return 1;
    }
    // Each dimension in turn, its values in the map's order, whatever order the cases came in.
    QStringList order = {QStringLiteral("all")};
    for (const QString &dimension : dimensions)
        for (auto it = groups.cbegin(); it != groups.cend(); ++it)
            if (it.key().startsWith(dimension))
                order.append(it.key());
    std::printf(
        "| Cases | n | First proposal the right key | No other key shown | Wrong key shown as confirmed "
        "| Keys tied first | Median ms | p95 ms |\n|---|---|---|---|---|---|---|---|\n");
    for (const QString &name : order) {
        // The names in the order come from the map itself, and "all" exists once any case is
        // scored, so this lookup never inserts an empty group.
        const Group &group = groups[name];
        std::printf("| %s | %d | %s %% | %s %% | %s %% | %s %% | %.1f | %.1f |\n", qPrintable(name),
                    group.cases, qPrintable(percent(group.firstRight, group.cases)),
                    qPrintable(percent(group.noOtherKeyShown, group.cases)),
                    qPrintable(percent(group.wrongKeyConfirmed, group.cases)),
                    qPrintable(percent(group.tied, group.cases)), percentile(group.ms, 0.5),
                    percentile(group.ms, 0.95));
    }
    std::printf("\nOutcomes:");
    for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it)
        std::printf(" %s %d;", qPrintable(it.key()), it.value());
    std::printf(" a bounded stage in %d", bounded);
    if (inconsistent > 0)
        std::printf("; in %d a proposal's shares do not rebuild the fingerprint shown", inconsistent);
    if (unscored > 0)
        std::printf("; %d lines without a score passed over", unscored);
    std::printf(".\n");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments == QStringList{QStringLiteral("--summary")})
        return summary();
    if (!arguments.isEmpty()) {
        std::fputs("usage: veldrin_bench_repair_quality [--summary] < lines\n", stderr);
        return 2;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty())
            continue;
        QJsonParseError error{};
        const QJsonDocument input = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        // An unusable line still gives a result line, which keeps results in step with the cases.
        // Only empty lines give none.
        const QJsonObject result = input.isObject()
                                       ? run(input.object())
                                       : QJsonObject{{QStringLiteral("error"), error.errorString()}};
        // The compact form has no line breaks, which the summary needs because it reads one result
        // a line.
        const QByteArray output = QJsonDocument(result).toJson(QJsonDocument::Compact);
        std::fwrite(output.constData(), 1, static_cast<std::size_t>(output.size()), stdout);
        std::fputc('\n', stdout);
        // Flushed after each case, so a reader sees results as they come and an interrupted run
        // keeps the finished ones.
        std::fflush(stdout);
    }
    // Cases that failed do not change the exit code; they show only as "error" in their own lines.
    return 0;
}
