// What an edit list keeps when its media loses samples at its end.
#include "quicktime/model/editlist.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using quicktime::Edit;

// A rate of two: an edit of 6 from media time 0 needs 12 media units, so with 10 it keeps 5.
constexpr Fixed kDouble = 2 * fixed1;

// An edit list before trimming, the list expected after, and a label for failures.
struct LostCase {
    const char* what;
    std::vector<Edit> before;
    std::vector<Edit> after;
};

// Media of 10 units in the movie's scale; edits past it were made for 12.
const LostCase kLost[] = {
    {"the last edit ends with the media", {{0, 12, 0, fixed1}}, {{0, 10, 0, fixed1}}},
    {"an edit in the middle keeps the times after it",
     {{0, 5, 8, fixed1}, {5, 5, 0, fixed1}},
     {{0, 2, 8, fixed1}, {2, 3, -1, fixed1}, {5, 5, 0, fixed1}}},
    {"an edit wholly past the end goes", {{0, 5, 0, fixed1}, {5, 5, 11, fixed1}}, {{0, 5, 0, fixed1}}},
    {"an empty edit of the track's own stays", {{0, 5, 0, fixed1}, {5, 4, -1, fixed1}},
     {{0, 5, 0, fixed1}, {5, 4, -1, fixed1}}},
    {"a fast edit runs through its media sooner", {{0, 6, 0, kDouble}}, {{0, 5, 0, kDouble}}},
};

// All four fields must match, so an edit with the right length but the wrong media time still
// fails.
bool operator==(const Edit& a, const Edit& b) {
    return a.start == b.start && a.duration == b.duration && a.mediaTime == b.mediaTime && a.rate == b.rate;
}

TEST(EditList, EditsPastTheMediaShowNothing) {
    for (const LostCase& c : kLost) {
        quicktime::TrackData track;
        track.media = std::make_shared<quicktime::MediaData>();
        track.media->timeScale = 600;
        ASSERT_TRUE(track.media->samples.Append(10, 4, 1, 1, 0, true, true));
        track.edits = c.before;
        // Both scales are 600, so table times share units; the middle edit from 8 keeps 2, and an
        // empty edit of 3 holds the next edit at 5.
        quicktime::EmptyEditsPastMedia(track, 600);
        ASSERT_EQ(track.edits.size(), c.after.size()) << c.what;
        for (size_t i = 0; i < c.after.size(); ++i) EXPECT_TRUE(track.edits[i] == c.after[i]) << c.what << ", edit " << i;
    }
}

}  // namespace
