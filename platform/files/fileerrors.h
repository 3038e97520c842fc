// The File Manager's result codes, and the errno values they stand for.
#pragma once

#include "base/types.h"
#include "quicktime/toolbox/types.h"  // paramErr, ioErr, eofErr, fnfErr, dskFulErr, wPrErr, permErr, wrPermErr

constexpr OSErr dupFNErr = -48;
constexpr OSErr rfNumErr = -51;
constexpr OSErr nsvErr = -35;
constexpr OSErr bdNamErr = -37;
constexpr OSErr posErr = -40;
constexpr OSErr dirNFErr = -120;
constexpr OSErr notAFileErr = -1302;

namespace files {

// The result an errno value gives; errors without a counterpart are ioErr.
OSErr resultFromErrno(int error);

}  // namespace files
