#pragma once

#include <QRect>
#include <QSize>

class QMargins;
class QScreen;
class QWidget;

// Where a window starts on a screen, in logical pixels: the program's window and the Key Test Tool
// alike.
struct WindowPlacement
{
    QRect geometry;    // the content area, without the frame
    QSize minimumSize; // never more than the area can hold
};

// The wanted size, shrunk until it fits the screen's available area with its frame around it, and
// centred there frame and all, so that the title bar is never off the screen; the minimum size
// shrinks with it on a screen too small for it.
WindowPlacement placeWindow(const QRect &available, QSize wanted, QSize minimum, const QMargins &frame);

// Gives a window not yet shown its placement on the screen, with the frame the platform tells.
void placeOnScreen(QWidget &window, const QScreen &screen, QSize wanted, QSize minimum);
