#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QFileDialog;
class QWidget;

// Asks the user for the one existing file to decrypt, or for a folder to write into, through Qt's
// file dialog shown over the owner's window without blocking it.
//
// Qt's file dialog writes the folder it was last in and the folders it visited to a settings file
// (QtProject.conf, or the registry on Windows) when it is destroyed. This program keeps nothing
// between runs, so its dialog is never destroyed: one is made on first use and shared by every
// FileDialog, hidden after each choice, handed back to no parent when the owner goes (so that the
// window does not take it along), and ends with the process.
class FileDialog : public QObject
{
    Q_OBJECT

public:
    // Takes the path the user chose.
    using UseFile = std::function<void(const QString &path)>;
    // Asks for a file in its own way and hands the path to useFile, or nothing when there is none.
    using StandIn = std::function<void(const UseFile &useFile)>;

    // Lives as long as owner, whose window the dialog is shown over.
    explicit FileDialog(QWidget *owner);
    ~FileDialog() override;

    // Shows the dialog and returns at once; useFile gets the path of the chosen file, and is never
    // called when the user cancels. Asked again while the dialog is open, it brings it forward.
    void askForFile(const UseFile &useFile);

    // Replaces the dialog, so tests hand in a path without one; an empty stand-in brings the dialog
    // back.
    void setStandIn(StandIn standIn);

    // The same for an existing folder: shows a folder dialog opening in startFolder and returns at
    // once; useFolder gets the chosen folder's path, and is never called when the user cancels.
    void askForFolder(const QString &startFolder, const UseFile &useFolder);
    // Replaces the folder dialog as setStandIn does the file dialog.
    void setFolderStandIn(StandIn standIn);

private:
    // Hands a shared dialog back to no parent, so that the owner's window does not take it along.
    void _release(QFileDialog *dialog);

    QWidget *_owner;
    StandIn _standIn;
    StandIn _folderStandIn;
    QPointer<QFileDialog> _shown;       // the shared file dialog, once shown over the owner's window
    QPointer<QFileDialog> _shownFolder; // the shared folder dialog, likewise
};
