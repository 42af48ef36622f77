#include "controllers/key_test_controller.h"

#include "common/ascii_digits.h"
#include "common/recovery_rules.h"
#include "controllers/language_controller.h"
#include "controllers/share_fault_texts.h"
#include "l10n/app_localizations.h"
#include "services/file_probe.h"
#include "services/share_check.h"
#include "services/share_repair.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

using Tone = KeyTestReport::Tone;

QString findingText(const AppLocalizations &texts, const ShareVerdict &verdict)
{
    if (verdict.shortPart > 0)
        return texts.shareCutShort(verdict.shortPart);
    if (const std::optional<QString> unreadable = ShareFaultTexts::unreadableText(texts, verdict))
        return *unreadable;
    switch (verdict.kind) {
    case ShareVerdict::Kind::Fits:
        return texts.shareFits();
    case ShareVerdict::Kind::DoesNotFit:
        return texts.shareDoesNotFit();
    case ShareVerdict::Kind::SameAs:
        return texts.shareSameAs(verdict.otherField + 1);
    case ShareVerdict::Kind::SameIndex:
        return texts.shareSameIndex(verdict.otherField + 1);
    case ShareVerdict::Kind::PartCount:
        return texts.sharePartCount(verdict.parts, verdict.otherParts);
    case ShareVerdict::Kind::CannotBeChecked:
        return texts.shareCannotBeChecked();
    case ShareVerdict::Kind::NotValid:
    case ShareVerdict::Kind::TooLong:
    case ShareVerdict::Kind::TooManyParts:
        break; // worded above
    }
    return {};
}

Tone findingTone(const ShareVerdict &verdict)
{
    switch (verdict.kind) {
    case ShareVerdict::Kind::Fits:
        return Tone::Success;
    case ShareVerdict::Kind::CannotBeChecked:
        return verdict.shortPart > 0 ? Tone::Error : Tone::Neutral;
    default:
        return Tone::Error;
    }
}

QString summaryText(const AppLocalizations &texts, const ShareCheckReport &found)
{
    switch (found.outcome) {
    case ShareCheckReport::Outcome::TooFewShares: {
        // Asked for three when three were typed, the user would look for a field left empty.
        const auto entered = static_cast<int>(found.verdicts.size());
        if (entered < minimumShares)
            return texts.tooFewShares();
        // A text read is one without a finding that rules it out as a share.
        const auto readable =
            std::count_if(found.verdicts.cbegin(), found.verdicts.cend(),
                          [&](const auto &v) { return !ShareFaultTexts::unreadableText(texts, v); });
        return texts.tooFewReadableShares(entered, static_cast<int>(readable));
    }
    case ShareCheckReport::Outcome::NoValidKey:
        return texts.noValidKey();
    case ShareCheckReport::Outcome::DifferentKeys:
        return texts.differentKeys();
    case ShareCheckReport::Outcome::Stopped: // only ever given to a check that was dropped
        return {};
    case ShareCheckReport::Outcome::KeyFound:
        break;
    }
    const int count = static_cast<int>(found.fittingFields.size());
    if (found.allFit())
        return found.noneLeftOver() ? texts.allSharesFitNoneLeftOver(found.keyBits)
                                    : texts.allSharesFit(found.keyBits);
    return found.noneLeftOver() ? texts.someSharesFitNoneLeftOver(count, found.keyBits)
                                : texts.someSharesFit(count, found.keyBits);
}

// A share that is wrong in a way the user can do something about: read it again, or leave it out.
bool isWrong(const ShareVerdict &verdict)
{
    switch (verdict.kind) {
    case ShareVerdict::Kind::Fits:
    case ShareVerdict::Kind::SameAs:
        return false;
    case ShareVerdict::Kind::CannotBeChecked:
        return verdict.shortPart > 0;
    default:
        return true;
    }
}

// The friend who gave a share knows it by the number on the paper. A share that could not be read
// has none; it is named by the field it was typed in, since no friend holds a field.
QString nameOf(const AppLocalizations &texts, const ShareVerdict &verdict)
{
    return verdict.number ? texts.shareNumber(*verdict.number) : texts.shareTypedIn(verdict.field + 1);
}

// What to do next, given the names of the shares to ask about again (one for each friend).
std::optional<QString> stepFor(const AppLocalizations &texts, const ShareCheckReport &found,
                               const QStringList &wrong)
{
    const auto count = static_cast<int>(wrong.size());
    switch (found.outcome) {
    case ShareCheckReport::Outcome::KeyFound:
        if (!wrong.isEmpty())
            return found.fittingFields.size() >= minimumShares
                       ? texts.nextStepReadAgain(texts.shareNames(wrong), count)
                       : texts.nextStepReadAgainOrAdd(texts.shareNames(wrong), count);
        if (found.canUseThree())
            return texts.nextStepUseShares();
        return std::nullopt;
    case ShareCheckReport::Outcome::TooFewShares:
        return wrong.isEmpty() ? texts.nextStepAddShare()
                               : texts.nextStepReadAgainOrAdd(texts.shareNames(wrong), count);
    case ShareCheckReport::Outcome::NoValidKey:
    case ShareCheckReport::Outcome::DifferentKeys:
        // Their summaries already say to look for typing mistakes or add a share.
        if (!wrong.isEmpty())
            return texts.nextStepReadAgainOrAdd(texts.shareNames(wrong), count);
        return std::nullopt;
    case ShareCheckReport::Outcome::Stopped:
        break;
    }
    return std::nullopt;
}

std::optional<QString> nextStep(const AppLocalizations &texts, const ShareCheckReport &found)
{
    QStringList slips; // fields
    QStringList wrong; // friends' shares
    bool numbered = false;
    for (const ShareVerdict &verdict : found.verdicts) {
        if (!isWrong(verdict))
            continue;
        if (ShareFaultTexts::isKeyboardSlip(verdict)) {
            slips.append(texts.keyFragment(verdict.field + 1));
            continue;
        }
        const QString name = nameOf(texts, verdict);
        if (!wrong.contains(name)) {
            wrong.append(name);
            numbered = numbered || verdict.number.has_value();
        }
    }
    // The paper is right and the keyboard was not: the user mends that alone, at once, and no friend
    // is troubled for it. Once those shares read, the next check names whom else to ask.
    if (!slips.isEmpty()) {
        const auto count = static_cast<int>(slips.size());
        const bool keyWithout = found.outcome == ShareCheckReport::Outcome::KeyFound &&
                                found.fittingFields.size() >= minimumShares;
        return keyWithout ? texts.nextStepRetypeOrLeaveOut(texts.shareNames(slips), count)
                          : texts.nextStepRetype(texts.shareNames(slips), count);
    }
    const std::optional<QString> step = stepFor(texts, found, wrong);
    // The rows show a share's number beside its field, but nothing says where it comes from; the
    // step that sends the user to a friend with it says so once.
    if (step && numbered)
        return texts.withShareNumberNote(*step);
    return step;
}

KeyTestReport reportOf(const AppLocalizations &texts, const ShareCheckReport &found)
{
    KeyTestReport report;
    for (const ShareVerdict &verdict : found.verdicts) {
        const QString label = texts.keyFragment(verdict.field + 1);
        report.rows.append(
            {texts.shareResult(verdict.number ? texts.keyFragmentWithNumber(label, *verdict.number) : label,
                               findingText(texts, verdict)),
             findingTone(verdict)});
    }
    const bool keyFound = found.outcome == ShareCheckReport::Outcome::KeyFound;
    QString summary = summaryText(texts, found);
    if (const std::optional<QString> next = nextStep(texts, found))
        summary += u'\n' + *next;
    report.summary = {summary, keyFound ? Tone::Success : Tone::Error};
    if (keyFound)
        report.fingerprint = texts.keyFingerprint(found.fingerprint);
    if (found.canUseThree())
        report.fieldsToUse = found.fittingFields.first(minimumShares);
    return report;
}

// Read on the worker: opening the file waits on the disk.
RepairEvidence evidenceFor(const KeyTestContext &context)
{
    RepairEvidence evidence;
    if (context.filePath)
        evidence.file = FileProbe::open(*context.filePath);
    const QString md5 = context.md5Text.trimmed();
    if (evidence.file && md5.size() == md5HexLength && std::all_of(md5.begin(), md5.end(), isHexDigit))
        evidence.expectedMd5 = QByteArray::fromHex(md5.toLatin1());
    // Each failure is weighed against the file it happened on (KeyEvidence::admits).
    evidence.failedKeys = context.failedKeys;
    return evidence;
}

// Worth a search: no key, or a share that is wrong in a way a slip can explain, among at least as
// many texts as a key needs.
bool worthRepairing(const ShareCheckReport &found)
{
    const auto texts = std::count_if(found.verdicts.begin(), found.verdicts.end(), [](const ShareVerdict &v) {
        return v.kind != ShareVerdict::Kind::TooLong && v.kind != ShareVerdict::Kind::TooManyParts;
    });
    if (texts < minimumShares)
        return false;
    if (found.outcome != ShareCheckReport::Outcome::KeyFound)
        return true;
    return std::any_of(found.verdicts.begin(), found.verdicts.end(), [](const ShareVerdict &v) {
        return v.kind == ShareVerdict::Kind::DoesNotFit || v.kind == ShareVerdict::Kind::NotValid ||
               v.kind == ShareVerdict::Kind::SameIndex;
    });
}

QString changeText(const AppLocalizations &texts, const ShareRepair::Change &change)
{
    using Kind = ShareRepair::Change::Kind;
    switch (change.kind) {
    case Kind::HalfWidth:
        return texts.repairHalfWidth();
    case Kind::Replaced:
        return texts.repairReplaced(change.part, change.position, change.typed, change.proposed);
    case Kind::Extra:
        return texts.repairExtra(change.part, change.position, change.typed);
    case Kind::Missing:
        return texts.repairMissing(change.part, change.position, change.proposed);
    case Kind::Swapped:
        return texts.repairSwapped(change.part, change.position, change.typed, change.proposed);
    case Kind::Index:
        return texts.repairIndex(change.part, change.typed, change.proposed);
    case Kind::Value:
        return texts.repairValue(change.part,
                                 static_cast<int>(std::max(change.typed.size(), change.proposed.size())));
    }
    return {};
}

QString contentText(const AppLocalizations &texts, const ContentEvidence &content)
{
    switch (content.kind) {
    case ContentEvidence::Kind::Signature:
        return texts.contentSignature(content.signature);
    case ContentEvidence::Kind::Utf8Text:
    case ContentEvidence::Kind::Utf16Text:
        return texts.contentText();
    case ContentEvidence::Kind::NonUniform:
    case ContentEvidence::Kind::None:
        break;
    }
    return texts.contentStructured();
}

QString confirmationText(const AppLocalizations &texts, const KeyProposal &proposal)
{
    switch (proposal.confirmedBy) {
    case KeyEvidence::Level::Md5:
        return texts.repairByMd5();
    case KeyEvidence::Level::Shares:
        return texts.repairByShares();
    case KeyEvidence::Level::Content:
        return texts.repairByContent(contentText(texts, proposal.content));
    case KeyEvidence::Level::Padding:
        return texts.repairByFile();
    case KeyEvidence::Level::Format:
        break;
    }
    return texts.repairByFormat();
}

QString nothingWrongText(const AppLocalizations &texts, const RepairReport &repaired)
{
    switch (repaired.nothingWrongBy) {
    case KeyEvidence::Level::Md5:
        return texts.nothingWrongByMd5();
    case KeyEvidence::Level::Shares:
        return texts.nothingWrongByShares();
    case KeyEvidence::Level::Content:
        return texts.nothingWrongByContent(contentText(texts, repaired.nothingWrongContent));
    case KeyEvidence::Level::Padding:
        return texts.nothingWrongByPadding();
    case KeyEvidence::Level::Format:
        break;
    }
    return texts.nothingWrongByFormat();
}

QString stageText(const AppLocalizations &texts, RepairStage stage)
{
    switch (stage) {
    case RepairStage::OneSlip:
        return texts.repairStageOneSlip();
    case RepairStage::Content:
        return texts.repairStageContent();
    case RepairStage::Md5:
        return texts.repairStageMd5();
    case RepairStage::TwoSlips:
        break;
    }
    return texts.repairStageTwoSlips();
}

// The digits about each change as typed, the changed ones in brackets ("‸" where one is missing).
QString aroundText(const AppLocalizations &texts, const ShareRepair &repair)
{
    QStringList marked;
    for (const ShareRepair::Change &change : repair.changes) {
        if (change.position == 0)
            continue;
        const QString middle = change.typed.isEmpty() ? QStringLiteral("‸") : u'[' + change.typed + u']';
        marked.append(change.before + middle + change.after);
    }
    if (marked.isEmpty())
        return {};
    return texts.repairAround(marked.join(QStringLiteral("  ")));
}

QString shareName(const AppLocalizations &texts, int field, const std::optional<int> &number)
{
    const QString label = texts.keyFragment(field + 1);
    return number ? texts.keyFragmentWithNumber(label, *number) : label;
}

QString repairText(const AppLocalizations &texts, const ShareRepair &repair)
{
    QStringList changes;
    for (const ShareRepair::Change &change : repair.changes)
        changes.append(changeText(texts, change));
    if (changes.isEmpty())
        changes.append(texts.repairHalfWidth());
    QString text = texts.repairRow(shareName(texts, repair.field, repair.number), changes);
    if (!repair.mappedFields.isEmpty()) {
        QStringList names;
        for (int field : repair.mappedFields)
            names.append(texts.keyFragment(field + 1));
        text += u' ' + texts.repairMapped(texts.shareNames(names));
    }
    return text;
}

void wordRepairs(const AppLocalizations &texts, const ShareCheckReport &found, const RepairReport &repaired,
                 KeyTestReport &report)
{
    if (repaired.outcome == RepairReport::Outcome::Stopped)
        return;
    if (repaired.outcome == RepairReport::Outcome::NothingWrong) {
        report.repairSummary = KeyTestReport::Line{nothingWrongText(texts, repaired), Tone::Success};
        return;
    }
    const auto count = static_cast<int>(repaired.proposals.size());
    for (int i = 0; i < std::min(count, KeyTestReport::shownRepairs); ++i) {
        const KeyProposal &proposal = repaired.proposals[static_cast<std::size_t>(i)];
        KeyTestReport::Repair shown;
        for (const ShareRepair &repair : proposal.repairs)
            shown.ways.append({repairText(texts, repair), aroundText(texts, repair)});
        shown.confirmation = confirmationText(texts, proposal);
        if (proposal.repairs.size() > 1)
            shown.confirmation += u'\n' + texts.repairTwins(static_cast<int>(proposal.repairs.size()));
        report.repairs.append(shown);
    }
    QStringList summary;
    const qlonglong byChance = std::llround(repaired.wrongKeysByChance);
    if (repaired.md5NoneMatched)
        summary.append(texts.repairMd5NoneMatched());
    if (count > 0) {
        if (repaired.tied > 0)
            summary.append(
                texts.repairTie(repaired.tied, repaired.keysTested, byChance,
                                repaired.proposals.front().confirmedBy == KeyEvidence::Level::Padding));
        else
            summary.append(texts.repairsFound(count));
        if (count > KeyTestReport::shownRepairs)
            summary.append(texts.repairOthers(count - KeyTestReport::shownRepairs));
    } else if (repaired.otherDepositLikely) {
        summary.append(texts.repairOtherDeposit(repaired.keysTested, byChance));
    } else if (!repaired.md5NoneMatched) {
        QStringList names;
        for (const ShareVerdict &verdict : found.verdicts) {
            const QString name = nameOf(texts, verdict);
            if (!names.contains(name))
                names.append(name);
        }
        summary.append(texts.repairNothingFound(texts.shareNames(names)));
    }
    if (repaired.bounded)
        summary.append(texts.repairBounded());
    const bool good = count > 0 && repaired.tied == 0;
    report.repairSummary = KeyTestReport::Line{summary.join(u'\n'), good ? Tone::Success : Tone::Error};
}

} // namespace

struct KeyTestController::Check
{
    // One check at a time, on a thread of the tool's own: a check given up on holds nothing else
    // up, and the next one waits only until the last one has seen its stop.
    QThreadPool pool;
    std::stop_source stop;
    QFutureWatcher<ShareCheckReport> watcher;
    bool running = false;
    int edits = 0; // counts edits, so a check that finishes after one is dropped
    int editsAtStart = 0;
    std::optional<ShareCheckReport> found;
    bool failed = false;

    KeyTestContext context;
    QStringList texts; // those of the last check, which a repair works on
    std::stop_source repairStop;
    QFutureWatcher<RepairReport> repairWatcher;
    bool repairing = false;
    int editsAtRepair = 0;
    std::optional<RepairStage> repairStage; // where the running search is, as it last said
    std::optional<RepairReport> repaired;
};

KeyTestController::KeyTestController(LanguageController *languageController, QObject *parent)
    : QObject(parent), _languageController(languageController), _check(std::make_unique<Check>())
{
    connect(&_check->watcher, &QFutureWatcher<ShareCheckReport>::finished, this,
            &KeyTestController::_checkFinished);
    connect(&_check->repairWatcher, &QFutureWatcher<RepairReport>::finished, this,
            &KeyTestController::_repairFinished);
    // The findings are worded when asked for, so a change of language rewords them.
    connect(_languageController, &LanguageController::changed, this, &KeyTestController::changed);
}

// A check still running is told to stop, which it sees within one combination of shares, and is
// waited for: the tool closes at once, and no copy of the shares outlives it.
KeyTestController::~KeyTestController()
{
    _check->stop.request_stop();
    _check->repairStop.request_stop();
    _check->watcher.waitForFinished();
    _check->repairWatcher.waitForFinished();
}

bool KeyTestController::isRepairing() const
{
    return _check->repairing;
}

void KeyTestController::setContext(const KeyTestContext &context)
{
    _check->context = context;
}

// A check made stale by an edit still runs until it sees its stop, but nothing waits for it: a new
// one may be asked for at once.
bool KeyTestController::isChecking() const
{
    return _check->running && _check->edits == _check->editsAtStart;
}

std::optional<KeyTestReport> KeyTestController::report() const
{
    if (_check->failed) {
        // Say that no answer came rather than give a wrong one.
        KeyTestReport report;
        report.summary = {lookupAppLocalizations(_languageController->locale())->checkFailed(), Tone::Error};
        return report;
    }
    if (!_check->found)
        return std::nullopt;
    const auto texts = lookupAppLocalizations(_languageController->locale());
    KeyTestReport report = reportOf(*texts, *_check->found);
    report.canRepair = worthRepairing(*_check->found);
    if (_check->repaired)
        wordRepairs(*texts, *_check->found, *_check->repaired, report);
    return report;
}

void KeyTestController::repair()
{
    if (!_check->found || _check->repairing || !worthRepairing(*_check->found))
        return;
    _check->repairStop = std::stop_source();
    _check->editsAtRepair = _check->edits;
    _check->repairing = true;
    _check->repairStage.reset();
    _check->repaired.reset();
    // The worker says where it is through the event loop; a stage said after the search was
    // dropped or this controller went is never applied (the destructor waits for the worker).
    const int run = _check->editsAtRepair;
    const auto stage = [this, run](RepairStage at) {
        QMetaObject::invokeMethod(
            this,
            [this, run, at] {
                if (_check->repairing && _check->editsAtRepair == run && _check->edits == run) {
                    _check->repairStage = at;
                    emit changed();
                }
            },
            Qt::QueuedConnection);
    };
    // Thousands of candidates, and with a file and an MD5 value whole decryptions into a digest.
    _check->repairWatcher.setFuture(
        QtConcurrent::run(&_check->pool, [texts = _check->texts, context = _check->context,
                                          stop = _check->repairStop.get_token(), stage] {
            return repairShares(texts, evidenceFor(context), stop, stage);
        }));
    emit changed();
}

void KeyTestController::stopRepair()
{
    if (!_check->repairing)
        return;
    _check->repairStop.request_stop();
}

std::optional<QString> KeyTestController::repairStage() const
{
    if (!_check->repairing)
        return std::nullopt;
    const auto texts = lookupAppLocalizations(_languageController->locale());
    return stageText(*texts, _check->repairStage.value_or(RepairStage::OneSlip));
}

QStringList KeyTestController::sharesOfRepair(int index, int way) const
{
    if (!_check->repaired || index < 0 || index >= static_cast<int>(_check->repaired->proposals.size()))
        return {};
    // Any of a key's twins recovers the file; the user takes the one the paper shows.
    const std::vector<ShareRepair> &ways =
        _check->repaired->proposals[static_cast<std::size_t>(index)].repairs;
    if (way < 0 || way >= static_cast<int>(ways.size()))
        return {};
    return ways[static_cast<std::size_t>(way)].shares;
}

void KeyTestController::_repairFinished()
{
    _check->repairing = false;
    _check->repairStage.reset();
    if (_check->edits != _check->editsAtRepair) {
        emit changed();
        return;
    }
    try {
        _check->repaired = _check->repairWatcher.result();
    } catch (...) {
        _check->repaired.reset();
        _check->failed = true;
    }
    emit changed();
    emit reported();
}

void KeyTestController::check(const QStringList &texts)
{
    _check->stop.request_stop();
    _check->stop = std::stop_source();
    _check->editsAtStart = _check->edits;
    _check->running = true;
    _check->texts = texts;
    _check->repairStop.request_stop();
    _check->repaired.reset();
    // About a thousand combinations for ten shares: too long for the UI thread on a slow machine.
    // The file's padding and the keys that failed on it judge the keys found.
    _check->watcher.setFuture(
        QtConcurrent::run(&_check->pool, [texts, context = _check->context, stop = _check->stop.get_token()] {
            return checkShares(texts, evidenceFor(context), stop);
        }));
    emit changed();
}

void KeyTestController::textEdited()
{
    _check->stop.request_stop();
    _check->repairStop.request_stop();
    _check->repaired.reset();
    ++_check->edits;
    _check->found.reset();
    _check->failed = false;
    emit changed();
}

void KeyTestController::_checkFinished()
{
    _check->running = false;
    if (_check->edits != _check->editsAtStart) {
        emit changed();
        return;
    }
    try {
        _check->found = _check->watcher.result();
        _check->failed = false;
    } catch (...) {
        // Only an allocation failure gets here.
        _check->found.reset();
        _check->failed = true;
    }
    emit changed();
    emit reported();
}
