// Saves that must not go through, and why a save failed: a file moved over,
// rewritten (even at its size, its atoms in another order, or only its
// pictures other) or added to since its movie was read is not saved into in
// place (its movie would point at samples that are not there), while what a save
// of the movie's own left behind does not count against the next; and a
// failed save leaves its reason, in the system's words, for
// GetMovieFileProblem.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "filesizelimit.h"
#include "movietestsupport.h"
#include "quicktime/movies/moviestorage.h"

using namespace moviefixture;
using namespace movietest;

namespace {

MovieRecipe MovieOfFrames(size_t count) {
    MovieRecipe recipe;
    recipe.tracks = {SmallVideo(count)};
    return recipe;
}

class MovieSaveFailures : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return (folder_.path() / name).string(); }
    testsupport::OutsideFolder folder_;
};

TEST_F(MovieSaveFailures, AFileChangedSinceTheMovieWasReadIsNotSavedIntoInPlace) {
    const Bytes original = BuildMovie(MovieOfFrames(5)).movie;
    // Of the same size: the same movie with other pictures, and with its movie atom before its data.
    MovieRecipe otherPictures = MovieOfFrames(5), reordered = MovieOfFrames(5);
    otherPictures.tracks[0].samples = NumberedSamples(5, 8, 101);
    reordered.moovFirst = true;
    ASSERT_EQ(BuildMovie(otherPictures).movie.size(), original.size());
    ASSERT_EQ(BuildMovie(reordered).movie.size(), original.size());
    struct Case {
        const char* how;
        void (*change)(const std::string& path, const Bytes& other);
        Bytes other;
        bool framesStay;  // the file read is still there to read them from
    };
    const auto writeInto = [](const std::string& path, const Bytes& other) { WriteFile(path, other); };
    const Case cases[] = {
        {"another movie moved over it",
         [](const std::string& path, const Bytes& other) {
             WriteFile(path + ".new", other);
             std::filesystem::rename(path + ".new", path);
         },
         BuildMovie(MovieOfFrames(6)).movie, true},
        {"another movie written into it", writeInto, BuildMovie(MovieOfFrames(6)).movie, false},
        {"another movie of its size written into it", writeInto, BuildMovie(otherPictures).movie, false},
        {"its atoms reordered in place", writeInto, BuildMovie(reordered).movie, false},
        {"bytes added to it",
         [](const std::string& path, const Bytes&) { std::ofstream(path, std::ios::app | std::ios::binary) << "more"; },
         {}, true},
    };
    for (const Case& c : cases) {
        const std::string path = Path("movie.mov");
        WriteFile(path, original);
        ScopedMovie movie;
        ASSERT_EQ(OpenFromPath(path, movie.out()), noErr) << c.how;
        if (!c.framesStay) {
            ASSERT_NE(c.other, original) << c.how;
        }
        c.change(path, c.other);
        const Bytes changed = ReadAll(path);
        EXPECT_EQ(SaveInPlace(movie.get()), invalidDataRef) << c.how;
        EXPECT_NE(GetMovieFileProblem().find("no longer the one the movie was read from"), std::string::npos) << c.how;
        EXPECT_EQ(ReadAll(path), changed) << c.how;
        if (!c.framesStay) continue;
        // Saved elsewhere, the movie still has every frame it read.
        const std::vector<Bytes> read = FramesShown(movie.get());
        ASSERT_EQ(SaveAs(movie.get(), Path("kept.mov"), true), noErr) << c.how;
        ScopedMovie kept;
        ASSERT_EQ(OpenFromPath(Path("kept.mov"), kept.out()), noErr) << c.how;
        EXPECT_EQ(FramesShown(kept.get()), read) << c.how;
        EXPECT_FALSE(read.empty()) << c.how;
    }
}

// Its own saves, whole or cut short by a full disk, leave the file the one
// the movie reads: the next save goes on.
TEST_F(MovieSaveFailures, TheMoviesOwnSavesDoNotCountAsAChange) {
    const std::string path = Path("movie.mov");
    WriteFile(path, BuildMovie(MovieOfFrames(5)).movie);
    ScopedMovie movie;
    ASSERT_EQ(OpenFromPath(path, movie.out()), noErr);
    ASSERT_EQ(SaveInPlace(movie.get()), noErr);
    const uintmax_t saved = std::filesystem::file_size(path);
    {
        // Room for part of the movie atom: the save writes some of it, then fails.
        const FileSizeLimit limit(saved + 16);
        EXPECT_NE(SaveInPlace(movie.get()), noErr);
    }
    EXPECT_GT(std::filesystem::file_size(path), saved) << "the failed save left bytes behind";
    ASSERT_EQ(SaveInPlace(movie.get()), noErr) << GetMovieFileProblem();
    EXPECT_EQ(GetMovieFileProblem(), "");
    ScopedMovie reopened;
    ASSERT_EQ(OpenFromPath(path, reopened.out()), noErr) << GetMovieFileProblem();
    EXPECT_EQ(FramesShown(reopened.get()), FramesShown(movie.get()));
}

TEST_F(MovieSaveFailures, AFailedSaveLeavesTheSystemsReason) {
    const std::string path = Path("movie.mov");
    WriteFile(path, BuildMovie(MovieOfFrames(5)).movie);
    ScopedMovie movie;
    ASSERT_EQ(OpenFromPath(path, movie.out()), noErr);
    const std::string tooLarge = std::strerror(EFBIG);
    struct Case {
        const char* what;
        OSErr (*save)(Movie movie, const std::string& folder);
        OSErr err;
        std::string problem;
    };
    const Case cases[] = {
        {"in place past the file size limit", [](Movie m, const std::string&) { return SaveInPlace(m); }, ioErr,
         tooLarge},
        {"flattened past it", [](Movie m, const std::string& f) { return SaveAs(m, f + "/flat.mov", true); }, ioErr,
         tooLarge},
        {"as a reference movie past it", [](Movie m, const std::string& f) { return SaveAs(m, f + "/ref.mov", false); },
         ioErr, tooLarge},
        {"into a missing folder", [](Movie m, const std::string& f) { return SaveAs(m, f + "/gone/flat.mov", true); },
         fnfErr, std::strerror(ENOENT)},
        {"over its own file", [](Movie m, const std::string& f) { return SaveAs(m, f + "/./movie.mov", true); },
         paramErr, "the movie's samples are read from that file"},
    };
    for (const Case& c : cases) {
        const FileSizeLimit limit(64);
        EXPECT_EQ(c.save(movie.get(), folder_.path().string()), c.err) << c.what;
        EXPECT_EQ(GetMovieFileProblem(), c.problem) << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(Path("flat.mov")));
    EXPECT_FALSE(std::filesystem::exists(Path("ref.mov")));
}

}  // namespace
