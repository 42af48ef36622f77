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

using Fault = SecretSharingService::ReadFault;

// The digit a letter that is no digit stands for, when it looks like one: o/O for 0, l/I for 1.
std::optional<int> lookAlikeDigit(const QString &character)
{
    if (character == u"o" || character == u"O")
        return 0;
    if (character == u"l" || character == u"I")
        return 1;
    return std::nullopt;
}

// A character that draws nothing, by what it is. ASCII white space is left out: it shows as space.
std::optional<AppLocalizations::Invisible> invisible(char32_t c)
{
    using Invisible = AppLocalizations::Invisible;
    switch (c) {
    case 0x200B:
        return Invisible::ZeroWidthSpace;
    case 0x200C:
        return Invisible::ZeroWidthNonJoiner;
    case 0x200D:
        return Invisible::ZeroWidthJoiner;
    case 0x2060:
        return Invisible::WordJoiner;
    case 0x00AD:
        return Invisible::SoftHyphen;
    case 0xFEFF:
        return Invisible::ByteOrderMark;
    case 0x200E:
        return Invisible::LeftToRightMark;
    case 0x200F:
        return Invisible::RightToLeftMark;
    // Fillers that Unicode files as letters and marks, though they draw nothing.
    case 0x034F:
    case 0x115F:
    case 0x1160:
    case 0x3164:
    case 0xFFA0:
        return Invisible::Other;
    default:
        break;
    }
    const QChar::Category category = QChar::category(c);
    const bool asciiSpace = c >= u'\t' && c <= u'\r';
    const bool variationSelector = (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
    if ((category == QChar::Other_Format || category == QChar::Other_Control || variationSelector) &&
        !asciiSpace)
        return Invisible::Other;
    return std::nullopt;
}

// The scripts with letters that look like Latin ones (Cyrillic "а", "е", "о", "с"), which a
// keyboard left in another layout types where a hexadecimal letter was meant.
std::optional<AppLocalizations::Script> lookAlikeScript(char32_t c)
{
    if (!QChar::isLetter(c))
        return std::nullopt;
    switch (QChar::script(c)) {
    case QChar::Script_Cyrillic:
        return AppLocalizations::Script::Cyrillic;
    case QChar::Script_Greek:
        return AppLocalizations::Script::Greek;
    case QChar::Script_Armenian:
        return AppLocalizations::Script::Armenian;
    default:
        return std::nullopt;
    }
}

AppLocalizations::Dash dashOf(char32_t c)
{
    switch (c) {
    case 0x2212:
        return AppLocalizations::Dash::MinusSign;
    case 0x2013:
        return AppLocalizations::Dash::EnDash;
    case 0x2014:
        return AppLocalizations::Dash::EmDash;
    case 0x2010:
    case 0x2011:
        return AppLocalizations::Dash::Hyphen;
    default:
        return AppLocalizations::Dash::Other;
    }
}

char32_t codePointOf(const QString &character)
{
    return character.toUcs4().value(0);
}

// How Unicode writes a character's number, the same in every language.
QString codeOf(char32_t c)
{
    return QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
}

// A character that is no digit: named by what it looks like, or by what it is when it looks like
// nothing, since as typed it would show as "" in the sentence.
QString notDigitText(const AppLocalizations &texts, const Fault &fault)
{
    const char32_t c = codePointOf(fault.character);
    if (const std::optional<int> digit = lookAlikeDigit(fault.character))
        return texts.faultLookAlike(fault.character, fault.part, *digit);
    if (const std::optional<AppLocalizations::Invisible> which = invisible(c))
        return texts.faultInvisible(*which, codeOf(c), fault.part);
    if (const std::optional<AppLocalizations::Script> script = lookAlikeScript(c))
        return texts.faultOtherScript(fault.character, *script, fault.part);
    return fault.decimal ? texts.faultNotDecimalDigit(fault.character, fault.part)
                         : texts.faultNotHexDigit(fault.character, fault.part);
}

QString faultText(const AppLocalizations &texts, const ShareVerdict &verdict)
{
    const Fault &fault = verdict.fault;
    const char32_t c = codePointOf(fault.character);
    switch (fault.kind) {
    case Fault::Kind::FullWidth:
        return texts.faultFullWidth(fault.character);
    case Fault::Kind::NotDigit:
        return notDigitText(texts, fault);
    case Fault::Kind::WhiteSpaceInNumber:
        if (const std::optional<AppLocalizations::Invisible> which = invisible(c))
            return texts.faultInvisible(*which, codeOf(c), fault.part);
        return texts.faultWhiteSpace(fault.part);
    case Fault::Kind::MissingDash:
        return texts.faultMissingDash(fault.part);
    case Fault::Kind::OtherDash:
        return texts.faultOtherDash(fault.character, dashOf(c), codeOf(c), fault.part);
    case Fault::Kind::DoubleDash:
        return texts.faultDoubleDash(fault.part);
    case Fault::Kind::MissingBar:
        return texts.faultMissingBar(fault.part);
    case Fault::Kind::EmptyNumber:
        return texts.faultEmptyNumber(fault.part);
    case Fault::Kind::EmptyPart:
        return texts.faultEmptyPart(fault.part);
    case Fault::Kind::Other:
        break;
    }
    return texts.faultOther();
}

QString findingText(const AppLocalizations &texts, const ShareVerdict &verdict)
{
    if (verdict.shortPart > 0)
        return texts.shareCutShort(verdict.shortPart);
    switch (verdict.kind) {
    case ShareVerdict::Kind::Fits:
        return texts.shareFits();
    case ShareVerdict::Kind::DoesNotFit:
        return texts.shareDoesNotFit();
    case ShareVerdict::Kind::NotValid:
        return texts.shareNotValid(faultText(texts, verdict));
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
    case ShareVerdict::Kind::TooManyParts:
        return texts.shareTooManyParts(verdict.parts, SecretSharingService::maximumKeyShareParts);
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

// The friend who gave a share knows it by its number; a share that could not be read has none, so
// its field names it.
QString nameOf(const AppLocalizations &texts, const ShareVerdict &verdict)
{
    return verdict.number ? texts.shareNumber(*verdict.number) : texts.keyFragment(verdict.field + 1);
}

std::optional<QString> nextStep(const AppLocalizations &texts, const ShareCheckReport &found)
{
    QStringList wrong;
    for (const ShareVerdict &verdict : found.verdicts) {
        const QString name = nameOf(texts, verdict);
        if (isWrong(verdict) && !wrong.contains(name))
            wrong.append(name);
    }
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
