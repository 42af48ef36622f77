#pragma once

#include "widgets/popup_dialog.h"

#include <QString>

#include <array>
#include <optional>

class AppLocalizations;
class QLocale;
class QScrollArea;

// Help → Manual: the catalogue's five steps, then the user guide's sections on what each message
// means and on the Key Test Tool. The sections are read from the files that the Windows zip's
// 使用说明.txt is made of (packaging/windows/guide-<language>.txt, resources of the program), so the
// window and the zip cannot tell a user two different things. Everything between the title and
// Close scrolls, so that the card fits a small screen.
class UserGuideDialog : public PopupDialog
{
    Q_OBJECT

public:
    struct Section
    {
        QString heading; // the line above the guide's line of "-", number and all
        QString body;    // the lines under it up to the next heading, without blank lines around
    };

    // The guide's sections shown, by their numbers in the guide.
    static constexpr std::array<int, 2> shownSections{5, 6};

    UserGuideDialog(const AppLocalizations &texts, const QLocale &locale, QWidget *parent);

    // The user guide in the language, as the program carries it.
    static QString guide(const QLocale &locale);
    // The section of a guide that its heading numbers so ("5. ..."), if it has one.
    static std::optional<Section> section(const QString &guide, int number);

private:
    void _fitTheScreen(int textWidth);

    QScrollArea *_scroll;
};
