// Editing a movie through its selection. Edits move edit-list entries,
// never samples: a copy is a scrap movie sharing the source's media and
// data references (it lives until disposed of, and disposing of it leaves
// the source intact); clear takes the range out of every track, later edits
// moving earlier; paste clears a non-empty selection, then puts each pasted
// track into the destination track that shows the same media, or into a new
// track, and gives every destination track that receives nothing an empty
// edit of the pasted length, so the tracks stay in step. An edit whose
// result would not fit a 32-bit movie time fails (paramErr) and changes
// nothing. Every edit sets the movie's changed flag.
#pragma once

#include "quicktime/model/movies.h"

Movie CopyMovieSelection(Movie theMovie);
Movie CutMovieSelection(Movie theMovie);
void ClearMovieSelection(Movie theMovie);
// Afterwards the selection is the pasted range.
void PasteMovieSelection(Movie theMovie, Movie src);
