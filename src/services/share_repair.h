#pragma once

#include "services/layer_guard.h"

#include "services/key_evidence.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

// Looks for the slip of the hand that keeps typed shares from rebuilding the key: one character
// replaced, dropped, added, or two neighbours swapped, and full-width or look-alike characters. It
// proposes repairs and never applies one: the user compares each with the paper. It reads the
// chosen file (never writes anything) and shows no key, only a fingerprint.

struct ShareRepair
{
    // One difference between what was typed and what the paper may show.
    struct Change
    {
        enum class Kind {
            HalfWidth, // full-width characters or look-alike letters, each read as what it stands for
            Replaced,  // one character typed for another
            Extra,     // a character typed that the paper does not show
            Missing,   // a character of the paper that was not typed
            Swapped,   // two neighbours typed the other way round
            Index,     // the number before the "-"; typed and proposed hold the whole number
            Value,     // the value differs in more places than one slip makes; whole values
        };
        Kind kind = Kind::Replaced;
        int part = 0; // 1-based
        // 1-based, among the value's digits from the left after the "-" (with Missing, where the
        // paper's digit stands); 0 with HalfWidth, Index and Value.
        int position = 0;
        QString typed;    // the character(s) as typed; empty with Missing
        QString proposed; // what the paper may show; empty with Extra
        // Up to four digits either side of the change, as typed: for comparing with the paper.
        QString before;
        QString after;
    };

    int field = 0; // position in the texts given to the search
    // Other fields whose full-width or look-alike characters are read as meant in the same repair.
    QList<int> mappedFields;
    std::optional<int> number; // the share's own number, when it has one
    std::vector<Change> changes;
    QString repairedText; // the share as the paper may show it
    // The fields, this one among them, whose shares rebuild the key once it is repaired.
    QList<int> fields;
    // The share texts, repaired, that rebuild the proposed key (beside `fields`).
    QStringList shares;
};

// One key that slips of the hand lead to, with every repair that gives it: with small share numbers a
// slip in one share has twins in the others that give the same key, which only the paper tells
// apart. Any of them recovers the file.
struct KeyProposal
{
    std::vector<ShareRepair> repairs; // the one the service would have written first
    KeyEvidence::Level confirmedBy = KeyEvidence::Level::Format;
    ContentEvidence content; // what the file's first bytes became with the key, when read
    QString fingerprint;     // of the key, "XXXX XXXX"
};

struct RepairReport
{
    enum class Outcome {
        Found,        // proposals hold at least one key
        NothingFound, // no slip explains the shares
        NothingWrong, // the shares as typed rebuild a key that nothing speaks against
        Stopped,
    };
    Outcome outcome = Outcome::NothingFound;
    // NothingWrong: what speaks for the typed shares' key.
    KeyEvidence::Level nothingWrongBy = KeyEvidence::Level::Format;
    ContentEvidence nothingWrongContent;

    std::vector<KeyProposal> proposals; // the best supported first

    // The first `tied` proposals (two or more) are different keys that only the padding check or the
    // key's form supports: they fit equally, and nothing ranks them.
    int tied = 0;
    // How many keys the weakest shown test (padding or form) was applied to, and how many wrong ones
    // it lets through by chance among them.
    long long keysTested = 0;
    double wrongKeysByChance = 0;

    bool md5Given = false;       // a whole MD5 value and the file were there to test against
    bool md5NoneMatched = false; // md5Given, and no key tried gave it
    // The shares as typed read and rebuild a key of the right form that the file refuses, and no
    // slip gives a key that the content or the MD5 value confirms: the shares may belong to another
    // deposit, or the file is another one.
    bool otherDepositLikely = false;
    bool twoSlipsSearched = false; // one slip found nothing confirmed, so two in one share were tried
    bool bounded = false;          // a stage gave up at its bound before trying everything
};

// Where a running search is, for a window that shows it.
enum class RepairStage { OneSlip, Content, Md5, TwoSlips };

// Pure apart from reading the file, blocking, and stoppable: it looks at `stop` between
// candidates and within 100 ms inside a whole-file decryption. Empty texts are skipped. A key
// takes three shares here, as in the main window. `stage` is called on the searching thread.
RepairReport repairShares(const QStringList &texts, const RepairEvidence &evidence, std::stop_token stop = {},
                          const std::function<void(RepairStage)> &stage = {});

// Whether the typed share is one slip (or only full-width or look-alike characters) away from lying
// on the polynomials through the three base shares: what tells two keys apart that as many shares
// confirm. The texts must read as shares.
bool oneSlipFromFitting(const QStringList &baseTexts, const QString &text);
