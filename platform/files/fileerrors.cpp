/*
 * Turns errno values into File Manager result codes by a linear search of a fixed table; any errno
 * not listed becomes ioErr.
 */
#include "files/fileerrors.h"

#include <cerrno>

namespace files {

namespace {

struct ErrnoResult {
    int error;
    OSErr result;
};

// ENOSPC and EDQUOT both give dskFulErr, and 0 gives noErr.
constexpr ErrnoResult kErrnoResults[] = {
    {0, noErr},          {EIO, ioErr},         {ENOSPC, dskFulErr}, {EDQUOT, dskFulErr},
    {EBADF, rfNumErr},   {EACCES, permErr},    {EPERM, permErr},    {ENOENT, fnfErr},
    {EINVAL, paramErr},  {EROFS, wPrErr},      {EEXIST, dupFNErr},  {EISDIR, notAFileErr},
};

}  // namespace

OSErr resultFromErrno(int error) {
    for (const auto& row : kErrnoResults) {
        if (row.error == error) return row.result;
    }
    return ioErr;
}

}  // namespace files
