#pragma once

#include "common/file_identity.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class LanguageController;

// What the main window knows that helps the Key Test Tool judge and repair shares.
struct KeyTestContext
{
    std::optional<QString> filePath; // the chosen encrypted file
    QString md5Text;                 // the MD5 field as typed
    QList<FailedKey> failedKeys;     // keys that did not open a file, with the file they failed on
};

// What the Key Test Tool shows once the shares were checked, in the current language.
struct KeyTestReport
{
    // How a line reads: good news, a plain remark, or a problem.
    enum class Tone { Success, Neutral, Error };

    struct Line
    {
        QString text;
        Tone tone = Tone::Neutral;
    };

    QList<Line> rows; // one for each field that holds a text, in field order
    Line summary;
    std::optional<QString> fingerprint; // the key's fingerprint line, when a key was found
    // Three fields that rebuild the key on their own, for the main window; empty when there are none.
    QList<int> fieldsToUse;

    // Try to Repair is offered: no valid key, or a share that does not fit or does not read.
    bool canRepair = false;
    // One proposed repair: what it changes and what confirms it. `around` shows the digits about
    // the change, for the proofreading view only.
    struct Repair
    {
        QString text;
        QString confirmation;
        QString around;
    };
    QList<Repair> repairs;             // the likeliest first, at most shownRepairs
    std::optional<Line> repairSummary; // once a search has finished
    static constexpr int shownRepairs = 5;
};

// The Key Test Tool's state: it checks the texts of its fields off the UI thread, forgets what it
// found as soon as a text is edited, and words the findings in the current language. The dialog
// shows report() and forwards the user's edits and requests; it rebuilds whenever changed() fires.
class KeyTestController : public QObject
{
    Q_OBJECT

public:
    explicit KeyTestController(LanguageController *languageController, QObject *parent = nullptr);
    // A check still running keeps only copies of the texts; it finishes on its own and is dropped.
    ~KeyTestController() override;

    bool isChecking() const;
    bool isRepairing() const;
    void setContext(const KeyTestContext &context);
    // The findings of the last check, while no text was edited since.
    std::optional<KeyTestReport> report() const;

    // Starts checking the texts, field by field; empty texts are skipped.
    void check(const QStringList &texts);
    // A text was edited: the report goes, and a check still running will be dropped.
    void textEdited();
    // Looks for a slip of the hand in the shares of the last check (report().canRepair).
    void repair();
    // The three share texts a proposed repair gives the main window, the repaired one among them.
    QStringList sharesOfRepair(int index) const;

signals:
    void changed();
    // A check has just been applied: the report is new.
    void reported();

private:
    void _checkFinished();
    void _repairFinished();

    struct Check;
    LanguageController *_languageController;
    std::unique_ptr<Check> _check;
};
