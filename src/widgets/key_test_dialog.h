#pragma once

#include <QDialog>
#include <QList>
#include <QSize>

class KeyTestController;
struct KeyTestContext;
struct KeyTestReport;
class LanguageController;
class OutlinedTextField;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The Key Test Tool: the user enters every share they hold, and the tool tells which of them fit
// together into a valid key and what is wrong with each of the others. It reads and writes no
// file. Since it holds typed shares it is an ordinary dialog that a stray click outside does not
// close; Escape and its Close button do. It deletes itself once closed. Its KeyTestController does
// the checking; the dialog shows the controller's report and hands it the user's edits.
class KeyTestDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int initialFieldCount = 5;
    static constexpr int maximumFieldCount = 10;
    // The size it opens at where there is room, and the least it shrinks to where there is not.
    static constexpr QSize preferredSize{600, 640};
    static constexpr QSize smallestSize{480, 400};

    // The first fields start with the main window's share texts.
    KeyTestDialog(LanguageController *languageController, const QStringList &startingShares, QWidget *parent);

    // Shows it window-modal at once, without a nested event loop.
    void present();
    // The chosen file, the MD5 value and the keys that failed on the file, for checking and repairing.
    void setContext(const KeyTestContext &context);
    // Checks the fields as they stand, as the Check button does.
    void checkNow();

signals:
    // Three shares that rebuild the key on their own, chosen by the user for the main window.
    void sharesChosen(const QStringList &shares);

private:
    QScrollArea *_buildScrollArea();
    void _buildFieldSection(QWidget *content, QVBoxLayout *column);
    QWidget *_buildResultsSection(QWidget *content);
    QHBoxLayout *_buildButtonSection();
    void _followController();
    void _placeOnScreen();

    void _retranslate();
    void _addField(const QString &text);
    void _showGrouped(int field);
    void _check();
    void _showResults();
    void _useShares();
    void _showRepairs(const KeyTestReport &report);
    void _useRepair(int index, int way);

    LanguageController *_languageController;
    KeyTestController *_controller;
    QScrollArea *_scroll;
    QLabel *_explanation;
    QVBoxLayout *_fieldColumn;
    QList<OutlinedTextField *> _fields;
    // Under each field, its whole text in groups of four digits while shares are shown.
    QList<QLabel *> _groupedShares;
    // Shows the fields' texts in clear while ticked, to compare them with the paper; the tool opens
    // with it unticked, and the main window's fields stay masked whatever it shows.
    QCheckBox *_showShares;
    QPushButton *_addFieldButton;
    QPushButton *_checkButton;
    QWidget *_results;
    QVBoxLayout *_resultRows; // a row per share, the summary and the key's fingerprint
    QPushButton *_useButton;
    QPushButton *_closeButton;

    bool _followResults = false; // keeps the end of fresh results in view while they are laid out
};
