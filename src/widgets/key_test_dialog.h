#pragma once

#include "services/share_check.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QList>

#include <optional>

class LanguageController;
class OutlinedTextField;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The Key Test Tool: the user enters every share they hold, and the tool tells which of them fit
// together into a valid key and what is wrong with each of the others. It reads and writes no
// file. Since it holds typed shares it is an ordinary dialog that a stray click outside does not
// close; Escape and its Close button do. It deletes itself once closed.
class KeyTestDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int initialFieldCount = 5;
    static constexpr int maximumFieldCount = 10;

    // The first fields start with the main window's share texts.
    KeyTestDialog(LanguageController *languageController, const QStringList &startingShares, QWidget *parent);
    ~KeyTestDialog() override;

    // Shows it window-modal at once, without a nested event loop.
    void present();

signals:
    // Three shares that rebuild the key on their own, chosen by the user for the main window.
    void sharesChosen(const QStringList &shares);

private:
    void _retranslate();
    void _addField(const QString &text);
    void _check();
    void _checkFinished();
    // Results belong to the texts they were found for; any edit makes them stale.
    void _forgetResults();
    void _showResults();
    void _useShares();

    LanguageController *_languageController;
    QScrollArea *_scroll;
    QLabel *_explanation;
    QVBoxLayout *_fieldColumn;
    QList<OutlinedTextField *> _fields;
    QPushButton *_addFieldButton;
    QPushButton *_checkButton;
    QWidget *_results;
    QVBoxLayout *_resultRows; // a row per share, the summary and the key's fingerprint
    QPushButton *_useButton;
    QPushButton *_closeButton;

    QFutureWatcher<ShareCheckReport> _watcher;
    int _edits = 0; // counts edits, so a check that finishes after one is dropped
    int _editsAtCheck = 0;
    bool _checkFailed = false;
    bool _followResults = false; // keeps the end of fresh results in view while they are laid out
    std::optional<ShareCheckReport> _report;
};
