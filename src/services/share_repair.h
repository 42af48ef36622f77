#pragma once

#include "services/layer_guard.h"

#include "services/file_probe.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>
#include <vector>

// Looks for the slip of the hand that keeps typed shares from rebuilding the key: one character
// replaced, dropped, added, or two neighbours swapped, and full-width or look-alike characters. It
// proposes repairs and never applies one: the user compares each with the paper. It reads the
// chosen file (never writes anything) and shows no key, only a fingerprint.

// What a repair may be checked against besides the key's format.
struct RepairEvidence
{
    std::optional<FileProbe> file;
    QByteArray expectedMd5; // 16 bytes, or empty; used only with a file
    // Fingerprints of keys that were tried on the file and did not open it: a slip can rebuild a
    // key of the right form, so such a key is never proposed again.
    QStringList failedKeys;
};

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

    // The strongest thing that speaks for the repair.
    enum class Confirmation {
        Md5,    // the file decrypts to the MD5 value the user gave
        Shares, // the shares beyond those the key needs lie on the key then
        File,   // the file's last block decrypts to valid padding
        Format, // only that the shares then rebuild a key of the right form
    };

    int field = 0;             // position in the texts given to the search
    std::optional<int> number; // the share's own number, when it has one
    std::vector<Change> changes;
    QString repairedText; // the share as the paper may show it
    Confirmation confirmedBy = Confirmation::Format;
    // Three fields, this one among them, whose shares rebuild the key once it is repaired.
    QList<int> fields;
    QString fingerprint; // of the key the repaired shares rebuild
};

struct RepairReport
{
    enum class Outcome { Found, NothingFound, Stopped };
    Outcome outcome = Outcome::NothingFound;
    std::vector<ShareRepair> repairs; // the likeliest first
    bool twoSlipsSearched = false;    // one slip found nothing, so two in one share were tried
    bool bounded = false;             // the search gave up at its bound before trying everything
};

// Pure apart from reading the file, blocking, and stoppable: it looks at `stop` between
// candidates. Empty texts are skipped. A key takes three shares here, as in the main window.
RepairReport repairShares(const QStringList &texts, const RepairEvidence &evidence,
                          std::stop_token stop = {});

// Whether the typed share is one slip (or only full-width or look-alike characters) away from lying
// on the polynomials through the three base shares: what tells two keys apart that as many shares
// confirm. The texts must read as shares.
bool oneSlipFromFitting(const QStringList &baseTexts, const QString &text);
