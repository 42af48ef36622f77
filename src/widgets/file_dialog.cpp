#include "widgets/file_dialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>

#include <utility>

namespace {

// Qt's own file dialog looks a chosen name up through UTF-8, so it takes a name that is not valid
// UTF-8 (shown with U+FFFD) for a missing file and refuses it. Such a name is handed on as shown;
// the controller finds the file by its bytes.
class EncryptedFileDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && files.first().contains(QChar::ReplacementCharacter) &&
            !QFileInfo::exists(files.first())) {
            emit filesSelected(files);
            emit fileSelected(files.first());
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

// Qt's own (non-native) dialog keeps what was typed into its name field, and a kept dialog would
// open with the last path still there, so that a path typed next is appended to it. Native dialogs
// have no such field.
QLineEdit *nameField(QFileDialog *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

// Made on first use and never destroyed: see FileDialog.
QFileDialog *sharedDialog()
{
    static QFileDialog *const dialog = [] {
        auto *made = new EncryptedFileDialog;
        made->setObjectName("encryptedFileDialog");
        made->setWindowModality(Qt::NonModal);
        made->setFileMode(QFileDialog::ExistingFile);
        made->setAcceptMode(QFileDialog::AcceptOpen);
        // The name field's list of completions is a window of its own, which would stay on screen
        // after the dialog closes when it was open then.
        QObject::connect(made, &QDialog::finished, made, [made] {
            if (QLineEdit *field = nameField(made); field && field->completer())
                field->completer()->popup()->hide();
        });
        return made;
    }();
    return dialog;
}

// The folder dialog, made and kept the same way: on first use, and never destroyed.
QFileDialog *sharedFolderDialog()
{
    static QFileDialog *const dialog = [] {
        auto *made = new QFileDialog;
        made->setObjectName("outputFolderDialog");
        made->setWindowModality(Qt::NonModal);
        made->setFileMode(QFileDialog::Directory);
        made->setOption(QFileDialog::ShowDirsOnly);
        made->setAcceptMode(QFileDialog::AcceptOpen);
        return made;
    }();
    return dialog;
}

// The folder of the file chosen last, shared like the dialog; empty until a file is chosen.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

// Where the dialog opens: in the folder of the file chosen last, or else in the user's documents,
// never in the working folder, which says nothing about where the user keeps files.
QString startFolder()
{
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

// Only Windows reads "*.*" as every file; Qt's own dialog elsewhere would hide files without a dot,
// and an encrypted file need not have one.
QString allFilesFilter()
{
#ifdef Q_OS_WIN
    return QStringLiteral("All Files (*.*)");
#else
    return QStringLiteral("All Files (*)");
#endif
}

} // namespace

FileDialog::FileDialog(QWidget *owner) : QObject(owner), _owner(owner) {}

FileDialog::~FileDialog()
{
    _release(_shown);
    _release(_shownFolder);
}

void FileDialog::_release(QFileDialog *dialog)
{
    if (dialog) {
        dialog->hide();
        disconnect(dialog, &QFileDialog::fileSelected, this, nullptr);
        dialog->setParent(nullptr, dialog->windowFlags());
    }
}

void FileDialog::setStandIn(StandIn standIn)
{
    _standIn = std::move(standIn);
}

void FileDialog::setFolderStandIn(StandIn standIn)
{
    _folderStandIn = std::move(standIn);
}

void FileDialog::askForFile(const UseFile &useFile)
{
    if (_standIn) {
        _standIn(useFile);
        return;
    }
    QFileDialog *dialog = sharedDialog();
    // One dialog at a time: asking again brings the open one forward.
    if (dialog->isVisible()) {
        dialog->raise();
        dialog->activateWindow();
        return;
    }
    // On top of the owner's window while it is open; handed back before the owner goes (see
    // ~FileDialog), so that it is never destroyed with the window.
    dialog->setParent(_owner->window(), dialog->windowFlags());
    dialog->setNameFilter(allFilesFilter());
    // Every opening starts afresh: in the folder of the file chosen last, with an empty name field.
    dialog->setDirectory(startFolder());
    if (QLineEdit *field = nameField(dialog))
        field->clear();
    disconnect(dialog, &QFileDialog::fileSelected, nullptr, nullptr);
    connect(dialog, &QFileDialog::fileSelected, this, [useFile](const QString &path) {
        lastFolder() = QFileInfo(path).absolutePath();
        useFile(path);
    });
    _shown = dialog;
    // Shown, not exec'd: the window stays usable while the dialog is open.
    dialog->show();
}

void FileDialog::askForFolder(const QString &startFolder, const UseFile &useFolder)
{
    if (_folderStandIn) {
        _folderStandIn(useFolder);
        return;
    }
    QFileDialog *dialog = sharedFolderDialog();
    if (dialog->isVisible()) {
        dialog->raise();
        dialog->activateWindow();
        return;
    }
    // Over the owner's window and handed back before it goes, as the file dialog is.
    dialog->setParent(_owner->window(), dialog->windowFlags());
    dialog->setDirectory(!startFolder.isEmpty() && QFileInfo(startFolder).isDir() ? startFolder
                                                                                  : QDir::homePath());
    disconnect(dialog, &QFileDialog::fileSelected, nullptr, nullptr);
    connect(dialog, &QFileDialog::fileSelected, this, useFolder);
    _shownFolder = dialog;
    // Shown, not exec'd, so that the window stays usable while it is open.
    dialog->show();
}
