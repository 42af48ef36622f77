#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QFileDialog;
class QWidget;

// Asks the user for the one existing file to decrypt, through Qt's file dialog shown over the
// owner's window without blocking it.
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

private:
    QWidget *_owner;
    StandIn _standIn;
    QPointer<QFileDialog> _shown; // the shared dialog, once shown over the owner's window
};
