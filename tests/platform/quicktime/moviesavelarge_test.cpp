// Saving in place a movie whose last atom runs open-ended past 4 GB with no
// room for a 64-bit size: the file is rewritten beside itself and renamed
// over the original. The files are sparse (a few MB of samples on either
// side of a 4 GB hole), so the copy costs only their data.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "filesizelimit.h"
#include "foundation/files.h"
#include "movietestsupport.h"
#include "quicktime/movies/moviestorage.h"

using namespace moviefixture;
using namespace movietest;

namespace {

constexpr uint32_t kSamples = 8, kSampleBytes = 256 << 10, kDuration = 100;
// Moves the second half of the samples past 4 GB, by an amount no block size divides.
constexpr uint64_t kGap = (uint64_t{1} << 32) + 12345;

struct TopAtom {
    uint32_t type = 0;
    uint64_t offset = 0, size = 0;
    uint32_t headerSize = 0;
};

// The file's top-level atoms, read header by header (the file is too large to read whole).
std::vector<TopAtom> TopAtomsOf(const std::string& path) {
    const uint64_t fileSize = std::filesystem::file_size(path);
    std::vector<TopAtom> atoms;
    for (uint64_t at = 0; at + 8 <= fileSize;) {
        const Bytes header = ReadAt(path, at, 16);
        TopAtom atom{load_be32(&header[4]), at, load_be32(&header[0]), 8};
        if (atom.size == 1) atom = {atom.type, at, load_be64(&header[8]), 16};
        if (atom.size == 0) atom.size = fileSize - at;
        atoms.push_back(atom);
        if (atom.size < atom.headerSize) break;
        at += atom.size;
    }
    return atoms;
}

std::vector<uint32_t> TypesOf(const std::vector<TopAtom>& atoms) {
    std::vector<uint32_t> types;
    for (const TopAtom& atom : atoms) types.push_back(atom.type);
    return types;
}

// A movie whose 'mdat' is stored open-ended (size 0) and runs past 4 GB:
// half the samples near its start, the rest past the hole.
struct SparseMovie {
    std::vector<Bytes> samples = NumberedSamples(kSamples, kSampleBytes, 1);
    Bytes head, tail;  // the bytes before the hole, and after it from tailAt
    uint64_t tailAt = 0;
    uint64_t mdat = 0;

    SparseMovie() {
        MovieRecipe recipe;
        recipe.moovFirst = true;
        recipe.chunkOffsets64 = true;
        recipe.tracks = {SmallVideo(kSamples, kDuration)};
        recipe.tracks[0].samples = samples;
        recipe.tracks[0].samplesPerChunk = 2;
        Bytes file = BuildMovie(recipe).movie;
        mdat = FindAtom(file, {'mdat'});
        store_be32(&file[mdat], 0);
        const size_t co64 = FindAtom(file, {'moov', 'trak', 'mdia', 'minf', 'stbl', 'co64'});
        const size_t split = load_be64(&file[co64 + 16 + 8 * 2]);
        for (size_t chunk = 2; chunk < kSamples / 2; ++chunk) {
            uint8_t* entry = &file[co64 + 16 + 8 * chunk];
            store_be64(entry, load_be64(entry) + kGap);
        }
        head.assign(file.begin(), file.begin() + static_cast<long>(split));
        tail.assign(file.begin() + static_cast<long>(split), file.end());
        tailAt = split + kGap;
    }
    uint64_t Size() const { return tailAt + tail.size(); }

    bool Write(const std::string& path) const {
        const fnd::FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        return ::pwrite(fd.get(), head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
               ::pwrite(fd.get(), tail.data(), tail.size(), static_cast<off_t>(tailAt)) == static_cast<ssize_t>(tail.size());
    }
    // Whether a file of this movie's size keeps its hole.
    bool Sparse(const struct stat& st) const { return static_cast<uint64_t>(st.st_blocks) * 512 < 4 * (head.size() + tail.size()); }
};

// Whether files in the folder keep holes: a byte written 16 MB into a new file takes a block or two.
bool KeepsHoles(const std::filesystem::path& folder) {
    const std::string probe = (folder / "probe").string();
    struct stat st {};
    bool sparse = false;
    {
        const fnd::FileDescriptor fd(::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        sparse = ::pwrite(fd.get(), "x", 1, 16 << 20) == 1 && ::fstat(fd.get(), &st) == 0 && st.st_blocks * 512 < (1 << 20);
    }
    std::filesystem::remove(probe);
    return sparse;
}

size_t FilesIn(const std::filesystem::path& folder) { return fnd::directoryContents(folder.string()).value_or(std::vector<std::string>{}).size(); }

// Every video sample of the movie, read by its media time.
std::vector<Bytes> SamplesOf(Movie movie) {
    const Media media = MediaOfType(movie, VideoMediaType);
    std::vector<Bytes> samples;
    for (TimeValue t = 0; t < GetMediaDuration(media); t += kDuration) {
        ScopedHandle data;
        if (GetMediaSample(media, data.get(), 0, nullptr, t, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr) != noErr) break;
        samples.emplace_back(*data.get(), *data.get() + GetHandleSize(data.get()));
    }
    return samples;
}

class MovieSaveLarge : public ::testing::Test {
protected:
    void SetUp() override {
        if (!KeepsHoles(folder_.path())) GTEST_SKIP() << "the test folder's file system keeps no sparse files";
        ASSERT_TRUE(movie_.Write(path_));
    }
    testsupport::OutsideFolder folder_;
    const std::string path_ = (folder_.path() / "open-ended.mov").string();
    const SparseMovie movie_;
};

TEST_F(MovieSaveLarge, AnOpenEndedAtomWithoutRoomForA64BitSizeIsRewrittenWithEverySample) {
    std::vector<Bytes> shown;
    {
        ScopedMovie movie;
        ASSERT_EQ(OpenFromPath(path_, movie.out()), noErr) << GetMovieFileProblem();
        ASSERT_EQ(SamplesOf(movie.get()), movie_.samples);
        ASSERT_EQ(AddHiddenTimecodeTrack(movie.get(), kDuration), noErr);
        SetMovieSelection(movie.get(), 200, 300);
        shown = FramesShown(movie.get());

        Handle ref = nullptr;
        OSType type = 0;
        ASSERT_EQ(GetMovieDefaultDataRef(movie.get(), &ref, &type), noErr);
        DataHandler storage = nullptr;
        ASSERT_EQ(OpenMovieStorage(ref, type, kDataHCanRead | kDataHCanWrite, &storage), noErr);
        DisposeHandle(ref);
        ASSERT_EQ(UpdateMovieInStorage(movie.get(), storage), noErr);

        // The 'mdat' now has a 16-byte header with its real size, and its samples lie 8 bytes on.
        const std::vector<TopAtom> atoms = TopAtomsOf(path_);
        EXPECT_EQ(TypesOf(atoms), (std::vector<uint32_t>{'ftyp', 'free', 'mdat', 'mdat', 'moov'}));
        ASSERT_EQ(atoms.size(), 5u);
        EXPECT_EQ(atoms[2].offset, movie_.mdat);
        EXPECT_EQ(atoms[2].headerSize, 16u);
        EXPECT_EQ(atoms[2].size, movie_.Size() - movie_.mdat + 8);
        EXPECT_EQ(ReadAt(path_, movie_.tailAt + 8, movie_.tail.size()), movie_.tail);
        struct stat st {};
        ASSERT_EQ(::stat(path_.c_str(), &st), 0);
        EXPECT_TRUE(movie_.Sparse(st)) << "the hole was written out: " << st.st_blocks * 512 << " bytes";
        EXPECT_EQ(FilesIn(folder_.path()), 1u) << "a temporary file was left";

        // The open movie reads its samples where they now are, and the storage writes to the new file.
        EXPECT_EQ(SamplesOf(movie.get()), movie_.samples);
        EXPECT_EQ(FramesShown(movie.get()), shown);
        SetMovieSelection(movie.get(), 100, 400);
        EXPECT_EQ(UpdateMovieInStorage(movie.get(), storage), noErr);
        EXPECT_EQ(CloseMovieStorage(storage), noErr);
        EXPECT_EQ(TypesOf(TopAtomsOf(path_)), (std::vector<uint32_t>{'ftyp', 'free', 'mdat', 'mdat', 'free', 'moov'}));
    }
    ScopedMovie reopened;
    ASSERT_EQ(OpenFromPath(path_, reopened.out()), noErr) << GetMovieFileProblem();
    EXPECT_EQ(SamplesOf(reopened.get()), movie_.samples);
    EXPECT_EQ(FramesShown(reopened.get()), shown);
    TimeValue selection = 0, duration = 0;
    GetMovieSelection(reopened.get(), &selection, &duration);
    EXPECT_EQ(selection, 100);
    EXPECT_EQ(duration, 400);
    const Track timecode = TrackOfType(reopened.get(), TimeCodeMediaType);
    ASSERT_NE(timecode, nullptr);
    ScopedHandle sample;
    ASSERT_EQ(GetMediaSample(GetTrackMedia(timecode), sample.get(), 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                             nullptr),
              noErr);
    ASSERT_EQ(GetHandleSize(sample.get()), 4);
    EXPECT_EQ(load_be32(*sample.get()), 0u);
}

TEST_F(MovieSaveLarge, ARewriteThatFailsLeavesTheFileAsItWas) {
    struct stat before {};
    ASSERT_EQ(::stat(path_.c_str(), &before), 0);
    ScopedMovie movie;
    ASSERT_EQ(OpenFromPath(path_, movie.out()), noErr) << GetMovieFileProblem();
    ASSERT_EQ(AddHiddenTimecodeTrack(movie.get(), kDuration), noErr);
    struct Case {
        const char* name;
        rlim_t limit;
    };
    // The copy fails at its first bytes, and past the hole after copying the samples before it.
    for (const Case& c : {Case{"no room at all", 4096}, Case{"no room past 1 GB", rlim_t{1} << 30}}) {
        {
            const FileSizeLimit limit(c.limit);
            EXPECT_NE(SaveInPlace(movie.get()), noErr) << c.name;
        }
        struct stat after {};
        ASSERT_EQ(::stat(path_.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(after.st_size, before.st_size) << c.name;
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << c.name;
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << c.name;
        EXPECT_EQ(ReadAt(path_, 0, movie_.head.size()), movie_.head) << c.name;
        EXPECT_EQ(ReadAt(path_, movie_.tailAt, movie_.tail.size()), movie_.tail) << c.name;
        EXPECT_EQ(FilesIn(folder_.path()), 1u) << c.name << ": a temporary file was left";
        EXPECT_EQ(SamplesOf(movie.get()), movie_.samples) << c.name;
    }
    // A folder that takes no new file; the superuser writes there all the same.
    if (::geteuid() != 0) {
        std::filesystem::permissions(folder_.path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
        EXPECT_NE(SaveInPlace(movie.get()), noErr);
        std::filesystem::permissions(folder_.path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        EXPECT_EQ(ReadAt(path_, 0, movie_.head.size()), movie_.head);
    }
    // Once the file can be written, the same edits are saved.
    ASSERT_EQ(SaveInPlace(movie.get()), noErr);
    EXPECT_EQ(SamplesOf(movie.get()), movie_.samples);
    ScopedMovie reopened;
    ASSERT_EQ(OpenFromPath(path_, reopened.out()), noErr) << GetMovieFileProblem();
    EXPECT_EQ(SamplesOf(reopened.get()), movie_.samples);
    EXPECT_NE(TrackOfType(reopened.get(), TimeCodeMediaType), nullptr);
}

}  // namespace
