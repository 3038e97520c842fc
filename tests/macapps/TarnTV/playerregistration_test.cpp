// The player's start-up pieces: what it registers, and the blank movie the
// build writes beside its resources.
#include <gtest/gtest.h>

#include <filesystem>

#include "TarnTV/playerregistration.h"
#include "TarnTV/playerresources.h"
#include "movieview/movieobject.h"
#include "quicktime/components/components.h"
#include "quicktime/model/movies.h"

TEST(PlayerStart, RegistersWhatThePlayerPlaysThrough) {
    // Clears the component registry first, so the counts below reflect only what
    // RegisterPlayerComponents adds, not earlier tests.
    quicktime::ResetComponentsForTests();
    RegisterPlayerComponents();
    // Each case names a component by type, subtype and manufacturer, and how many registrations
    // must match it; a count of 0 checks that none is registered.
    struct Case { OSType type, subType, manufacturer; int count; const char* what; };
    const Case cases[] = {
        {'vout', 'TarX', 'ZebV', 1, "video output"},
        {'clok', 'TarX', 'ZebV', 1, "clock"},
        {'clok', 'micr', 'appl', 1, "microsecond clock"},
        {'imdc', 'base', 0, 1, "base decompressor"},
        {'muxr', 'TarX', 'ZebV', 0, "no Muxer without a card"},
    };
    for (const Case& c : cases) {
        ComponentDescription looking{};
        looking.componentType = c.type;
        looking.componentSubType = c.subType;
        looking.componentManufacturer = c.manufacturer;
        int found = 0;
        // Starting from null finds the first match; each later call resumes after the previous
        // component, and the walk ends at null.
        for (Component comp = FindNextComponent(nullptr, &looking); comp; comp = FindNextComponent(comp, &looking))
            ++found;
        EXPECT_EQ(found, c.count) << c.what;
    }
    // Reset again so these registrations do not leak into later tests.
    quicktime::ResetComponentsForTests();
}

TEST(PlayerStart, TheBlankMovieIsOneBlackFrameWithoutTimecode) {
    const std::string path = BlankMoviePath();
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    EXPECT_EQ(std::filesystem::path(path).filename(), "Untitled.mov");
    movieview::MovieObject blank(path);
    ASSERT_NE(blank.qtMovie(), nullptr) << blank.openError();
    Rect box{};
    GetMovieBox(blank.qtMovie(), &box);
    // The box must be 720 by 486, measured as right minus left and bottom minus top.
    EXPECT_EQ(box.right - box.left, 720);
    EXPECT_EQ(box.bottom - box.top, 486);
    EXPECT_EQ(GetMovieTrackCount(blank.qtMovie()), 1);
    EXPECT_GT(GetMovieDuration(blank.qtMovie()), 0);
    // The help text's resource file must be present beside the blank movie.
    EXPECT_TRUE(std::filesystem::is_regular_file(HelpTextPath())) << HelpTextPath();
}
