/*
 * Looks up a compression type by linear search of kProfiles and returns a pointer into that table,
 * or null when no row matches.
 */
#include "quicktime/dv/dvprofiles.h"

#include <algorithm>
#include <iterator>

namespace quicktime::dv {

const Profile* FindProfile(OSType type) {
    const auto it =
        std::find_if(std::begin(kProfiles), std::end(kProfiles), [&](const Profile& p) { return p.type == type; });
    return it == std::end(kProfiles) ? nullptr : it;
}

}  // namespace quicktime::dv
