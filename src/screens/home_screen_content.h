#pragma once

#include "widgets/folder_opener.h"

#include <QFont>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppLocalizations;
class Card;
class CustomMenuBar;
class DecryptController;
class FileDialog;
class KeyInputSection;
class LanguageController;
class OutlinedTextField;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class WrappingLabel;

// What the home screen shows: the menu bar on top and, below it, a scrolling column of cards through
// which the user restores the key, picks the file and starts the decryption. Everything shown is
// read from the controller and refreshed whenever it or the language notifies.
class HomeScreenContent : public QWidget
{
    Q_OBJECT

public:
    HomeScreenContent(DecryptController *controller, LanguageController *languageController,
                      QWidget *parent = nullptr);
    ~HomeScreenContent() override;

    // How the screen asks the user for the file to decrypt.
    FileDialog *fileDialog() const { return _fileDialog; }

    // Carries out Show in Folder's request; false when the system refused it. Tests put their own
    // in, so that no file manager is started; an empty one brings the system's back.
    using FolderOpening = std::function<bool(const FolderRequest &request)>;
    void setFolderOpening(FolderOpening opening);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The Select File button and the File menu's "Open Encrypted File..." both run this.
    void _askForFile();
    // A file chosen in the dialog or dropped on the window becomes the one to decrypt.
    void _useFile(const QString &path);
    // Decrypt into Another Folder: the folder chosen takes this one output.
    void _askForOutputFolder();
    // Tools -> Key Test Tool: starts from the share fields' texts and may fill them in.
    // From Find the Wrong Share the typed shares are checked at once; from the menu, when asked.
    void _openKeyTestTool(bool findWrongShare);
    Card *_buildRestoredKeySection();
    Card *_buildFileAndMD5Section();
    Card *_buildProgressSection();
    void _setTabOrder();
    void _retranslate();
    void _refresh();
    void _setDecrypting(bool decrypting);
    void _refreshMd5Verdict();
    void _showOutputInFolder();
    // After a restoration: the file card and Start Decryption, the next steps, come into view.
    void _showNextStep();
    // A message that has just been said comes into view: the error (with what is offered under it),
    // else the success, else the MD5 verdict. Unless evenIfSaidBefore, only a message that differs
    // from the one last brought into view, so that switching the language scrolls nothing.
    void _revealNewMessage(bool evenIfSaidBefore);
    // Scrolls as little as needed for every widget of `must` to be in view, then for as many of
    // `wanted` as fit with them, in order; the top edge never cuts a heading or a button in half.
    void _reveal(const QList<QWidget *> &must, const QList<QWidget *> &wanted, int passes = 3);
    // How much of the cards' area the red notice covers at the bottom, in pixels.
    int _coveredByNotice() const;
    // The red notice floats over the bottom of the window; the cards make room under it so that the
    // error box, which says the same, is never hidden by it.
    void _keepErrorBoxClear();
    // The MD5 field is a third of the card, at 800 pixels a little short of 32 digits in the body's
    // size: the digits get smaller, to three quarters at most, rather than scroll out of sight.
    void _fitMd5Digits();

    DecryptController *_controller;
    LanguageController *_languageController;
    std::unique_ptr<AppLocalizations> _texts;
    FileDialog *_fileDialog;
    FolderOpening _folderOpening;

    CustomMenuBar *_menuBar = nullptr;
    QScrollArea *_scrollArea = nullptr;
    QVBoxLayout *_cards = nullptr;
    bool _watchingWindow = false;
    KeyInputSection *_keyInput = nullptr;
    Card *_restoredKeyCard = nullptr;
    Card *_fileCard = nullptr;
    QLabel *_restoredKeyHeading = nullptr;
    QLabel *_restoredKeyLabel = nullptr;
    QLabel *_fileHeading = nullptr;
    WrappingLabel *_filePathLabel = nullptr;
    QPushButton *_selectFileButton = nullptr;
    QLabel *_md5Heading = nullptr;
    OutlinedTextField *_md5Field = nullptr;
    QFont _md5Font;
    QLabel *_md5VerdictLabel = nullptr;
    Card *_progressCard = nullptr;
    QProgressBar *_progressBar = nullptr;
    QPushButton *_startButton = nullptr;
    QLabel *_successBox = nullptr;
    QPushButton *_showInFolderButton = nullptr;
    // Under the success box when what came out looks like what a wrong key gives: the success stands,
    // and this says what to do should the file not open.
    QLabel *_outputLooksRandomLabel = nullptr;
    QLabel *_errorBox = nullptr;
    // Under the cause when the key did not open the file: a slip in a share can still give a key.
    QPushButton *_findWrongShareButton = nullptr;
    // Under the cause when the file's folder could not take the output: a CD, a write-protected
    // stick, a full disk.
    QPushButton *_decryptIntoFolderButton = nullptr;
    QLabel *_errorLine = nullptr;

    // What was last brought into view, in values that do not depend on the language.
    struct Said
    {
        std::optional<QString> success;
        std::optional<QString> error;
        int cause = 0;
        int verdict = 0;
        int md5Digits = 0;
        bool operator==(const Said &) const = default;
    };
    Said _said;
};
