#pragma once

// The menus run a chosen item from a single-shot timer of CustomMenuBar::actionDelayMs, started
// when the item is triggered. Returns once any such timer started before the call has fired and
// the deletions it set off are done, so that a test can then check that nothing ran: Qt fires
// timers in the order they fall due, and the wait ends with a timer of that same interval started
// now. No fixed sleep.
void passActionDelay();
