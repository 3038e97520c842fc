// The program itself, started offscreen on a simulated card and with none,
// with movies named on its command line: it opens them and keeps running.
#include <gtest/gtest.h>

#include "foundation/testroot.h"
#include "playerfixture.h"
#include "support/runprogram.h"

namespace {

TEST(PlayerProgram, OpensTheMoviesNamedOnASimulatedCardAndWithNone) {
    fnd::ScopedTestRoot root;
    const std::string movie = root.path() + "/bars.mov";
    moviefixture::WriteFile(movie, moviefixture::BuildMovie(playertest::GreyMovie(720, 486, 3)).movie);
    // A file that is no movie comes last: its error line says both were opened.
    const std::string notMovie = root.path() + "/notes.mov";
    moviefixture::WriteFile(notMovie, {1, 2, 3, 4});
    for (const char* cards : {"TARN_SIM_CARDS=8:TARN2", "TARN_SIM_CARDS="}) {
        const std::string run = RunProgramFor(TARN_TV_PROGRAM, {movie, notMovie}, root.path(),
                                              {cards, "TARN_ROOT=" + root.path()}, "couldn't open movie file");
        EXPECT_EQ(run.rfind("ran: ", 0), 0u) << cards << "\n" << run;
        EXPECT_NE(run.find("Error: TarnTV couldn't open movie file!"), std::string::npos) << cards << "\n" << run;
        EXPECT_EQ(run.find("bars.mov"), std::string::npos) << cards << ": the good movie opened quietly\n" << run;
    }
}

// Names are taken as the file system gives them: a movie whose name is not
// UTF-8 opens from the command line like any other.
TEST(PlayerProgram, OpensAMovieWhoseNameIsNotUtf8) {
    fnd::ScopedTestRoot root;
    const std::string movie = root.path() + "/clip-\xff\xfe-\xe9.mov";
    moviefixture::WriteFile(movie, moviefixture::BuildMovie(playertest::GreyMovie(64, 48, 3)).movie);
    const std::string notMovie = root.path() + "/notes.mov";
    moviefixture::WriteFile(notMovie, {1, 2, 3, 4});
    const std::string run = RunProgramFor(TARN_TV_PROGRAM, {movie, notMovie}, root.path(),
                                          {"TARN_SIM_CARDS=", "TARN_ROOT=" + root.path()}, "couldn't open movie file");
    EXPECT_EQ(run.rfind("ran: ", 0), 0u) << run;
    EXPECT_EQ(run.find("clip-"), std::string::npos) << "the movie was refused\n" << run;
    EXPECT_NE(run.find("notes.mov"), std::string::npos) << run;
}

}  // namespace
