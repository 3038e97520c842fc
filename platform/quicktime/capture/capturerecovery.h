// Reading back a capture cut short: a movie file whose samples were being
// written as they were added (samplewriter.h) and whose movie was never
// added to it. Its journal (capturejournal.h) says what the samples are;
// the samples wholly in the file are taken, each track showing all of its
// media once, and the movie is marked changed so that a save in place gives
// the file its movie. A journal that does not belong to the file (another
// capture's), or that is damaged part-way, gives what it held before that.
#pragma once

#include <memory>
#include <string>

#include "quicktime/model/moviebytes.h"
#include "quicktime/model/moviemodel.h"

namespace quicktime {

// The movie of the capture in `file` (at `path`), from its journal; null
// when the file is no capture of ours, holds a movie, or has no journal of
// its own.
// `notice` receives what was recovered, to tell the user, or why nothing
// could be.
std::unique_ptr<MovieData> RecoverCapture(std::shared_ptr<const MovieBytes> file, const std::string& path,
                                          std::string* notice);

// A movie read from `file` (at `path`), saved by a capture that went on
// after the save and was cut short: the samples its journal names after
// the saved movie are added to it, each track showing them after its end,
// and the movie is marked changed; false, the movie as it was, when there
// are none (the file ends with its movie, or the journal names nothing
// there, belongs to another capture or is still being written). `notice`
// receives what was recovered.
bool RecoverAfterSave(MovieData& movie, std::shared_ptr<const MovieBytes> file, const std::string& path,
                      std::string* notice);

// Once the movie file open as `movieFd` (at `path`) holds its movie, its
// capture's journal is no longer needed: removed, when it is that
// capture's, from the folder the movie file is in, whatever the path names
// meanwhile.
void RemoveCaptureJournal(int movieFd, const std::string& path);

// The movie a journal's bytes describe, for samples in `file`; null, with
// `notice` saying why, when it describes none. The journal is outside input.
// With `noneIsEmpty`, a whole journal that names no sample that reached the
// file (a capture cut short before its first were safe on the disk) gives an
// empty movie, which a save in place makes whole.
std::unique_ptr<MovieData> MovieFromJournal(const uint8_t* journal, size_t size,
                                            std::shared_ptr<const MovieBytes> file, std::string* notice,
                                            bool noneIsEmpty = false);

// Adds what a journal's bytes describe to `movie`, for samples in `file`
// from `dataFrom` on: to the movie's tracks it names, or to new ones; false,
// with `notice` saying why and the movie as it was, when it adds no sample.
bool AddFromJournal(MovieData& movie, const uint8_t* journal, size_t size, std::shared_ptr<const MovieBytes> file,
                    uint64_t dataFrom, std::string* notice);

}  // namespace quicktime
