// The identity table and Rec. 601 matrices most cases here run with.
#pragma once

#include "classes/mavklut.h"
#include "componentsupport/media/colormatrix.h"

inline LookUpTable Linear() {
    LookUpTable table;
    MakeLinearLUT(table);
    return table;
}
inline ColorMatrix Decode601() {
    ColorMatrix m;
    MakeRec601DecodeColorMatrix(m);
    return m;
}
inline ColorMatrix Encode601() {
    ColorMatrix m;
    MakeRec601EncodeColorMatrix(m);
    return m;
}
