/*
 * Decodes the sender of an output-select action into a select value: a matrix's selected tag, a
 * context-menu item's tag less its output's base, or primary for any other sender. It also gives
 * output 2's own select when output 1's mode takes output 2 over.
 */
#include "TarnControlPanel/rules/outputselect.h"

#include "TarnControlPanel/tabs/pagelayout.h"
#include "model/modeltypes.h"

std::optional<int32_t> OutputSelectOfSender(const appkit::Object& sender, int menuBase) {
    if (dynamic_cast<const appkit::Matrix*>(&sender)) return page::selectedTag(sender);
    if (dynamic_cast<const appkit::MenuItem*>(&sender)) {
        // Heading tags are 4000 and above, past every base plus select, so they yield nothing.
        if (sender.tag() >= kOutputMenuHeadingTag) return std::nullopt;
        return sender.tag() - menuBase;
    }
    return MAVK_OUTPUT_SELECT_PRIMARY;
}

// Dual link and video plus key take output 2 along with output 1.
bool DrivesOutput2(int32_t output1Select) {
    return output1Select == MAVK_OUTPUT_SELECT_DUAL_LINK || output1Select == MAVK_OUTPUT_SELECT_VIDEO_PLUS_KEY;
}

// For example, dual link on output 2 maps to primary, and any other select is kept.
int32_t OwnOutput2Select(int32_t output2Select) {
    return DrivesOutput2(output2Select) ? int32_t(MAVK_OUTPUT_SELECT_PRIMARY) : output2Select;
}
