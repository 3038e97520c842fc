// The toolkit's movie object: one toolbox movie opened from a movie file by
// reference (its samples stay in their files and are read when played), held
// for as long as the object lives and disposed of with it. The player's movie
// model derives from it.
#pragma once

#include <memory>
#include <string>

#include "quicktime/model/movies.h"

namespace movieview {

class MovieObject {
public:
    // Opens the movie at `path`. When the file cannot be opened, or is not a
    // movie the layer reads, qtMovie() is null, openError() answers the code
    // and openProblem() says why in words.
    explicit MovieObject(const std::string& path);
    virtual ~MovieObject() = default;
    MovieObject(const MovieObject&) = delete;
    MovieObject& operator=(const MovieObject&) = delete;

    // The toolbox movie, owned by this object (null when the open failed).
    Movie qtMovie() const { return movie_.get(); }
    OSErr openError() const { return openError_; }
    const std::string& openProblem() const { return openProblem_; }
    // What the open did to make the file a movie, to tell the user (a
    // capture cut short, read back from its journal); empty otherwise.
    const std::string& openNotice() const { return openNotice_; }

private:
    struct Dispose {
        void operator()(Movie movie) const { DisposeMovie(movie); }
    };
    std::unique_ptr<MovieRecord, Dispose> movie_;
    OSErr openError_ = noErr;
    std::string openProblem_;
    std::string openNotice_;
};

}  // namespace movieview
