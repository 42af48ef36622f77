#include "services/share_check.h"

#include "common/recovery_rules.h"
#include "common/secure_memory.h"
#include "services/key_decoding.h"
#include "services/secret_sharing_service.h"
#include "services/share_repair.h"

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using Share = SecretSharingService::Share;
using Point = SecretSharingService::Point;

struct Candidate
{
    int field;
    Share share;
    std::size_t verdict; // its entry in the report
};

struct FoundKey
{
    std::unique_ptr<SecureBytes> key;
    std::vector<const Candidate *> shares; // the first combination found that rebuilds it
    // The shares beyond those of `shares` that lie on its polynomials. Any m shares lie on some
    // polynomials of degree m - 1, so only a share beyond them is evidence for the key.
    int confirmations;
};

// The key the shares rebuild under the rules of restoring it, or nothing. As there, any failure
// on the way means only that these shares give no key.
std::optional<QByteArray> keyFrom(const std::vector<const Candidate *> &combination)
{
    std::vector<const Share *> shares;
    shares.reserve(combination.size());
    for (const Candidate *candidate : combination)
        shares.push_back(&candidate->share);
    try {
        const SecureText secret(SecretSharingService::secretFromShares(shares, longestKeySecretBytes));
        return keyFromSecret(secret.value());
    } catch (...) {
        return std::nullopt;
    }
}

bool samePoints(const Share &a, const Share &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (!SecretSharingService::equalModuloP(a[k].x, b[k].x) ||
            !SecretSharingService::equalModuloP(a[k].y, b[k].y))
            return false;
    }
    return true;
}

// The first earlier share with the same index as this one in some part.
const Candidate *earlierWithSameIndex(const std::vector<Candidate> &candidates, const Candidate &share)
{
    for (const Candidate &earlier : candidates) {
        if (earlier.field >= share.field)
            break;
        const std::size_t parts = std::min(earlier.share.size(), share.share.size());
        for (std::size_t k = 0; k < parts; ++k) {
            if (SecretSharingService::equalModuloP(earlier.share[k].x, share.share[k].x))
                return &earlier;
        }
    }
    return nullptr;
}

bool fitsKey(const std::vector<const Candidate *> &base, const Share &share)
{
    std::vector<const Point *> points;
    for (std::size_t k = 0; k < share.size(); ++k) {
        points.clear();
        for (const Candidate *member : base)
            points.push_back(&member->share[k]);
        if (!SecretSharingService::liesOnPolynomial(points, share[k]))
            return false;
    }
    return true;
}

// The shares that lie on the key's polynomials, as positions in `candidates`.
std::vector<bool> supportOf(const std::vector<const Candidate *> &rebuilding,
                            const std::vector<Candidate> &candidates)
{
    const std::size_t partCount = rebuilding.front()->share.size();
    std::vector<bool> support(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i)
        support[i] = candidates[i].share.size() == partCount && fitsKey(rebuilding, candidates[i].share);
    return support;
}

// Calls `visit` with every combination of `size` members of `group`, in lexicographic order.
template <typename Visit>
void forEachCombination(const std::vector<const Candidate *> &group, int size, Visit visit)
{
    const int n = static_cast<int>(group.size());
    if (n < size)
        return;
    std::vector<int> chosen(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        chosen[static_cast<std::size_t>(i)] = i;
    std::vector<const Candidate *> combination(static_cast<std::size_t>(size));
    while (true) {
        for (int i = 0; i < size; ++i)
            combination[static_cast<std::size_t>(i)] = group[static_cast<std::size_t>(chosen[i])];
        visit(combination);
        int i = size - 1;
        while (i >= 0 && chosen[static_cast<std::size_t>(i)] == n - size + i)
            --i;
        if (i < 0)
            return;
        ++chosen[static_cast<std::size_t>(i)];
        for (int j = i + 1; j < size; ++j)
            chosen[static_cast<std::size_t>(j)] = chosen[static_cast<std::size_t>(j - 1)] + 1;
    }
}

struct StopRequested
{
};

// Every combination of every size among the shares with the same part count. Random wrong shares
// almost never give a valid key, as restoring the key relies on too; but a slip in one digit moves
// the secret by a multiple of that digit's place value, which often leaves it valid Base64 of the
// same length. Such a key lies only on the shares it was made from, while the true one lies on
// every right share: so the key that most further shares confirm wins, whatever size of
// combination first rebuilt it - a second secret with a lower threshold must not win by turning up
// first. Keys come out most confirmed first; equal ones in the order found, smaller sizes first.
std::vector<FoundKey> findKeys(const std::vector<Candidate> &candidates, const RepairEvidence &evidence,
                               const std::stop_token &stop)
{
    std::vector<FoundKey> found;
    std::vector<std::vector<bool>> supports; // beside `found`
    const auto inCandidates = [&](const Candidate *c) {
        return static_cast<std::size_t>(c - candidates.data());
    };
    // A combination of shares that all lie on a key already found rebuilds that key again, or,
    // being smaller than its threshold, a value of no interest: nothing to learn from it.
    const auto knownToLieOnOneKey = [&](const std::vector<const Candidate *> &combination) {
        return std::any_of(supports.begin(), supports.end(), [&](const std::vector<bool> &support) {
            return std::all_of(combination.begin(), combination.end(),
                               [&](const Candidate *c) { return bool(support[inCandidates(c)]); });
        });
    };

    std::vector<std::vector<const Candidate *>> groups; // shares of one part count, in list order
    for (const Candidate &c : candidates) {
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto &g) { return g.front()->share.size() == c.share.size(); });
        if (group == groups.end())
            groups.push_back({&c});
        else
            group->push_back(&c);
    }

    const int largest = static_cast<int>(candidates.size());
    for (int size = 2; size <= largest; ++size) {
        for (const std::vector<const Candidate *> &group : groups) {
            forEachCombination(group, size, [&](const std::vector<const Candidate *> &combination) {
                if (stop.stop_requested())
                    throw StopRequested();
                if (knownToLieOnOneKey(combination))
                    return;
                std::optional<QByteArray> key = keyFrom(combination);
                if (!key)
                    return;
                auto rebuilt = std::make_unique<SecureBytes>(std::move(*key));
                if (!KeyEvidence(evidence).admits(rebuilt->value()))
                    return;
                const bool known = std::any_of(found.begin(), found.end(), [&](const FoundKey &f) {
                    return f.key->value() == rebuilt->value();
                });
                if (known)
                    return;
                supports.push_back(supportOf(combination, candidates));
                const int support =
                    static_cast<int>(std::count(supports.back().begin(), supports.back().end(), true));
                found.push_back(FoundKey{std::move(rebuilt), combination,
                                         support - static_cast<int>(combination.size())});
            });
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const FoundKey &a, const FoundKey &b) { return a.confirmations > b.confirmations; });
    return found;
}

// The index shown on the paper: the same in every part, and small enough to be one.
std::optional<int> numberOf(const Share &share)
{
    const BIGNUM *first = share.front().x.get();
    if (BN_is_negative(first) || BN_num_bits(first) > 16)
        return std::nullopt;
    for (const Point &point : share) {
        if (BN_cmp(point.x.get(), first) != 0)
            return std::nullopt;
    }
    const auto number = static_cast<int>(BN_get_word(first));
    return number < ShareVerdict::numberLimit ? std::optional<int>(number) : std::nullopt;
}

// How many digits each part's value has as typed, read by the grammar of restoring the key.
std::vector<qsizetype> valueLengths(const QString &text)
{
    std::vector<qsizetype> lengths;
    for (const SecretSharingService::PartText &part : SecretSharingService::readParts(text))
        lengths.push_back(part.value.size());
    return lengths;
}

// A copy cut short loses its last digits, but a value may also have a leading zero or two fewer
// than its neighbours by chance: only a part more than this many digits shorter than the length
// that at least two other shares agree on counts as cut short.
constexpr qsizetype cutShortMargin = 2;

int shortPartOf(std::size_t share, const std::vector<std::vector<qsizetype>> &lengths)
{
    const std::vector<qsizetype> &own = lengths[share];
    for (std::size_t k = 0; k < own.size(); ++k) {
        std::vector<qsizetype> others;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            if (i != share && k < lengths[i].size())
                others.push_back(lengths[i][k]);
        }
        std::sort(others.begin(), others.end());
        // The most common length among the others, the longer one on a tie.
        qsizetype common = 0;
        std::ptrdiff_t most = 0;
        for (auto run = others.begin(); run != others.end();) {
            const auto next = std::upper_bound(run, others.end(), *run);
            if (next - run >= most) {
                most = next - run;
                common = *run;
            }
            run = next;
        }
        if (most >= 2 && own[k] < common - cutShortMargin)
            return static_cast<int>(k) + 1;
    }
    return 0;
}

} // namespace

bool ShareCheckReport::allFit() const
{
    return outcome == Outcome::KeyFound &&
           std::all_of(verdicts.begin(), verdicts.end(), [this](const ShareVerdict &v) {
               return v.kind == ShareVerdict::Kind::Fits ||
                      (v.kind == ShareVerdict::Kind::SameAs && fittingFields.contains(v.otherField));
           });
}

namespace {

// The share a text holds, when it is one to judge against the others; else the text's verdict
// says why not. Texts beyond the length limit are refused unread, as restoring the key refuses
// them; the rest are read exactly as restoring the key reads them.
std::optional<Share> readOne(const QString &text, ShareVerdict &verdict)
{
    if (text.size() > SecretSharingService::maximumKeyShareLength) {
        verdict.kind = ShareVerdict::Kind::TooLong;
        return std::nullopt;
    }
    try {
        Share share = SecretSharingService::readShare(text);
        // Many small parts cost the combinations as much time as long ones.
        if (share.size() > SecretSharingService::maximumKeyShareParts) {
            verdict.kind = ShareVerdict::Kind::TooManyParts;
            verdict.parts = static_cast<int>(share.size());
            return std::nullopt;
        }
        verdict.number = numberOf(share);
        return share;
    } catch (const std::invalid_argument &error) {
        verdict.kind = ShareVerdict::Kind::NotValid;
        verdict.reason = QString::fromUtf8(error.what());
        verdict.fault = SecretSharingService::faultIn(text);
        return std::nullopt;
    }
}

struct ReadShares
{
    std::vector<Candidate> candidates; // the distinct shares, in list order
    int usable = 0;                    // shares read, the same one twice included
};

// Every non-empty text gets its verdict as far as reading tells it; a share already typed in an
// earlier field, however written, is judged once.
ReadShares readShares(const QStringList &texts, ShareCheckReport &report)
{
    ReadShares read;
    for (int field = 0; field < texts.size(); ++field) {
        const QString &text = texts[field];
        if (text.isEmpty())
            continue;
        ShareVerdict verdict;
        verdict.field = field;
        std::optional<Share> share = readOne(text, verdict);
        if (share) {
            ++read.usable;
            const auto same =
                std::find_if(read.candidates.begin(), read.candidates.end(), [&](const Candidate &c) {
                    return texts[c.field] == text || samePoints(c.share, *share);
                });
            if (same != read.candidates.end()) {
                verdict.kind = ShareVerdict::Kind::SameAs;
                verdict.otherField = same->field;
            } else {
                read.candidates.push_back(Candidate{field, std::move(*share), report.verdicts.size()});
            }
        }
        report.verdicts.push_back(verdict);
    }
    return read;
}

// Without a key to judge by, only a repeated index can still be told.
void judgeWithoutKey(const std::vector<Candidate> &candidates, ShareCheckReport &report)
{
    for (const Candidate &c : candidates) {
        if (const Candidate *earlier = earlierWithSameIndex(candidates, c)) {
            ShareVerdict &verdict = report.verdicts[c.verdict];
            verdict.kind = ShareVerdict::Kind::SameIndex;
            verdict.otherField = earlier->field;
        }
    }
}

void judgeByKey(const FoundKey &key, const std::vector<Candidate> &candidates, ShareCheckReport &report)
{
    report.outcome = ShareCheckReport::Outcome::KeyFound;
    report.threshold = static_cast<int>(key.shares.size());
    report.keyBits = static_cast<int>(key.key->value().size()) * 8;
    report.fingerprint = keyFingerprint(key.key->value());
    const std::size_t partCount = key.shares.front()->share.size();
    for (const Candidate &c : candidates) {
        ShareVerdict &verdict = report.verdicts[c.verdict];
        const bool inKey = std::find(key.shares.begin(), key.shares.end(), &c) != key.shares.end();
        if (inKey || (c.share.size() == partCount && fitsKey(key.shares, c.share))) {
            verdict.kind = ShareVerdict::Kind::Fits;
            report.fittingFields.append(c.field);
        } else if (c.share.size() != partCount) {
            verdict.kind = ShareVerdict::Kind::PartCount;
            verdict.parts = static_cast<int>(c.share.size());
            verdict.otherParts = static_cast<int>(partCount);
        } else if (const Candidate *earlier = earlierWithSameIndex(candidates, c)) {
            verdict.kind = ShareVerdict::Kind::SameIndex;
            verdict.otherField = earlier->field;
        } else {
            verdict.kind = ShareVerdict::Kind::DoesNotFit;
        }
    }
}

// Of keys that as many shares confirm, the one whose left-out shares are one slip from lying on
// it; nothing when that does not single one out.
std::optional<std::size_t> tieBreak(const std::vector<FoundKey> &found,
                                    const std::vector<Candidate> &candidates, const QStringList &texts)
{
    std::vector<std::size_t> explained;
    for (std::size_t i = 0; i < found.size() && found[i].confirmations == found[0].confirmations; ++i) {
        const FoundKey &key = found[i];
        if (key.shares.size() != static_cast<std::size_t>(minimumShares))
            continue;
        QStringList base;
        for (const Candidate *c : key.shares)
            base.append(texts[c->field]);
        const std::vector<bool> support = supportOf(key.shares, candidates);
        bool all = true;
        bool any = false;
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            if (support[c])
                continue;
            any = true;
            all = all && oneSlipFromFitting(base, texts[candidates[c].field]);
        }
        if (any && all)
            explained.push_back(i);
    }
    if (explained.size() != 1)
        return std::nullopt;
    return explained.front();
}

ShareCheckReport judgeShares(const QStringList &texts, const RepairEvidence &evidence,
                             const std::stop_token &stop)
{
    ShareCheckReport report;
    const ReadShares read = readShares(texts, report);
    if (read.usable < minimumShares) {
        report.outcome = ShareCheckReport::Outcome::TooFewShares;
        judgeWithoutKey(read.candidates, report);
        return report;
    }

    std::vector<FoundKey> found;
    try {
        found = findKeys(read.candidates, evidence, stop);
    } catch (const StopRequested &) {
        report.outcome = ShareCheckReport::Outcome::Stopped;
        return report;
    }
    // One key, or one that more shares confirm than any other; two keys confirmed alike are shown
    // as such rather than one of them picked.
    if (found.size() > 1 && found[0].confirmations == found[1].confirmations) {
        if (const std::optional<std::size_t> winner = tieBreak(found, read.candidates, texts)) {
            judgeByKey(found[*winner], read.candidates, report);
            return report;
        }
    }
    if (found.empty() || (found.size() > 1 && found[0].confirmations == found[1].confirmations)) {
        report.outcome =
            found.empty() ? ShareCheckReport::Outcome::NoValidKey : ShareCheckReport::Outcome::DifferentKeys;
        judgeWithoutKey(read.candidates, report);
        return report;
    }
    judgeByKey(found.front(), read.candidates, report);
    return report;
}

} // namespace

ShareVerdict readAlone(const QString &text)
{
    ShareVerdict verdict;
    readOne(text, verdict);
    return verdict;
}

ShareCheckReport checkShares(const QStringList &texts, const RepairEvidence &evidence, std::stop_token stop)
{
    ShareCheckReport report = judgeShares(texts, evidence, stop);
    if (report.outcome == ShareCheckReport::Outcome::Stopped)
        return report;
    // The parts of the shares that could be read are compared with one another.
    std::vector<ShareVerdict *> readable;
    std::vector<std::vector<qsizetype>> lengths;
    for (ShareVerdict &verdict : report.verdicts) {
        if (verdict.kind == ShareVerdict::Kind::NotValid || verdict.kind == ShareVerdict::Kind::TooLong ||
            verdict.kind == ShareVerdict::Kind::TooManyParts)
            continue;
        readable.push_back(&verdict);
        lengths.push_back(valueLengths(texts[verdict.field]));
    }
    for (std::size_t i = 0; i < readable.size(); ++i) {
        if (readable[i]->kind == ShareVerdict::Kind::DoesNotFit ||
            readable[i]->kind == ShareVerdict::Kind::CannotBeChecked)
            readable[i]->shortPart = shortPartOf(i, lengths);
    }
    return report;
}
