#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AppLocalizations;
class Card;
class CustomMenuBar;
class DecryptController;
class KeyInputSection;
class LanguageController;
class OutlinedTextField;
class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class WrappingLabel;

// What the home screen shows: the menu bar on top and, below it, a scrolling column of cards through
// which the user restores the key, picks the file and starts the decryption. Everything shown is
// read from the controller and refreshed whenever it or the language notifies.
class HomeScreenContent : public QWidget
{
    Q_OBJECT

public:
    // Lets the user pick one existing file without blocking the window. Calls chosen with its path,
    // and never when the user cancels.
    using FileChooser = std::function<void(const std::function<void(const QString &)> &chosen)>;

    HomeScreenContent(DecryptController *controller, LanguageController *languageController,
                      QWidget *parent = nullptr);
    ~HomeScreenContent() override;

    // Replaces the file dialog, so tests hand in a path without one; an empty chooser brings the
    // dialog back.
    void setFileChooser(FileChooser chooser);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The Select File button and the File menu's "Open Encrypted File..." both run this.
    void _selectFile();
    // Tools -> Key Test Tool: starts from the share fields' texts and may fill them in.
    void _openKeyTestTool();
    Card *_buildRestoredKeySection();
    Card *_buildFileAndMD5Section();
    Card *_buildProgressSection();
    void _setTabOrder();
    void _openFileDialog(const std::function<void(const QString &)> &chosen);
    void _chooseFile(const QString &path);
    void _retranslate();
    void _refresh();
    void _setDecrypting(bool decrypting);
    void _refreshMd5Verdict();

    DecryptController *_controller;
    LanguageController *_languageController;
    std::unique_ptr<AppLocalizations> _texts;
    FileChooser _fileChooser;
    QPointer<QFileDialog> _fileDialog;

    CustomMenuBar *_menuBar = nullptr;
    QScrollArea *_scrollArea = nullptr;
    KeyInputSection *_keyInput = nullptr;
    Card *_restoredKeyCard = nullptr;
    QLabel *_restoredKeyHeading = nullptr;
    QLabel *_restoredKeyLabel = nullptr;
    QLabel *_fileHeading = nullptr;
    WrappingLabel *_filePathLabel = nullptr;
    QPushButton *_selectFileButton = nullptr;
    QLabel *_md5Heading = nullptr;
    OutlinedTextField *_md5Field = nullptr;
    QLabel *_md5VerdictLabel = nullptr;
    Card *_progressCard = nullptr;
    QProgressBar *_progressBar = nullptr;
    QPushButton *_startButton = nullptr;
    QLabel *_successBox = nullptr;
    QLabel *_errorBox = nullptr;
    QLabel *_errorLine = nullptr;
};
