#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class LanguageController;
class QFileDialog;
class QWidget;

// Asks the user for the one existing file to decrypt, or for a folder, through the system's dialog
// shown over the owner's window without blocking the program: Explorer's on Windows, Qt's own
// elsewhere.
//
// Qt's file dialog writes the folder it was last in and the folders it visited to a settings file
// (QtProject.conf, or the registry on Windows) when it is destroyed. This program keeps nothing
// between runs, so its dialogs are never destroyed: one for files and one for folders, each made on
// first use and shared by every FileDialog, hidden after each choice, handed back to no parent when
// the owner goes (so that the window does not take it along), and ended with the process.
class FileDialog : public QObject
{
    Q_OBJECT

public:
    // Takes the path the user chose.
    using UseFile = std::function<void(const QString &path)>;
    // Takes the folder the user chose.
    using UseFolder = std::function<void(const QString &folder)>;
    // Asks for a file in its own way and hands the path to useFile, or nothing when there is none.
    using StandIn = std::function<void(const UseFile &useFile)>;
    // Asks for a folder in its own way, starting where askForFolder was told to, and hands it to
    // useFolder, or nothing when there is none.
    using FolderStandIn = std::function<void(const QString &startFolder, const UseFolder &useFolder)>;

    // Lives as long as owner, whose window the dialogs are shown over; the file filter is named in
    // languageController's language at each opening.
    FileDialog(QWidget *owner, const LanguageController *languageController);
    ~FileDialog() override;

    // Shows the dialog and returns at once; useFile gets the path of the chosen file, and is never
    // called when the user cancels. The dialog opens in the folder of the file chosen last, else in
    // the user's documents. Asked again while the dialog is open, it brings it forward.
    void askForFile(const UseFile &useFile);

    // Shows the folder dialog and returns at once; useFolder gets the chosen existing folder, and is
    // never called when the user cancels. It opens in startFolder when that is a folder, else in the
    // user's documents. Asked again while the dialog is open, it brings it forward.
    void askForFolder(const QString &startFolder, const UseFolder &useFolder);

    // Replace the dialogs, so tests hand in a path without one; an empty stand-in brings the dialog
    // back.
    void setStandIn(StandIn standIn);
    void setFolderStandIn(FolderStandIn standIn);

private:
    // Shows the shared dialog over the owner's window in folder, with use taking what it gives;
    // false when it was open already, and is only brought forward.
    bool _show(QFileDialog *dialog, const QString &folder, const UseFile &use);
    void _release(QFileDialog *dialog);

    QWidget *_owner;
    const LanguageController *_languageController;
    StandIn _standIn;
    FolderStandIn _folderStandIn;
    // The shared dialogs, once shown over the owner's window.
    QPointer<QFileDialog> _shownFileDialog;
    QPointer<QFileDialog> _shownFolderDialog;
};
