#include "widgets/file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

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

// Made on first use and never destroyed: see FileDialog.
QFileDialog *sharedDialog()
{
    static QFileDialog *const dialog = [] {
        auto *made = new EncryptedFileDialog;
        made->setObjectName("encryptedFileDialog");
        made->setWindowModality(Qt::NonModal);
        made->setFileMode(QFileDialog::ExistingFile);
        made->setAcceptMode(QFileDialog::AcceptOpen);
        return made;
    }();
    return dialog;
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
    if (_shown) {
        _shown->hide();
        disconnect(_shown, &QFileDialog::fileSelected, this, nullptr);
        _shown->setParent(nullptr, _shown->windowFlags());
    }
}

void FileDialog::setStandIn(StandIn standIn)
{
    _standIn = std::move(standIn);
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
    disconnect(dialog, &QFileDialog::fileSelected, nullptr, nullptr);
    connect(dialog, &QFileDialog::fileSelected, this, useFile);
    _shown = dialog;
    // Shown, not exec'd: the window stays usable while the dialog is open.
    dialog->show();
}
