#include "movieview/movieobject.h"

namespace movieview {

namespace {

// The movie file stays open only while the movie is read from it; the movie
// keeps its own access to its data.
class MovieFile {
public:
    explicit MovieFile(const std::string& path) : error_(OpenMovieFile(path, &refNum_, fsRdPerm)) {}
    ~MovieFile() {
        if (error_ == noErr) CloseMovieFile(refNum_);
    }
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;
    OSErr error() const { return error_; }
    int16_t refNum() const { return refNum_; }

private:
    int16_t refNum_ = 0;
    OSErr error_;
};

}  // namespace

MovieObject::MovieObject(const std::string& path) {
    const MovieFile file(path);
    if ((openError_ = file.error()) != noErr) {
        openProblem_ = GetMovieFileProblem();
        return;
    }
    Movie movie = nullptr;
    openError_ = NewMovieFromFile(&movie, file.refNum(), nullptr, nullptr, 0, nullptr);
    if (openError_ == noErr) {
        movie_.reset(movie);
        openNotice_ = GetMovieFileNotice();
    } else
        openProblem_ = GetMovieFileProblem();
}

}  // namespace movieview
