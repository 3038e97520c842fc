// A file drag as a destination view sees it.
#pragma once

#include <string>
#include <vector>

namespace appkit {

// The platform's operation values; a destination answers one of them.
enum DragOperation : unsigned {
    DragOperationNone = 0,
    DragOperationCopy = 1,
    DragOperationLink = 2,
};

struct DraggingInfo {
    std::vector<std::string> filenames;  // the dragged files, in order
    unsigned sourceOperationMask = 0;    // what the source allows, DragOperation bits

    // Whether the pasteboard holds the file-names type.
    bool offersFilenames() const { return !filenames.empty(); }
};

}  // namespace appkit
