#include "services/share_repair.h"

#include "common/ascii_digits.h"
#include "common/recovery_rules.h"
#include "common/secure_memory.h"
#include "services/big_num.h"
#include "services/key_decoding.h"
#include "services/prime_field.h"
#include "services/secret_sharing_service.h"
#include "services/share_slips.h"

#include <openssl/bn.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <stdexcept>
#include <tuple>

namespace {

using Change = ShareRepair::Change;
using Kind = Change::Kind;
using Level = KeyEvidence::Level;
using ShareSlips::Slip;

// How many candidates each stage may try before it stops and says so rather than keep the user
// waiting: about a second for one slip (ten shares at the length limit take far less), and for
// two slips in one share, about two million a part, some seconds.
constexpr long long oneSlipBound = 8'000'000;
constexpr long long twoSlipBound = 40'000'000;
// What one index candidate costs against that bound, in value candidates.
constexpr long long interpolationCost = 20;
// Combinations of repaired parts tried against the key's form, when two parts each need a slip.
constexpr std::size_t combinationBound = 200'000;
// Whole decryptions for the MD5 value: each reads the whole file (a tenth of a second for 100 MB),
// so only the keys the padding and the content leave over are tried, the content-confirmed first.
constexpr int md5Bound = 32;

struct StopRequested
{
};

// --- A share as typed -----------------------------------------------------------------------------

// Where one number's digits stand in the text, without white space, "+" or "0x".
struct Span
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool decimal = false;
};

struct PartSpans
{
    std::optional<Span> index;
    std::optional<Span> value;
};

// The fields of every part as the grammar splits them, also in a text that does not read, so that
// its digits can still be mended.
std::vector<PartSpans> spansOf(const QString &text)
{
    std::vector<PartSpans> spans;
    const auto spanOf = [&](QStringView digits, bool decimal) -> std::optional<Span> {
        if (digits.isEmpty())
            return std::nullopt;
        return Span{digits.data() - text.data(), digits.size(), decimal};
    };
    for (const std::optional<SecretSharingService::PartText> &part :
         SecretSharingService::readPartsLoosely(text)) {
        PartSpans own;
        if (part) {
            own.index = spanOf(part->index, part->indexBase == 10);
            own.value = spanOf(part->value, false);
        }
        spans.push_back(own);
    }
    return spans;
}

bool allDigits(QStringView digits, bool decimal)
{
    return !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [&](QChar c) {
        return decimal ? isDecimalDigit(c) : isHexDigit(c);
    });
}

Kind changeKindOf(ShareSlips::Kind kind)
{
    switch (kind) {
    case ShareSlips::Kind::Replaced:
        return Kind::Replaced;
    case ShareSlips::Kind::Extra:
        return Kind::Extra;
    case ShareSlips::Kind::Missing:
        return Kind::Missing;
    case ShareSlips::Kind::Swapped:
        break;
    }
    return Kind::Swapped;
}

Change changeOf(const Slip &slip, QStringView digits, int part, bool inIndex)
{
    Change change;
    change.part = part;
    if (inIndex) {
        change.kind = Kind::Index;
        change.typed = digits.toString();
        change.proposed = ShareSlips::applied(digits, slip);
        return change;
    }
    change.kind = changeKindOf(slip.kind);
    change.position = static_cast<int>(slip.at) + 1;
    const qsizetype width = slip.kind == ShareSlips::Kind::Swapped   ? 2
                            : slip.kind == ShareSlips::Kind::Missing ? 0
                                                                     : 1;
    change.typed = digits.sliced(slip.at, width).toString();
    switch (slip.kind) {
    case ShareSlips::Kind::Replaced:
    case ShareSlips::Kind::Missing:
        change.proposed = slip.digit;
        break;
    case ShareSlips::Kind::Swapped:
        change.proposed = QString(digits[slip.at + 1]) + digits[slip.at];
        break;
    case ShareSlips::Kind::Extra:
        break;
    }
    const qsizetype from = std::max<qsizetype>(0, slip.at - 4);
    change.before = digits.sliced(from, slip.at - from).toString();
    const qsizetype afterStart = slip.at + width;
    change.after = digits.sliced(afterStart, std::min<qsizetype>(4, digits.size() - afterStart)).toString();
    return change;
}

// One non-empty text as typed, and what can be read of it.
struct Typed
{
    int field = 0;
    QString text;
    QString base; // with full-width and look-alike characters mapped
    std::vector<PartSpans> spans;
    bool halfWidth = false; // base differs from text
    bool reads = false;     // base reads as a share
    std::optional<int> number;
};

std::optional<int> numberOf(const Typed &typed)
{
    std::optional<int> number;
    for (const PartSpans &part : typed.spans) {
        if (!part.index || !part.index->decimal || part.index->length > 4)
            return std::nullopt;
        const QStringView digits = QStringView(typed.base).sliced(part.index->start, part.index->length);
        if (!allDigits(digits, true))
            return std::nullopt;
        const int value = digits.toInt();
        if (number && *number != value)
            return std::nullopt;
        number = value;
    }
    return number;
}

Typed readTyped(int field, const QString &text)
{
    Typed typed;
    typed.field = field;
    typed.text = text;
    typed.base = ShareSlips::halfWidthOf(text);
    typed.halfWidth = typed.base != text;
    typed.spans = spansOf(typed.base);
    if (text.size() <= SecretSharingService::maximumKeyShareLength) {
        try {
            const SecretSharingService::Share share = SecretSharingService::readShare(typed.base);
            typed.reads =
                share.size() <= static_cast<std::size_t>(SecretSharingService::maximumKeyShareParts);
        } catch (const std::invalid_argument &) {
            typed.reads = false;
        }
    }
    typed.number = numberOf(typed);
    return typed;
}

QString replacedSpan(const QString &text, const Span &span, const QString &digits)
{
    QString result = text;
    result.replace(span.start, span.length, digits);
    return result;
}

// The key share texts rebuild under the rules of restoring it, and whether their secret is the
// key's canonical standard Base64 (what the service writes), or nothing.
struct Rebuilt
{
    std::unique_ptr<SecureBytes> key;
    bool canonical = false;
};

std::optional<Rebuilt> rebuild(const QStringList &texts)
{
    if (std::any_of(texts.begin(), texts.end(),
                    [](const QString &t) { return t.size() > SecretSharingService::maximumKeyShareLength; }))
        return std::nullopt;
    try {
        const SecureText secret(SecretSharingService().restoreSecretFromShares(texts));
        if (secret.value().isEmpty())
            return std::nullopt;
        std::optional<QByteArray> key = keyFromSecret(secret.value());
        if (!key)
            return std::nullopt;
        Rebuilt rebuilt{std::make_unique<SecureBytes>(std::move(*key)), false};
        const SecureBytes canonical(rebuilt.key->value().toBase64());
        rebuilt.canonical = secret.value() == QLatin1StringView(canonical.value());
        return rebuilt;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<BigNum> numberIn(const QString &text, const std::optional<Span> &span)
{
    if (!span)
        return std::nullopt;
    const QStringView digits = QStringView(text).sliced(span->start, span->length);
    if (!allDigits(digits, span->decimal))
        return std::nullopt;
    return BigNum::fromDigits(digits, span->decimal ? 10 : 16);
}

// A chunk's bytes can be part of a key's Base64 text only when every one of them is a Base64
// character or belongs to a byte-order mark: this throws out nearly every wrong candidate for the
// cost of one conversion.
struct ChunkFilter
{
    std::array<bool, 256> allowed{};
    ChunkFilter()
    {
        for (int c = 0; c < 256; ++c)
            allowed[static_cast<std::size_t>(c)] =
                (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                c == '/' || c == '=' || c == '-' || c == '_' || c == 0xEF || c == 0xBB || c == 0xBF;
    }
    bool passes(const BIGNUM *value) const
    {
        if (BN_is_zero(value))
            return false;
        unsigned char bytes[64];
        const int length = BN_num_bytes(value);
        if (length > static_cast<int>(sizeof bytes) || length > longestKeySecretBytes)
            return false;
        BN_bn2bin(value, bytes);
        const bool all = std::all_of(bytes, bytes + length, [&](unsigned char b) { return allowed[b]; });
        OPENSSL_cleanse(bytes, sizeof bytes);
        return all;
    }
};

const ChunkFilter &chunkFilter()
{
    static const ChunkFilter filter;
    return filter;
}

// --- Mending a share against three others ----------------------------------------------------------

struct Fix
{
    std::vector<Change> changes;
    QString text;
    bool oneSlip = true; // no more than one slip in any part
};

// How the typed share differs from the share with its index on the polynomials through the three
// base shares: the slips that make it lie on them, part by part. Values are compared as numbers,
// whatever their digit count.
std::optional<Fix> fixAgainst(const std::array<const Typed *, 3> &base, const Typed &typed, bool allowValues,
                              PrimeField &field)
{
    std::array<SecretSharingService::Share, 3> baseShares;
    for (std::size_t i = 0; i < 3; ++i)
        baseShares[i] = SecretSharingService::readShare(base[i]->base);
    const std::size_t partCount = baseShares[0].size();
    const auto valueAt = [&](std::size_t k, const BigNum &x) {
        return field.valueAt({&baseShares[0][k].x, &baseShares[1][k].x, &baseShares[2][k].x},
                             {&baseShares[0][k].y, &baseShares[1][k].y, &baseShares[2][k].y}, x);
    };
    const auto lies = [&](std::size_t k, const BigNum &x, const BigNum &y) {
        const std::optional<BigNum> expected = valueAt(k, x);
        return expected && SecretSharingService::equalModuloP(*expected, y);
    };
    const auto fits = [&](const SecretSharingService::Share &share) {
        if (share.size() != partCount)
            return false;
        for (std::size_t k = 0; k < partCount; ++k) {
            if (!lies(k, share[k].x, share[k].y))
                return false;
        }
        return true;
    };

    if (typed.spans.size() != partCount)
        return std::nullopt;
    Fix fix;
    if (typed.halfWidth)
        fix.changes.push_back(Change{Kind::HalfWidth, 0, 0, {}, {}, {}, {}});
    fix.text = typed.base;
    if (!typed.reads) {
        // A slip that makes the text read, and lie on the polynomials as well.
        for (std::size_t k = 0; k < partCount; ++k) {
            for (bool inIndex : {false, true}) {
                const std::optional<Span> &span = inIndex ? typed.spans[k].index : typed.spans[k].value;
                if (!span)
                    continue;
                const QStringView digits = QStringView(typed.base).sliced(span->start, span->length);
                std::optional<Fix> found;
                ShareSlips::forEachSlip(digits, inIndex && span->decimal, [&](const Slip &slip) {
                    if (found)
                        return;
                    const QString text = replacedSpan(typed.base, *span, ShareSlips::applied(digits, slip));
                    try {
                        if (fits(SecretSharingService::readShare(text))) {
                            found = fix;
                            found->changes.push_back(
                                changeOf(slip, digits, static_cast<int>(k) + 1, inIndex));
                            found->text = text;
                        }
                    } catch (const std::invalid_argument &) {
                    }
                });
                if (found)
                    return found;
            }
        }
        return std::nullopt;
    }

    const SecretSharingService::Share share = SecretSharingService::readShare(typed.base);
    // From the last part back, so that a change of length leaves the earlier spans where they are.
    std::vector<Change> changes;
    for (std::size_t k = partCount; k-- > 0;) {
        const std::optional<BigNum> expected = valueAt(k, share[k].x);
        if (!expected)
            return std::nullopt;
        if (SecretSharingService::equalModuloP(*expected, share[k].y))
            continue;
        const Span &valueSpan = *typed.spans[k].value;
        const QStringView digits = QStringView(typed.base).sliced(valueSpan.start, valueSpan.length);
        const int part = static_cast<int>(k) + 1;
        std::optional<Slip> slip;
        for (qsizetype width : {digits.size(), digits.size() - 1, digits.size() + 1}) {
            if ((slip = ShareSlips::slipBetween(digits, ShareSlips::digitsOf(*expected, digits, width))))
                break;
        }
        if (slip) {
            changes.push_back(changeOf(*slip, digits, part, false));
            fix.text = replacedSpan(fix.text, valueSpan, ShareSlips::applied(digits, *slip));
            continue;
        }
        // The value may be right and the number before the "-" mistyped.
        const Span &indexSpan = *typed.spans[k].index;
        const QStringView index = QStringView(typed.base).sliced(indexSpan.start, indexSpan.length);
        std::optional<Slip> indexSlip;
        ShareSlips::forEachSlip(index, indexSpan.decimal, [&](const Slip &candidate) {
            if (indexSlip)
                return;
            const QString next = ShareSlips::applied(index, candidate);
            if (allDigits(next, indexSpan.decimal) &&
                lies(k, BigNum::fromDigits(next, indexSpan.decimal ? 10 : 16), share[k].y))
                indexSlip = candidate;
        });
        if (indexSlip) {
            changes.push_back(changeOf(*indexSlip, index, part, true));
            fix.text = replacedSpan(fix.text, indexSpan, ShareSlips::applied(index, *indexSlip));
            continue;
        }
        if (!allowValues)
            return std::nullopt;
        // The shares that fit leave one value at this index: say where it differs.
        fix.oneSlip = false;
        const QString wanted = ShareSlips::digitsOf(*expected, digits, digits.size());
        if (wanted.size() == digits.size()) {
            for (qsizetype i = digits.size(); i-- > 0;) {
                if (wanted[i].toLower() != digits[i].toLower())
                    changes.push_back(
                        changeOf(Slip{ShareSlips::Kind::Replaced, i, wanted[i]}, digits, part, false));
            }
        } else {
            changes.push_back(Change{Kind::Value, part, 0, digits.toString(), wanted, {}, {}});
        }
        fix.text = replacedSpan(fix.text, valueSpan, wanted);
    }
    std::reverse(changes.begin(), changes.end());
    fix.changes.insert(fix.changes.end(), changes.begin(), changes.end());
    if (fix.changes.empty())
        return std::nullopt;
    return fix;
}

template <typename Visit> void forEachTriple(std::size_t n, Visit visit)
{
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = a + 1; b < n; ++b) {
            for (std::size_t c = b + 1; c < n; ++c)
                visit(std::array<std::size_t, 3>{a, b, c});
        }
    }
}

// --- The search -----------------------------------------------------------------------------------

// A repair as found, with what ranks it among the twins that give the same key.
struct FoundRepair
{
    ShareRepair repair;
    bool canonical = false; // the repaired shares rebuild the key's canonical Base64 text
};

// One key that repairs lead to, and what the evidence says of it.
struct FoundKey
{
    std::unique_ptr<SecureBytes> key;
    QString fingerprint;
    std::vector<FoundRepair> repairs;
    Level level = Level::Format; // before the content and the MD5 value are asked
    std::optional<ContentEvidence> content;
    bool md5Checked = false;
    bool refuted = false; // the MD5 value says no
    bool twoSlips = true; // found only by the search for two slips
};

// A share states its index in every part: where another part states the same digits, one slip of
// the hand cannot have changed them in this one.
bool indexStatedTwice(const Typed &typed, std::size_t k)
{
    const std::optional<Span> &own = typed.spans[k].index;
    if (!own)
        return false;
    const QStringView digits = QStringView(typed.base).sliced(own->start, own->length);
    for (std::size_t other = 0; other < typed.spans.size(); ++other) {
        const std::optional<Span> &span = typed.spans[other].index;
        if (other != k && span && QStringView(typed.base).sliced(span->start, span->length) == digits)
            return true;
    }
    return false;
}

// One part of one member: where its candidates come from.
struct PartCandidate
{
    int member = 0;
    Change change;
    QString digits; // the field's new digits
    bool inIndex = false;
    QByteArray chunk; // the bytes its part then gives; wiped when the triple is done
};

struct TriplePart;
struct Shown;

class Search
{
public:
    Search(const QStringList &texts, const RepairEvidence &evidence, std::stop_token stop,
           const std::function<void(RepairStage)> &stage)
        : _judge(evidence), _stop(std::move(stop)), _stage(stage)
    {
        for (int field = 0; field < texts.size(); ++field) {
            if (!texts[field].isEmpty())
                _typed.push_back(readTyped(field, texts[field]));
        }
    }

    RepairReport run();

private:
    void _checkStop() const
    {
        if (_stop.stop_requested())
            throw StopRequested();
    }
    bool _count(long long n = 1)
    {
        _candidates += n;
        if (_candidates > _limit) {
            _bounded = true;
            return false;
        }
        return true;
    }
    void _enter(RepairStage stage) const
    {
        if (_stage)
            _stage(stage);
    }

    // A key passes the cheap tests: its form is right (the caller made it), it did not fail on the
    // file, the padding takes it. Every key that gets here counts towards the chance tests.
    bool _admits(const QByteArray &key)
    {
        ++_keysTested;
        return _judge.admits(key);
    }
    bool _quickAdmits(const QByteArray &secretBytes);

    // Nothing wrong with the shares as typed: the strongest evidence for their key, or nothing
    // when something speaks against it.
    std::optional<RepairReport> _checkTyped();
    bool _searchAgainstKeys();
    void _searchTriple(const std::array<const Typed *, 3> &triple, bool twoSlips);
    void _readPart(const std::array<const Typed *, 3> &triple, std::size_t k, TriplePart &part);
    // The part's chunk without member j's term.
    BigNum _othersOf(const TriplePart &part, std::size_t j);
    // The candidates that a slip in the value of member j gives part k's chunk.
    void _valueCandidates(const Typed &member, std::size_t k, std::size_t j, TriplePart &part);
    void _proposeWith(const std::array<const Typed *, 3> &triple, const std::vector<TriplePart> &parts,
                      const std::vector<const PartCandidate *> &chosen);
    void _proposeOneSlip(const std::array<const Typed *, 3> &triple, const std::vector<TriplePart> &parts);
    void _proposeTwoSlips(const std::array<const Typed *, 3> &triple, const std::vector<TriplePart> &parts);
    // The candidates that a slip in the index of member j gives part k's chunk.
    void _indexCandidates(const Typed &member, std::size_t k, std::size_t j,
                          const std::array<std::optional<BigNum>, 3> &xs,
                          const std::array<std::optional<BigNum>, 3> &ys, std::vector<PartCandidate> &into);
    void _propose(const std::array<const Typed *, 3> &triple, const std::array<QString, 3> &texts,
                  const std::vector<std::pair<int, Change>> &changes);
    void _addRepair(const QByteArray &key, FoundRepair repair, Level level);
    void _weigh();
    Level _levelOf(const FoundKey &found) const;
    bool _anyConfirmed() const;
    // The keys to show, in no order yet: none the MD5 value refutes, none weaker than a confirmed one.
    std::vector<Shown> _shownKeys(RepairReport &report) const;
    RepairReport _report(RepairReport::Outcome outcome);

    KeyEvidence _judge;
    std::stop_token _stop;
    std::function<void(RepairStage)> _stage;
    std::vector<Typed> _typed;
    std::vector<std::unique_ptr<FoundKey>> _keys;
    long long _candidates = 0;
    long long _limit = oneSlipBound;
    long long _keysTested = 0;    // keys of the right form put to the cheap tests
    long long _contentTested = 0; // keys whose decrypted first bytes were judged
    int _md5Decryptions = 0;
    bool _md5Bounded = false; // keys were left that the MD5 value was not asked about
    bool _bounded = false;
    bool _twoSlips = false;
    bool _typedRefused = false;       // the shares as typed read and rebuild a key the file refuses
    std::optional<Level> _typedLevel; // the shares as typed rebuild a key only weakly supported
    std::optional<ContentEvidence> _typedContent;
    PrimeField _field;
};

bool Search::_quickAdmits(const QByteArray &secretBytes)
{
    QByteArrayView text = secretBytes;
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    const SecureText secretText(QString::fromLatin1(text));
    std::optional<QByteArray> key = keyFromSecret(secretText.value());
    if (!key)
        return false;
    const SecureBytes held(std::move(*key));
    return _admits(held.value());
}

std::optional<RepairReport> Search::_checkTyped()
{
    const bool allRead =
        std::all_of(_typed.begin(), _typed.end(), [](const Typed &t) { return t.reads && !t.halfWidth; });
    if (!allRead)
        return std::nullopt;
    // The first three rebuild the key; with more, every other one must lie on its polynomials, which
    // a wrong share practically never does.
    const std::optional<Rebuilt> rebuilt = rebuild({_typed[0].text, _typed[1].text, _typed[2].text});
    if (!rebuilt)
        return std::nullopt;
    std::array<SecretSharingService::Share, 3> base;
    for (std::size_t i = 0; i < 3; ++i)
        base[i] = SecretSharingService::readShare(_typed[i].text);
    for (std::size_t t = 3; t < _typed.size(); ++t) {
        const SecretSharingService::Share share = SecretSharingService::readShare(_typed[t].text);
        if (share.size() != base[0].size())
            return std::nullopt;
        for (std::size_t k = 0; k < share.size(); ++k) {
            if (!SecretSharingService::liesOnPolynomial({&base[0][k], &base[1][k], &base[2][k]}, share[k]))
                return std::nullopt;
        }
    }
    const QByteArray &key = rebuilt->key->value();
    if (!_admits(key)) {
        _typedRefused = _judge.hasFile();
        return std::nullopt;
    }
    Level level =
        _typed.size() > static_cast<std::size_t>(minimumShares) ? Level::Shares : _judge.cheapLevel();
    const std::optional<ContentEvidence> content = _judge.content(key, _stop);
    _checkStop();
    if (content && !content->looksRandom() && level > Level::Content &&
        KeyEvidence::convincing(1, content->log2WrongKeyChance))
        level = Level::Content;
    if (_judge.hasMd5()) {
        _enter(RepairStage::Md5);
        const std::optional<bool> matches = _judge.md5Matches(key, _stop);
        _checkStop();
        if (matches == false) {
            _typedRefused = true;
            return std::nullopt;
        }
        if (matches != true)
            return std::nullopt;
        level = Level::Md5;
    }
    if (level <= Level::Content || !_judge.hasFile()) {
        RepairReport report;
        report.outcome = RepairReport::Outcome::NothingWrong;
        report.nothingWrongBy = level;
        report.nothingWrongContent = content.value_or(ContentEvidence{});
        report.md5Given = _judge.hasMd5();
        return report;
    }
    // Only the padding speaks for it: a key that the file's content confirms may still be one slip away.
    _typedLevel = level;
    _typedContent = content;
    return std::nullopt;
}

void Search::_addRepair(const QByteArray &key, FoundRepair repair, Level level)
{
    auto same =
        std::find_if(_keys.begin(), _keys.end(), [&](const auto &k) { return k->key->value() == key; });
    if (same == _keys.end()) {
        auto found = std::make_unique<FoundKey>();
        found->key = std::make_unique<SecureBytes>(key);
        found->fingerprint = keyFingerprint(key);
        found->level = level;
        _keys.push_back(std::move(found));
        same = _keys.end() - 1;
    }
    FoundKey &found = **same;
    found.level = std::min(found.level, level);
    found.twoSlips = found.twoSlips && _twoSlips;
    const bool known = std::any_of(found.repairs.begin(), found.repairs.end(), [&](const FoundRepair &r) {
        return r.repair.field == repair.repair.field && r.repair.repairedText == repair.repair.repairedText;
    });
    if (!known)
        found.repairs.push_back(std::move(repair));
}

bool Search::_searchAgainstKeys()
{
    std::vector<const Typed *> readable;
    for (const Typed &t : _typed) {
        const bool repeated =
            std::any_of(readable.begin(), readable.end(), [&](const Typed *r) { return r->base == t.base; });
        if (t.reads && !repeated)
            readable.push_back(&t);
    }
    struct Hypothesis
    {
        std::array<const Typed *, 3> base;
        std::unique_ptr<SecureBytes> key;
        std::vector<const Typed *> fitting;
    };
    std::vector<Hypothesis> hypotheses;
    forEachTriple(readable.size(), [&](const std::array<std::size_t, 3> &at) {
        _checkStop();
        const std::array<const Typed *, 3> base{readable[at[0]], readable[at[1]], readable[at[2]]};
        std::optional<Rebuilt> rebuilt = rebuild({base[0]->base, base[1]->base, base[2]->base});
        if (!rebuilt)
            return;
        std::unique_ptr<SecureBytes> held = std::move(rebuilt->key);
        if (std::any_of(hypotheses.begin(), hypotheses.end(),
                        [&](const Hypothesis &h) { return h.key->value() == held->value(); }) ||
            !_admits(held->value()))
            return;
        Hypothesis hypothesis{base, std::move(held), {}};
        for (const Typed *t : readable) {
            const bool inBase = std::find(base.begin(), base.end(), t) != base.end();
            if (inBase || !fixAgainst(base, *t, true, _field))
                hypothesis.fitting.push_back(t);
        }
        hypotheses.push_back(std::move(hypothesis));
    });
    if (hypotheses.empty())
        return false;
    std::stable_sort(hypotheses.begin(), hypotheses.end(), [](const Hypothesis &a, const Hypothesis &b) {
        return a.fitting.size() > b.fitting.size();
    });

    // A key more shares lie on than it needs is settled: every other share is told its one right
    // value. Otherwise a key is believed only where its other shares are each one slip from it.
    const bool settled =
        hypotheses[0].fitting.size() > static_cast<std::size_t>(minimumShares) &&
        (hypotheses.size() == 1 || hypotheses[1].fitting.size() < hypotheses[0].fitting.size());
    bool found = false;
    for (const Hypothesis &h : hypotheses) {
        if (settled && &h != &hypotheses[0])
            break;
        for (const Typed &t : _typed) {
            _checkStop();
            if (std::find(h.fitting.begin(), h.fitting.end(), &t) != h.fitting.end())
                continue;
            const std::optional<Fix> fix = fixAgainst(h.base, t, settled, _field);
            if (!fix)
                continue;
            ShareRepair repair;
            repair.field = t.field;
            repair.number = readTyped(0, fix->text).number;
            repair.changes = fix->changes;
            repair.repairedText = fix->text;
            // Two base shares that are not the repaired one: a mistyped copy of a base share
            // mends to that share itself, and the same share twice restores nothing.
            const SecretSharingService::Share mended = SecretSharingService::readShare(fix->text);
            repair.fields = {t.field};
            repair.shares = {fix->text};
            for (const Typed *member : h.base) {
                const SecretSharingService::Share own = SecretSharingService::readShare(member->base);
                if (repair.fields.size() < minimumShares &&
                    !SecretSharingService::equalModuloP(own[0].x, mended[0].x)) {
                    repair.fields.append(member->field);
                    repair.shares.append(member->base);
                }
            }
            if (repair.fields.size() < minimumShares)
                continue;
            const std::optional<Rebuilt> check = rebuild(repair.shares);
            if (!check || check->key->value() != h.key->value())
                continue;
            // The shares' texts go in field order, as the main window's fields take them.
            QList<std::pair<int, QString>> ordered;
            for (qsizetype i = 0; i < repair.fields.size(); ++i)
                ordered.append({repair.fields[i], repair.shares[i]});
            std::sort(ordered.begin(), ordered.end());
            repair.fields.clear();
            repair.shares.clear();
            for (const auto &[field, text] : ordered) {
                repair.fields.append(field);
                repair.shares.append(text);
            }
            // The repaired share lies on the key: a wrong key would need a slip of the hand to
            // land on its one value at that index.
            _addRepair(h.key->value(), FoundRepair{std::move(repair), check->canonical}, Level::Shares);
            found = true;
        }
    }
    return found;
}

void Search::_propose(const std::array<const Typed *, 3> &triple, const std::array<QString, 3> &texts,
                      const std::vector<std::pair<int, Change>> &changes)
{
    const std::optional<Rebuilt> rebuilt = rebuild({texts[0], texts[1], texts[2]});
    // The candidate was counted when its chunks' bytes went through the same tests.
    if (!rebuilt || !_judge.admits(rebuilt->key->value()))
        return;
    // Slips in two shares are not one repair; full-width and look-alike characters may be in any
    // number of them, since each row of the tool already says what to retype.
    std::set<int> slipped;
    for (const auto &[member, change] : changes)
        slipped.insert(member);
    if (slipped.size() > 1)
        return;
    std::vector<int> mapped;
    for (std::size_t i = 0; i < triple.size(); ++i) {
        if (triple[i]->halfWidth)
            mapped.push_back(static_cast<int>(i));
    }
    if (slipped.empty() && mapped.empty())
        return;
    const int member = slipped.empty() ? mapped.front() : *slipped.begin();
    const Typed &own = *triple[static_cast<std::size_t>(member)];
    ShareRepair repair;
    repair.field = own.field;
    repair.number = readTyped(0, texts[static_cast<std::size_t>(member)]).number;
    if (own.halfWidth)
        repair.changes.push_back(Change{Kind::HalfWidth, 0, 0, {}, {}, {}, {}});
    for (const auto &[m, change] : changes)
        repair.changes.push_back(change);
    for (int other : mapped) {
        if (other != member)
            repair.mappedFields.append(triple[static_cast<std::size_t>(other)]->field);
    }
    repair.repairedText = texts[static_cast<std::size_t>(member)];
    for (std::size_t i = 0; i < triple.size(); ++i) {
        repair.fields.append(triple[i]->field);
        repair.shares.append(texts[i]);
    }
    _addRepair(rebuilt->key->value(), FoundRepair{std::move(repair), rebuilt->canonical},
               _judge.cheapLevel());
}

// What one part of three shares gives as typed: its points, the Lagrange coefficients of its
// indices, the chunk, and the candidates a slip gives it. Chunk bytes are wiped when it goes.
struct TriplePart
{
    std::array<std::optional<BigNum>, 3> xs;
    std::array<std::optional<BigNum>, 3> ys;
    std::optional<std::vector<BigNum>> coefficients;
    std::optional<BigNum> unchanged; // the chunk as typed
    QByteArray unchangedBytes;
    bool broken = true; // no chunk of a key as typed
    std::vector<PartCandidate> candidates;

    TriplePart() = default;
    TriplePart(TriplePart &&) = default;
    ~TriplePart()
    {
        wipe(unchangedBytes);
        for (PartCandidate &c : candidates)
            wipe(c.chunk);
    }
};

// The three shares' texts with the chosen candidates' digits put in.
std::array<QString, 3> textsWith(const std::array<const Typed *, 3> &triple,
                                 const std::vector<const PartCandidate *> &chosen)
{
    std::array<QString, 3> texts{triple[0]->base, triple[1]->base, triple[2]->base};
    // Spans move when a slip changes a field's length, so each member's fields are replaced from
    // the last part back.
    std::vector<const PartCandidate *> ordered = chosen;
    std::sort(ordered.begin(), ordered.end(),
              [](const PartCandidate *a, const PartCandidate *b) { return a->change.part > b->change.part; });
    for (const PartCandidate *c : ordered) {
        const PartSpans &spans =
            triple[static_cast<std::size_t>(c->member)]->spans[static_cast<std::size_t>(c->change.part - 1)];
        const Span &span = c->inIndex ? *spans.index : *spans.value;
        QString &text = texts[static_cast<std::size_t>(c->member)];
        text = replacedSpan(text, span, c->digits);
    }
    return texts;
}

void Search::_readPart(const std::array<const Typed *, 3> &triple, std::size_t k, TriplePart &part)
{
    for (std::size_t j = 0; j < 3; ++j) {
        part.xs[j] = numberIn(triple[j]->base, triple[j]->spans[k].index);
        part.ys[j] = numberIn(triple[j]->base, triple[j]->spans[k].value);
    }
    if (part.xs[0] && part.xs[1] && part.xs[2])
        part.coefficients = _field.coefficientsAtZero({&*part.xs[0], &*part.xs[1], &*part.xs[2]});
    if (part.coefficients && part.ys[0] && part.ys[1] && part.ys[2]) {
        BigNum sum;
        for (std::size_t j = 0; j < 3; ++j)
            sum = _field.add(sum, _field.mul(*part.ys[j], (*part.coefficients)[j]));
        part.unchangedBytes = sum.toBytes();
        part.unchanged = std::move(sum);
    }
    part.broken = !part.unchanged || !chunkFilter().passes(part.unchanged->get());
}

BigNum Search::_othersOf(const TriplePart &part, std::size_t j)
{
    BigNum others;
    for (std::size_t i = 0; i < 3; ++i) {
        if (i != j)
            others = _field.add(others, _field.mul(*part.ys[i], (*part.coefficients)[i]));
    }
    return others;
}

void Search::_valueCandidates(const Typed &member, std::size_t k, std::size_t j, TriplePart &part)
{
    const std::optional<Span> &span = member.spans[k].value;
    if (!part.coefficients || !span || !part.ys[(j + 1) % 3] || !part.ys[(j + 2) % 3])
        return;
    // The chunk moves by the change of the value times its coefficient.
    const BigNum others = _othersOf(part, j);
    const BigNum &coefficient = (*part.coefficients)[j];
    const QStringView digits = QStringView(member.base).sliced(span->start, span->length);
    const auto keep = [&](const Slip &slip, const BigNum &chunk) {
        if (chunkFilter().passes(chunk.get()))
            part.candidates.push_back(
                PartCandidate{static_cast<int>(j), changeOf(slip, digits, static_cast<int>(k) + 1, false),
                              ShareSlips::applied(digits, slip), false, chunk.toBytes()});
    };
    if (allDigits(digits, false)) {
        if (_count(static_cast<long long>(digits.size()) * 33 + 16))
            ShareSlips::forEachShiftedChunk(_field, digits, others, coefficient, keep);
        return;
    }
    // A value that does not read: a slip must make it read.
    ShareSlips::forEachSlip(digits, false, [&](const Slip &slip) {
        if (!_count())
            return;
        const QString next = ShareSlips::applied(digits, slip);
        if (allDigits(next, false))
            keep(slip, _field.add(others, _field.mul(BigNum::fromDigits(next, 16), coefficient)));
    });
}

void Search::_proposeWith(const std::array<const Typed *, 3> &triple, const std::vector<TriplePart> &parts,
                          const std::vector<const PartCandidate *> &chosen)
{
    // Most candidates fall at the key's decoding or the file's padding, which the chunks' bytes
    // tell at once; only the rest are restored as the main window would.
    SecureBytes secret{QByteArray()};
    secret.mutableValue().reserve(static_cast<qsizetype>(parts.size()) * 32);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const auto own = std::find_if(chosen.begin(), chosen.end(), [&](const PartCandidate *c) {
            return static_cast<std::size_t>(c->change.part - 1) == k;
        });
        secret.mutableValue().append(own != chosen.end() ? (*own)->chunk : parts[k].unchangedBytes);
    }
    if (!_quickAdmits(secret.value()))
        return;
    std::vector<std::pair<int, Change>> changes;
    for (const PartCandidate *c : chosen)
        changes.emplace_back(c->member, c->change);
    _propose(triple, textsWith(triple, chosen), changes);
}

void Search::_proposeOneSlip(const std::array<const Typed *, 3> &triple, const std::vector<TriplePart> &parts)
{
    std::vector<std::size_t> broken;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (parts[k].broken)
            broken.push_back(k);
    }
    if (broken.empty()) {
        for (const TriplePart &part : parts) {
            for (const PartCandidate &c : part.candidates) {
                _checkStop();
                _proposeWith(triple, parts, {&c});
            }
        }
        return;
    }
    // Each part that gives no chunk of a key needs its own slip; the parts are searched apart and
    // their candidates combined.
    std::size_t combinations = 1;
    for (std::size_t k : broken) {
        if (parts[k].candidates.empty())
            return;
        combinations = std::min(combinations * parts[k].candidates.size(), combinationBound + 1);
    }
    if (combinations > combinationBound)
        _bounded = true;
    std::vector<std::size_t> at(broken.size());
    for (std::size_t tried = 0; tried < std::min(combinations, combinationBound); ++tried) {
        _checkStop();
        std::vector<const PartCandidate *> chosen;
        for (std::size_t i = 0; i < broken.size(); ++i)
            chosen.push_back(&parts[broken[i]].candidates[at[i]]);
        _proposeWith(triple, parts, chosen);
        std::size_t i = 0;
        while (i < broken.size() && ++at[i] == parts[broken[i]].candidates.size())
            at[i++] = 0;
        if (i == broken.size())
            return;
    }
}

void Search::_proposeTwoSlips(const std::array<const Typed *, 3> &triple,
                              const std::vector<TriplePart> &parts)
{
    // Two slips in the value of one part; the other parts must give chunks of a key.
    const auto brokenCount =
        std::count_if(parts.begin(), parts.end(), [](const TriplePart &p) { return p.broken; });
    if (brokenCount > 1)
        return;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const TriplePart &part = parts[k];
        if ((brokenCount == 1 && !part.broken) || !part.coefficients)
            continue;
        // The secret's bytes before and after this part's chunk, from the parts as typed.
        SecureBytes before{QByteArray()};
        SecureBytes after{QByteArray()};
        bool whole = true;
        for (std::size_t other = 0; other < parts.size(); ++other) {
            if (other == k)
                continue;
            whole = whole && parts[other].unchanged.has_value();
            (other < k ? before : after).mutableValue().append(parts[other].unchangedBytes);
        }
        for (std::size_t j = 0; j < 3 && whole; ++j) {
            const std::optional<Span> &span = triple[j]->spans[k].value;
            if (!span || !part.ys[(j + 1) % 3] || !part.ys[(j + 2) % 3])
                continue;
            const BigNum others = _othersOf(part, j);
            const QStringView digits = QStringView(triple[j]->base).sliced(span->start, span->length);
            const int partNumber = static_cast<int>(k) + 1;
            ShareSlips::forEachSlip(digits, false, [&](const Slip &first) {
                _checkStop();
                if (_bounded)
                    return;
                const QString once = ShareSlips::applied(digits, first);
                if (!allDigits(once, false) || !_count(static_cast<long long>(once.size()) * 33 + 16))
                    return;
                const Change firstChange = changeOf(first, digits, partNumber, false);
                ShareSlips::forEachShiftedChunk(
                    _field, once, others, (*part.coefficients)[j],
                    [&](const Slip &second, const BigNum &chunk) {
                        if (!chunkFilter().passes(chunk.get()) ||
                            !_quickAdmits(
                                SecureBytes(before.value() + chunk.toBytes() + after.value()).value()))
                            return;
                        const PartCandidate c{
                            static_cast<int>(j), firstChange, ShareSlips::applied(once, second), false, {}};
                        _propose(triple, textsWith(triple, {&c}),
                                 {{static_cast<int>(j), firstChange},
                                  {static_cast<int>(j), changeOf(second, once, partNumber, false)}});
                    });
            });
        }
    }
}

void Search::_searchTriple(const std::array<const Typed *, 3> &triple, bool twoSlips)
{
    const std::size_t partCount = triple[0]->spans.size();
    if (std::any_of(triple.begin(), triple.end(),
                    [&](const Typed *t) { return t->spans.size() != partCount; }))
        return;
    // Full-width and look-alike characters read as meant may be all there is to mend.
    if (!twoSlips && std::any_of(triple.begin(), triple.end(), [](const Typed *t) { return t->halfWidth; }))
        _propose(triple, {triple[0]->base, triple[1]->base, triple[2]->base}, {});

    std::vector<TriplePart> parts(partCount);
    for (std::size_t k = 0; k < partCount; ++k) {
        _checkStop();
        _readPart(triple, k, parts[k]);
        if (twoSlips)
            continue;
        for (std::size_t j = 0; j < 3; ++j) {
            _valueCandidates(*triple[j], k, j, parts[k]);
            _checkStop();
            // An index slip changes the coefficients, so the chunk is worked out again for each.
            const std::optional<Span> &span = triple[j]->spans[k].index;
            const TriplePart &part = parts[k];
            if (span && part.ys[0] && part.ys[1] && part.ys[2] && part.xs[(j + 1) % 3] &&
                part.xs[(j + 2) % 3] && !indexStatedTwice(*triple[j], k))
                _indexCandidates(*triple[j], k, j, part.xs, part.ys, parts[k].candidates);
        }
    }
    if (twoSlips)
        _proposeTwoSlips(triple, parts);
    else
        _proposeOneSlip(triple, parts);
}

void Search::_indexCandidates(const Typed &member, std::size_t k, std::size_t j,
                              const std::array<std::optional<BigNum>, 3> &xs,
                              const std::array<std::optional<BigNum>, 3> &ys,
                              std::vector<PartCandidate> &into)
{
    // With t for the slipped share's index and a, b for the others', u = t - xa and d = xa - xb:
    //   chunk = (C - t ((A + B) u + A d)) / (u (u + d)),
    // with C = yj xa xb, A = ya xb / (xa - xb) and B = yb xa / (xb - xa). One inverse a candidate,
    // and the field's batched inverse gives them all for one inversion.
    const BigNum xa = _field.reduce(*xs[(j + 1) % 3]);
    const BigNum xb = _field.reduce(*xs[(j + 2) % 3]);
    const BigNum d = _field.sub(xa, xb);
    if (d.isZero())
        return; // the other two have the same index: no key from these three
    std::vector<BigNum> between;
    between.push_back(_field.sub(BigNum(), d)); // xb - xa
    between.push_back(_field.reduce(d));
    const std::optional<std::vector<BigNum>> apart = _field.inverses(between);
    if (!apart)
        return;
    const BigNum a = _field.mul(_field.mul(*ys[(j + 1) % 3], xb), (*apart)[1]);
    const BigNum b = _field.mul(_field.mul(*ys[(j + 2) % 3], xa), (*apart)[0]);
    const BigNum c = _field.mul(_field.mul(*ys[j], xa), xb);
    const BigNum sum = _field.add(a, b);
    const BigNum ad = _field.mul(a, d);
    const BigNum typedIndex = xs[j] ? _field.reduce(*xs[j]) : BigNum();
    const bool haveTyped = xs[j].has_value();

    const Span &span = *member.spans[k].index;
    const QStringView digits = QStringView(member.base).sliced(span.start, span.length);
    struct IndexSlip
    {
        Slip slip;
        BigNum t;
        BigNum u;
    };
    std::vector<IndexSlip> slips;
    std::vector<BigNum> denominators;
    const auto keep = [&](const Slip &slip, const BigNum &t) {
        if (haveTyped && BN_cmp(t.get(), typedIndex.get()) == 0)
            return; // the same number written otherwise
        BigNum u = _field.sub(t, xa);
        BigNum w = _field.mul(u, _field.add(u, d));
        if (w.isZero())
            return; // the index of another share: no key
        denominators.push_back(std::move(w));
        slips.push_back(IndexSlip{slip, _field.reduce(t), std::move(u)});
    };
    if (!span.decimal && allDigits(digits, false)) {
        // A long hexadecimal index moves by the digit times its place, like a value: the same
        // progression gives every candidate for an addition.
        if (!_count(static_cast<long long>(digits.size()) * 33 * interpolationCost))
            return;
        BigNum zero;
        BigNum one;
        checkBn(BN_one(one.get()));
        ShareSlips::forEachShiftedChunk(_field, digits, zero, one, keep);
    } else {
        ShareSlips::forEachSlip(digits, span.decimal, [&](const Slip &slip) {
            if (!_count(interpolationCost))
                return;
            const QString next = ShareSlips::applied(digits, slip);
            if (allDigits(next, span.decimal))
                keep(slip, _field.reduce(BigNum::fromDigits(next, span.decimal ? 10 : 16)));
        });
    }
    if (slips.empty())
        return;
    const std::optional<std::vector<BigNum>> inverse = _field.inverses(denominators);
    if (!inverse)
        return;
    for (std::size_t i = 0; i < slips.size(); ++i) {
        const BigNum numerator =
            _field.sub(c, _field.mul(slips[i].t, _field.add(_field.mul(sum, slips[i].u), ad)));
        const BigNum chunk = _field.mul(numerator, (*inverse)[i]);
        if (chunkFilter().passes(chunk.get()))
            into.push_back(PartCandidate{static_cast<int>(j),
                                         changeOf(slips[i].slip, digits, static_cast<int>(k) + 1, true),
                                         ShareSlips::applied(digits, slips[i].slip), true, chunk.toBytes()});
    }
}

void Search::_weigh()
{
    if (!_judge.hasFile())
        return;
    _enter(RepairStage::Content);
    for (const auto &found : _keys) {
        _checkStop();
        if (found->content || found->refuted)
            continue;
        found->content = _judge.content(found->key->value(), _stop);
        ++_contentTested;
    }
    _checkStop();
    if (!_judge.hasMd5())
        return;
    _enter(RepairStage::Md5);
    // What the content speaks for first: most likely the right key, and no other key decrypts the
    // file to the same MD5 value.
    std::vector<FoundKey *> order;
    for (const auto &found : _keys) {
        if (!found->md5Checked && !found->refuted)
            order.push_back(found.get());
    }
    std::stable_sort(order.begin(), order.end(), [](const FoundKey *a, const FoundKey *b) {
        const auto random = [](const FoundKey *k) { return !k->content || k->content->looksRandom(); };
        return std::make_tuple(static_cast<int>(a->level), random(a)) <
               std::make_tuple(static_cast<int>(b->level), random(b));
    });
    for (FoundKey *found : order) {
        if (std::any_of(_keys.begin(), _keys.end(), [](const auto &k) { return k->level == Level::Md5; }))
            break;
        if (_md5Decryptions >= md5Bound) {
            _md5Bounded = true;
            break;
        }
        ++_md5Decryptions;
        const std::optional<bool> matches = _judge.md5Matches(found->key->value(), _stop);
        _checkStop();
        found->md5Checked = true;
        if (matches == true)
            found->level = Level::Md5;
        else if (matches == false)
            found->refuted = true;
    }
}

Level Search::_levelOf(const FoundKey &found) const
{
    // What the content says is weighed against every key it was asked about: a test that one wrong
    // key in 2^32 passes still lets one through among a few billion.
    if (found.level > Level::Content && found.content && !found.content->looksRandom() &&
        KeyEvidence::convincing(_contentTested, found.content->log2WrongKeyChance))
        return Level::Content;
    return found.level;
}

bool Search::_anyConfirmed() const
{
    return std::any_of(_keys.begin(), _keys.end(),
                       [&](const auto &k) { return !k->refuted && _levelOf(*k) <= Level::Content; });
}

// A value written from its bytes has an even number of digits, leading zero and all; that tells
// "7562…" mended to "0562…" from "562…", which give the same key.
qsizetype oddValues(const ShareRepair &repair)
{
    const std::vector<PartSpans> spans = spansOf(repair.repairedText);
    return std::count_if(spans.begin(), spans.end(),
                         [](const PartSpans &p) { return p.value && p.value->length % 2 != 0; });
}

bool halfWidthOnly(const ShareRepair &repair)
{
    return std::all_of(repair.changes.begin(), repair.changes.end(),
                       [](const Change &c) { return c.kind == Kind::HalfWidth; });
}

// A key the report shows, with the evidence that stands for it in the end.
struct Shown
{
    FoundKey *key;
    Level level;
};

std::vector<Shown> Search::_shownKeys(RepairReport &report) const
{
    std::vector<Shown> shown;
    for (const auto &found : _keys) {
        if (found->refuted)
            continue;
        const Level level = _levelOf(*found);
        // With an MD5 value to tell, a key it did not confirm is no proposal; nor is one that only
        // the padding supports among the millions of candidates of two slips.
        if ((report.md5Given && level != Level::Md5) || (found->twoSlips && level > Level::Content))
            continue;
        shown.push_back({found.get(), level});
    }
    report.md5NoneMatched = report.md5Given && shown.empty();
    const bool confirmed =
        std::any_of(shown.begin(), shown.end(), [](const Shown &s) { return s.level <= Level::Content; });
    report.otherDepositLikely = _typedRefused && !confirmed;
    if (confirmed || report.otherDepositLikely) {
        // Beside a key that the file or the shares confirm, what only the padding supports is what
        // chance lets through. So it is where shares that read and rebuild a key of the right
        // form were refused by the file: they are likely right, and the file or the deposit another.
        shown.erase(std::remove_if(shown.begin(), shown.end(),
                                   [](const Shown &s) { return s.level > Level::Content; }),
                    shown.end());
    }
    // Full-width or look-alike characters read as meant are no slip at all: beside them, what is
    // one slip further and no better supported is what chance lets through.
    std::optional<Level> mappedOnly;
    for (const Shown &s : shown) {
        const bool mapped = std::any_of(s.key->repairs.begin(), s.key->repairs.end(),
                                        [](const FoundRepair &r) { return halfWidthOnly(r.repair); });
        if (mapped && (!mappedOnly || s.level < *mappedOnly))
            mappedOnly = s.level;
    }
    if (mappedOnly) {
        shown.erase(std::remove_if(shown.begin(), shown.end(),
                                   [&](const Shown &s) {
                                       return s.level >= *mappedOnly &&
                                              std::none_of(s.key->repairs.begin(), s.key->repairs.end(),
                                                           [](const FoundRepair &r) {
                                                               return halfWidthOnly(r.repair);
                                                           });
                                   }),
                    shown.end());
    }

    return shown;
}

// Within one key: one repair a share, the simplest; the canonical Base64 first, since that is what
// the service wrote, then the fewest changes.
void simplestRepairsFirst(FoundKey &found)
{
    const auto simpler = [](const FoundRepair &a, const FoundRepair &b) {
        return std::make_tuple(!a.canonical, a.repair.changes.size(), oddValues(a.repair),
                               a.repair.repairedText.size()) <
               std::make_tuple(!b.canonical, b.repair.changes.size(), oddValues(b.repair),
                               b.repair.repairedText.size());
    };
    std::stable_sort(found.repairs.begin(), found.repairs.end(), simpler);
    std::vector<FoundRepair> kept;
    for (FoundRepair &r : found.repairs) {
        if (std::none_of(kept.begin(), kept.end(),
                         [&](const FoundRepair &k) { return k.repair.field == r.repair.field; }))
            kept.push_back(std::move(r));
    }
    found.repairs = std::move(kept);
}

RepairReport Search::_report(RepairReport::Outcome outcome)
{
    RepairReport report;
    report.outcome = outcome;
    report.twoSlipsSearched = _twoSlips;
    report.bounded = _bounded || _md5Bounded;
    report.md5Given = _judge.hasMd5();
    if (outcome == RepairReport::Outcome::Stopped)
        return report;
    report.keysTested = _keysTested;
    report.wrongKeysByChance =
        static_cast<double>(_keysTested) * (_judge.hasFile() ? KeyEvidence::paddingChance : 1.0);
    std::vector<Shown> shown = _shownKeys(report);
    const auto best = std::min_element(shown.begin(), shown.end(),
                                       [](const Shown &a, const Shown &b) { return a.level < b.level; });
    if (_typedLevel && (best == shown.end() || best->level >= *_typedLevel)) {
        // The shares as typed are as well supported as anything one slip away from them.
        report.outcome = RepairReport::Outcome::NothingWrong;
        report.nothingWrongBy = *_typedLevel;
        report.nothingWrongContent = _typedContent.value_or(ContentEvidence{});
        return report;
    }
    for (Shown &s : shown)
        simplestRepairsFirst(*s.key);
    // Characters that only looked wrong come first among equals, then the fewest changes.
    const auto rank = [&](const Shown &s) {
        const ShareRepair &first = s.key->repairs.front().repair;
        return std::make_tuple(static_cast<int>(s.level), halfWidthOnly(first) ? 0 : 1, first.changes.size());
    };
    std::stable_sort(shown.begin(), shown.end(),
                     [&](const Shown &a, const Shown &b) { return rank(a) < rank(b); });
    for (const Shown &s : shown) {
        KeyProposal proposal;
        for (const FoundRepair &r : s.key->repairs)
            proposal.repairs.push_back(r.repair);
        proposal.confirmedBy = s.level;
        proposal.content = s.key->content.value_or(ContentEvidence{});
        proposal.fingerprint = s.key->fingerprint;
        report.proposals.push_back(std::move(proposal));
    }
    if (report.proposals.size() >= 2 && shown[0].level > Level::Content)
        report.tied = static_cast<int>(std::count_if(
            shown.begin(), shown.end(), [&](const Shown &s) { return s.level == shown[0].level; }));
    if (report.tied < 2)
        report.tied = 0;
    report.outcome =
        report.proposals.empty() ? RepairReport::Outcome::NothingFound : RepairReport::Outcome::Found;
    return report;
}

RepairReport Search::run()
{
    try {
        if (_typed.size() < static_cast<std::size_t>(minimumShares))
            return _report(RepairReport::Outcome::NothingFound);
        _enter(RepairStage::OneSlip);
        if (std::optional<RepairReport> nothingWrong = _checkTyped())
            return *nothingWrong;
        const auto triples = [&](bool twoSlips) {
            forEachTriple(_typed.size(), [&](const std::array<std::size_t, 3> &at) {
                _searchTriple({&_typed[at[0]], &_typed[at[1]], &_typed[at[2]]}, twoSlips);
            });
        };
        _enter(RepairStage::OneSlip);
        if (!_searchAgainstKeys())
            triples(false);
        _weigh();
        // Two slips only where one found no key that the file confirms, and where the file can
        // confirm one: without it, thousands of keys of the right form would come out. Shares that
        // already pass the padding are likelier right than two slips away from right. Without the
        // MD5 value, keys one slip away that pass the padding are what the user gets: two slips
        // would only add keys that nothing but the content can tell apart.
        const bool oneSlipKeys =
            std::any_of(_keys.begin(), _keys.end(), [](const auto &k) { return !k->refuted; });
        if (!_anyConfirmed() && _judge.hasFile() && !_bounded && !_typedLevel &&
            (_judge.hasMd5() || !oneSlipKeys)) {
            _twoSlips = true;
            _enter(RepairStage::TwoSlips);
            _limit = _candidates + twoSlipBound;
            triples(true);
            _weigh();
        }
        return _report(RepairReport::Outcome::Found);
    } catch (const StopRequested &) {
        return _report(RepairReport::Outcome::Stopped);
    }
}

} // namespace

RepairReport repairShares(const QStringList &texts, const RepairEvidence &evidence, std::stop_token stop,
                          const std::function<void(RepairStage)> &stage)
{
    return Search(texts, evidence, std::move(stop), stage).run();
}

bool oneSlipFromFitting(const QStringList &baseTexts, const QString &text)
{
    if (baseTexts.size() != 3)
        return false;
    std::array<Typed, 3> base{readTyped(0, baseTexts[0]), readTyped(1, baseTexts[1]),
                              readTyped(2, baseTexts[2])};
    const Typed typed = readTyped(3, text);
    PrimeField field;
    try {
        const std::optional<Fix> fix = fixAgainst({&base[0], &base[1], &base[2]}, typed, false, field);
        return fix && fix->oneSlip;
    } catch (const std::exception &) {
        return false;
    }
}
