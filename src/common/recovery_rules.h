#pragma once

// Facts of a recovery that the core, the controllers and the windows all rely on.

// Restoring the key takes this many shares, and the window has this many fields for them.
constexpr int minimumShares = 3;

// An MD5 digest written out: 32 hexadecimal digits.
constexpr int md5HexLength = 32;
