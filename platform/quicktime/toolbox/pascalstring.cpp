#include "quicktime/toolbox/pascalstring.h"

#include <cstring>

void c2pstrcpy(Str255 dst, const char* src) {
    const size_t length = src ? strnlen(src, 255) : 0;
    // memmove: the platform allows the two strings to be the same buffer.
    if (length) std::memmove(dst + 1, src, length);
    dst[0] = static_cast<unsigned char>(length);
}
