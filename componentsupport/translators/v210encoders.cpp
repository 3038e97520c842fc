// The encoders from 32-bit ARGB and 16-bit 'b64a' to 'v210': the transfer
// table, the encode matrix and the chroma rule, run in double lanes
// (v210encodelanes.h) whatever the vector permission says, since the lanes
// give the one-pixel rule's samples.
#include "componentsupport/translators/translators10bit.h"
#include "componentsupport/translators/v210encodelanes.h"

int TranslateARGBTov210(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        const ColorMatrix& matrix, const LookUpTable& table, unsigned char chromaFilter,
                        unsigned char) {
    EncodeArgbFrameToV210(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table, chromaFilter != 0);
    return 0;
}

int TranslateB64ATov210(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        const ColorMatrix& matrix, const LookUpTable& table, unsigned char chromaFilter,
                        unsigned char) {
    EncodeB64AFrameToV210(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table, chromaFilter != 0);
    return 0;
}
