#pragma once

#include "services/layer_guard.h"

#include "common/recovery_rules.h"
#include "services/key_evidence.h"
#include "services/secret_sharing_service.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>
#include <vector>

// What the Key Test Tool finds out about all the shares a user holds: which of them fit together
// into a valid key, and what is wrong with each of the others. The key itself never leaves the
// check; only its length and a short fingerprint do.

struct ShareVerdict
{
    enum class Kind {
        Fits,            // lies on the key's polynomials in every part
        DoesNotFit,      // a well-formed share that gives another value with the fitting ones
        NotValid,        // not in the share format; reason holds the message of the failed check
        TooLong,         // far longer than any real share, so not read at all
        TooManyParts,    // read, but with more parts than a share of a key has; parts holds how many
        SameAs,          // the same share as otherField: equal text, or equal points in every part
        SameIndex,       // another value at an index (modulo p) that otherField already has
        PartCount,       // parts "|"-separated parts, where the fitting shares have otherParts
        CannotBeChecked, // no valid key was found to judge it by
    };

    int field = 0; // position in the list given to the check
    Kind kind = Kind::CannotBeChecked;
    QString reason;
    int otherField = -1;
    int parts = 0;      // PartCount, TooManyParts
    int otherParts = 0; // PartCount
    // The index its owner sees on the paper, for every share that could be read: when all its parts
    // carry the same index, below numberLimit; else none.
    std::optional<int> number;
    static constexpr int numberLimit = 10000;
    // NotValid: what is wrong with the text, as a fault of the grammar (reason stays its message).
    SecretSharingService::ReadFault fault;
    // A share that could be read but does not fit, or cannot be checked: the first part (1-based)
    // clearly shorter than the same part of the other shares, as if cut short when copied; else 0.
    int shortPart = 0;
};

struct ShareCheckReport
{
    enum class Outcome {
        TooFewShares,  // fewer than 3 non-empty texts in the share format
        NoValidKey,    // no combination rebuilds a valid key
        DifferentKeys, // different keys, none of which more shares lie on than on another
        KeyFound,
        Stopped, // the caller asked the check to stop before it was done; nothing else is set
    };

    Outcome outcome = Outcome::TooFewShares;
    std::vector<ShareVerdict> verdicts; // one for each non-empty text, in list order
    // Only with KeyFound:
    int threshold = 0;        // the fewest shares that rebuild the key
    int keyBits = 0;          // 128, 192 or 256
    QString fingerprint;      // first 4 bytes of the key's SHA-256, "XXXX XXXX"
    QList<int> fittingFields; // the fields that fit, in order

    // Every non-empty text fits, or is the same share as one that fits.
    bool allFit() const;
    // No fitting share beyond those the key needs, so nothing has cross-checked them: a slip in one
    // of them can still give a valid, wrong key.
    bool noneLeftOver() const { return outcome == Outcome::KeyFound && fittingFields.size() == threshold; }
    // Three fitting shares rebuild the key on their own, so they can go into the main window.
    bool canUseThree() const
    {
        return outcome == Outcome::KeyFound && threshold <= minimumShares &&
               fittingFields.size() >= minimumShares;
    }
};

// Pure and blocking: ten shares of the longest accepted length take well under a second, so it
// may run on any thread; between two combinations it looks at `stop` and gives up with Stopped.
// Empty texts are skipped.
// A key whose fingerprint is among the evidence's failed keys, or that the file's padding refuses,
// is no key here: it already failed, or would. Two keys that as many shares confirm are told apart
// by the shares left out of each: the right key's are one slip from lying on it.
ShareCheckReport checkShares(const QStringList &texts, const RepairEvidence &evidence = {},
                             std::stop_token stop = {});

// What reading one text alone tells, as checkShares reads each text before it tries any
// combination: NotValid with its fault, TooLong, TooManyParts, or CannotBeChecked with its number
// for a text that reads as a share. For a window that says why a text is no share without
// checking the shares against one another; `field` stays 0.
ShareVerdict readAlone(const QString &text);
