#pragma once

class QApplication;
class QWidget;

// The start-up steps shared by the program and its screenshot tool, so both show the same window.

// Names, icon and look of the application; call once, right after the QApplication exists.
void prepareApplication(QApplication &app);

// Size and minimum size, centred on the screen under the mouse pointer (or the primary one), and
// title, before the window is first shown.
void applyWindowOptions(QWidget &window);

// Shows the window and asks for the keyboard focus; neither is waited for.
void showWindow(QWidget &window);
