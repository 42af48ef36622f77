#pragma once

#include <QRect>
#include <QSize>

class QApplication;
class QMargins;
class QWidget;

// The start-up steps shared by the program and its screenshot tool, so both show the same window.

// Names, icon and look of the application; call once, right after the QApplication exists.
void prepareApplication(QApplication &app);

// Where a window starts on a screen, in logical pixels.
struct WindowPlacement
{
    QRect geometry;    // the content area, without the frame
    QSize minimumSize; // never more than the area can hold
};

// The wanted size, shrunk until it fits the screen's available area with its frame around it, and
// centred there frame and all, so that the title bar is never off the screen; the minimum size
// shrinks with it on a screen too small for it.
WindowPlacement placeWindow(const QRect &available, QSize wanted, QSize minimum, const QMargins &frame);

// Size, centring on the screen under the mouse pointer (or the primary one), minimum size and
// title, in that order, before the window is first shown.
void applyWindowOptions(QWidget &window);

// Shows the window and asks for the keyboard focus; neither is waited for.
void showWindow(QWidget &window);
