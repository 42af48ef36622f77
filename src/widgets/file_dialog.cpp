#include "widgets/file_dialog.h"

#include "controllers/language_controller.h"
#include "l10n/app_localizations.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>

#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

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

// Qt shows the Windows dialog only to a modal QFileDialog: its Windows helper refuses to show one
// non-modally (QWindowsFileDialogHelper::supportsNonModalDialog) and Qt falls back to its own
// widgets. Window-modal and shown, as QDialog::open() does, the helper runs the dialog's blocking
// IFileDialog::Show() on a thread of its own (QWindowsDialogHelperBase::show starts a
// QWindowsDialogThread from a zero timer when no exec() follows), so the program's event loop runs
// on; the window takes no input meanwhile, as under every program's Open dialog on Windows.
// Elsewhere Qt's own dialog is non-modal and the window stays usable.
#ifdef Q_OS_WIN
constexpr Qt::WindowModality dialogModality = Qt::WindowModal;
#else
constexpr Qt::WindowModality dialogModality = Qt::NonModal;
#endif

// Qt's own (non-native) dialog keeps what was typed into its name field, and a kept dialog would
// open with the last path still there, so that a path typed next is appended to it. Native dialogs
// have no such field.
QLineEdit *nameField(QFileDialog *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

#ifdef Q_OS_WIN
constexpr const wchar_t *qtProjectKey = L"Software\\QtProject";
constexpr const wchar_t *qtDefaultsKey = L"Software\\QtProject\\OrganizationDefaults";

bool registryKeyExists(const wchar_t *path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void removeEmptyRegistryKey(const wchar_t *path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD subKeys = 1;
    DWORD values = 1;
    const bool empty = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                                        nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                       subKeys == 0 && values == 0;
    RegCloseKey(key);
    if (empty)
        RegDeleteKeyW(HKEY_CURRENT_USER, path);
}
#endif

// Qt's file dialog reads its history when it is made, through QSettings, and on Windows QSettings
// creates the registry key it reads from (HKCU\Software\QtProject\OrganizationDefaults) and finds
// it empty. Each of the two keys that was not there before and is empty after is taken away again;
// a key that was there is another program's.
template <typename Dialog> Dialog *newDialog()
{
#ifdef Q_OS_WIN
    const bool hadProject = registryKeyExists(qtProjectKey);
    const bool hadDefaults = registryKeyExists(qtDefaultsKey);
    auto *made = new Dialog;
    if (!hadDefaults)
        removeEmptyRegistryKey(qtDefaultsKey);
    if (!hadProject)
        removeEmptyRegistryKey(qtProjectKey);
    return made;
#else
    return new Dialog;
#endif
}

QFileDialog *prepared(QFileDialog *made)
{
    made->setWindowModality(dialogModality);
    made->setAcceptMode(QFileDialog::AcceptOpen);
    // The name field's list of completions is a window of its own, which would stay on screen
    // after the dialog closes when it was open then.
    QObject::connect(made, &QDialog::finished, made, [made] {
        if (QLineEdit *field = nameField(made); field && field->completer())
            field->completer()->popup()->hide();
    });
    return made;
}

// Made on first use and never destroyed: see FileDialog.
QFileDialog *sharedFileDialog()
{
    static QFileDialog *const dialog = [] {
        auto *made = newDialog<EncryptedFileDialog>();
        made->setObjectName("encryptedFileDialog");
        made->setFileMode(QFileDialog::ExistingFile);
        return prepared(made);
    }();
    return dialog;
}

QFileDialog *sharedFolderDialog()
{
    static QFileDialog *const dialog = [] {
        auto *made = newDialog<QFileDialog>();
        made->setObjectName("folderDialog");
        made->setFileMode(QFileDialog::Directory);
        made->setOption(QFileDialog::ShowDirsOnly);
        return prepared(made);
    }();
    return dialog;
}

// The folder of the file chosen last, shared like the dialog; empty until a file is chosen.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

// Where a dialog opens: in folder when it is one, or else in the user's documents, never in the
// working folder, which says nothing about where the user keeps files.
QString startFolder(const QString &folder)
{
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

// Only Windows reads "*.*" as every file; Qt's own dialog elsewhere would hide files without a dot,
// and an encrypted file need not have one.
QString allFilesFilter(const AppLocalizations &texts)
{
#ifdef Q_OS_WIN
    return texts.allFiles() + QStringLiteral(" (*.*)");
#else
    return texts.allFiles() + QStringLiteral(" (*)");
#endif
}

} // namespace

FileDialog::FileDialog(QWidget *owner, const LanguageController *languageController)
    : QObject(owner), _owner(owner), _languageController(languageController)
{}

FileDialog::~FileDialog()
{
    _release(_shownFileDialog);
    _release(_shownFolderDialog);
}

void FileDialog::setStandIn(StandIn standIn)
{
    _standIn = std::move(standIn);
}

void FileDialog::setFolderStandIn(FolderStandIn standIn)
{
    _folderStandIn = std::move(standIn);
}

void FileDialog::askForFile(const UseFile &useFile)
{
    if (_standIn) {
        _standIn(useFile);
        return;
    }
    QFileDialog *dialog = sharedFileDialog();
    // Qt's own words, in the window's language at each opening. Qt titles its own dialog with them,
    // but hands the system's dialog the QFileDialog's title, empty unless set, and Windows' dialog
    // then has none.
    dialog->setWindowTitle(QFileDialog::tr("Open"));
    dialog->setNameFilter(allFilesFilter(*lookupAppLocalizations(_languageController->locale())));
    const bool shown = _show(dialog, lastFolder(), [useFile](const QString &path) {
        lastFolder() = QFileInfo(path).absolutePath();
        useFile(path);
    });
    if (shown)
        _shownFileDialog = dialog;
}

void FileDialog::askForFolder(const QString &startFolder, const UseFolder &useFolder)
{
    if (_folderStandIn) {
        _folderStandIn(startFolder, useFolder);
        return;
    }
    QFileDialog *dialog = sharedFolderDialog();
    dialog->setWindowTitle(QFileDialog::tr("Find Directory"));
    if (_show(dialog, startFolder, useFolder))
        _shownFolderDialog = dialog;
}

bool FileDialog::_show(QFileDialog *dialog, const QString &folder, const UseFile &use)
{
    // One dialog of a kind at a time: asking again brings the open one forward.
    if (dialog->isVisible()) {
        dialog->raise();
        dialog->activateWindow();
        return false;
    }
    // On top of the owner's window while it is open; handed back before the owner goes (see
    // ~FileDialog), so that it is never destroyed with the window.
    dialog->setParent(_owner->window(), dialog->windowFlags());
    // Every opening starts afresh, with an empty name field.
    dialog->setDirectory(startFolder(folder));
    if (QLineEdit *field = nameField(dialog))
        field->clear();
    disconnect(dialog, &QFileDialog::fileSelected, nullptr, nullptr);
    connect(dialog, &QFileDialog::fileSelected, this, use);
    // The window takes the keyboard back, on the widget that had it. Windows' own dialog runs on a
    // thread of its own, and Wine at least gives the keyboard to no window when it closes.
    disconnect(dialog, &QDialog::finished, this, nullptr);
    connect(dialog, &QDialog::finished, this, [this] {
        if (QWidget *window = _owner->window(); window->isVisible())
            window->activateWindow();
    });
    // Shown, not exec'd: the program goes on running while the dialog is open.
    dialog->show();
    return true;
}

void FileDialog::_release(QFileDialog *dialog)
{
    if (!dialog)
        return;
    dialog->hide();
    disconnect(dialog, nullptr, this, nullptr);
    dialog->setParent(nullptr, dialog->windowFlags());
}
