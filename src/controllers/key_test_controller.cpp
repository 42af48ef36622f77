#include "controllers/key_test_controller.h"

#include "common/recovery_rules.h"
#include "controllers/language_controller.h"
#include "controllers/share_fault_texts.h"
#include "l10n/app_localizations.h"
#include "services/share_check.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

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
};

KeyTestController::KeyTestController(LanguageController *languageController, QObject *parent)
    : QObject(parent), _languageController(languageController), _check(std::make_unique<Check>())
{
    connect(&_check->watcher, &QFutureWatcher<ShareCheckReport>::finished, this,
            &KeyTestController::_checkFinished);
    // The findings are worded when asked for, so a change of language rewords them.
    connect(_languageController, &LanguageController::changed, this, &KeyTestController::changed);
}

// A check still running is told to stop, which it sees within one combination of shares, and is
// waited for: the tool closes at once, and no copy of the shares outlives it.
KeyTestController::~KeyTestController()
{
    _check->stop.request_stop();
    _check->watcher.waitForFinished();
}

bool KeyTestController::isChecking() const
{
    return _check->running;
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
    return reportOf(*lookupAppLocalizations(_languageController->locale()), *_check->found);
}

void KeyTestController::check(const QStringList &texts)
{
    _check->stop.request_stop();
    _check->stop = std::stop_source();
    _check->editsAtStart = _check->edits;
    _check->running = true;
    // About a thousand combinations for ten shares: too long for the UI thread on a slow machine.
    _check->watcher.setFuture(QtConcurrent::run(
        &_check->pool, [texts, stop = _check->stop.get_token()] { return checkShares(texts, {}, stop); }));
    emit changed();
}

void KeyTestController::textEdited()
{
    _check->stop.request_stop();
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
