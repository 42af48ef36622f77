#pragma once

#include "services/layer_guard.h"

// Keeps the shares and the key that pass through this process out of crash dumps: a crash must not
// leave a copy of them on disk, and no other process of the same user may read our memory.
// Call it first thing in main(), before any secret is typed. Returns false if the operating system
// refused part of it; the program can still run, only less protected.
[[nodiscard]] bool hardenProcess();
