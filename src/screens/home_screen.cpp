/*
 * Wraps a single content widget in a margin-free layout and orders its lifetime against the
 * controller's.
 */
#include "screens/home_screen.h"

#include "controllers/decrypt_controller.h"
#include "screens/home_screen_content.h"

#include <QVBoxLayout>

// The header declares _controller before _content, so the content receives an already constructed
// controller.
HomeScreen::HomeScreen(LanguageController *languageController, QWidget *parent)
    : QWidget(parent), _controller(new DecryptController(this)),
      _content(new HomeScreenContent(_controller, languageController, this))
{
    setObjectName("homeScreen");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_content);
}

// The content refers to the controller, so it goes first.
HomeScreen::~HomeScreen()
{
    // Deletion also unregisters the child, so QWidget's destructor won't delete it twice.
    delete _content;
}
