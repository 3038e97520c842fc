// A capture cut short before its movie was added to its file opens in the
// player: a sheet says it was recovered and what was found, the document
// stays edited, and Save makes the file whole, its journal gone.
#include <gtest/gtest.h>

#include <filesystem>

#include "playerfixture.h"
#include "quicktime/capture/capturejournal.h"
#include "quicktime/movies/moviecreate.h"
#include "quicktime/movies/moviestorage.h"
#include "support/description.h"

using namespace playertest;
using tarntv::MyPlayer;

namespace {

// Captures `frames` 96x16 'v210' frames into a movie file at `path` and stops, the movie never added to it.
void CaptureCutShort(const std::string& path, uint32_t frames) {
    Handle ref = nullptr;
    OSType refType = 0;
    DataHandler storage = nullptr;
    Movie movie = nullptr;
    ASSERT_EQ(QTNewDataReferenceFromFullPathCFString(path, kQTPOSIXPathStyle, 0, &ref, &refType), noErr);
    ASSERT_EQ(CreateMovieStorage(ref, refType, 'ZbTV', smSystemScript, createMovieFileDeleteCurFile, &storage, &movie),
              noErr);
    const Track track = NewMovieTrack(movie, 96 << 16, 16 << 16, 0);
    const Media media = NewTrackMedia(track, VideoMediaType, 30000, ref, refType);
    const testsupport::Description description('v210', 96, 16);
    const std::vector<uint8_t> frame(256 * 16, 0x40);
    for (uint32_t n = 0; n < frames; ++n) {
        EXPECT_EQ(AddMediaSample2(media, frame.data(), frame.size(), 1001, 0,
                                  reinterpret_cast<SampleDescriptionHandle>(description.get()), 1, 0, nullptr),
                  noErr);
    }
    CloseMovieStorage(storage);
    DisposeMovie(movie);
    DisposeHandle(ref);
}

class PlayerRecovery : public PlayerTest {};

TEST_F(PlayerRecovery, ACaptureCutShortOpensWithASheetSayingSoAndSaveMakesItWhole) {
    const std::string path = root_.path() + "/capture.mov";
    CaptureCutShort(path, 5);
    MyPlayer* player = open(path);
    ASSERT_NE(player, nullptr) << "the player refused the capture";
    ASSERT_EQ(modal_.alerts().size(), 1u);
    const appkit::Alert& alert = modal_.alerts()[0].alert;
    EXPECT_EQ(alert.messageText, "\"capture.mov\" was recovered from an interrupted capture.");
    EXPECT_NE(alert.informativeText.find("recovered an interrupted capture: 5 samples in 1 tracks"), std::string::npos)
        << alert.informativeText;
    EXPECT_EQ(modal_.alerts()[0].window, player->window());
    ASSERT_TRUE(modal_.answerAlert(appkit::AlertFirstButtonReturn));
    EXPECT_TRUE(player->isDocumentEdited()) << "closing it would lose the recovered movie unasked";

    player->saveDocument();
    appkit::test::processEvents();
    EXPECT_FALSE(player->isDocumentEdited());
    EXPECT_FALSE(std::filesystem::exists(quicktime::CaptureJournalPath(path)));
    int16_t refNum = 0;
    Movie saved = nullptr;
    ASSERT_EQ(OpenMovieFile(path, &refNum, fsRdPerm), noErr);
    ASSERT_EQ(NewMovieFromFile(&saved, refNum, nullptr, nullptr, 0, nullptr), noErr) << GetMovieFileProblem();
    CloseMovieFile(refNum);
    EXPECT_EQ(GetMovieFileNotice(), "") << "the file holds its movie";
    EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(GetMovieIndTrack(saved, 1))), 5);
    DisposeMovie(saved);
}

}  // namespace
