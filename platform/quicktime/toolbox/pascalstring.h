// Pascal strings: a length byte followed by at most 255 characters.
#pragma once

#include "quicktime/toolbox/types.h"

// Copies a C string into a Pascal string, keeping its first 255 characters.
void c2pstrcpy(Str255 dst, const char* src);
