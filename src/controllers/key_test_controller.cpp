#include "controllers/key_test_controller.h"

#include "common/recovery_rules.h"
#include "controllers/language_controller.h"
#include "l10n/app_localizations.h"
#include "services/share_check.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

using Tone = KeyTestReport::Tone;

QString findingText(const AppLocalizations &texts, const ShareVerdict &verdict)
{
    switch (verdict.kind) {
    case ShareVerdict::Kind::Fits:
        return texts.shareFits();
    case ShareVerdict::Kind::DoesNotFit:
        return texts.shareDoesNotFit();
    case ShareVerdict::Kind::NotValid:
        return texts.shareNotValid(verdict.reason);
    case ShareVerdict::Kind::SameAs:
        return texts.shareSameAs(verdict.otherField + 1);
    case ShareVerdict::Kind::SameIndex:
        return texts.shareSameIndex(verdict.otherField + 1);
    case ShareVerdict::Kind::PartCount:
        return texts.sharePartCount(verdict.parts, verdict.otherParts);
    case ShareVerdict::Kind::CannotBeChecked:
        return texts.shareCannotBeChecked();
    case ShareVerdict::Kind::TooLong:
        return texts.shareTooLong();
    }
    return {};
}

Tone findingTone(ShareVerdict::Kind kind)
{
    switch (kind) {
    case ShareVerdict::Kind::Fits:
        return Tone::Success;
    case ShareVerdict::Kind::CannotBeChecked:
        return Tone::Neutral;
    default:
        return Tone::Error;
    }
}

QString summaryText(const AppLocalizations &texts, const ShareCheckReport &found)
{
    switch (found.outcome) {
    case ShareCheckReport::Outcome::TooFewShares:
        return texts.tooFewShares();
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

KeyTestReport reportOf(const AppLocalizations &texts, const ShareCheckReport &found)
{
    KeyTestReport report;
    for (const ShareVerdict &verdict : found.verdicts)
        report.rows.append(
            {texts.shareResult(texts.keyFragment(verdict.field + 1), findingText(texts, verdict)),
             findingTone(verdict.kind)});
    const bool keyFound = found.outcome == ShareCheckReport::Outcome::KeyFound;
    report.summary = {summaryText(texts, found), keyFound ? Tone::Success : Tone::Error};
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
        &_check->pool, [texts, stop = _check->stop.get_token()] { return checkShares(texts, stop); }));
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
