// Movie controllers: the transport and editing of one movie. A controller
// draws nothing (the movie view draws its bar and hands the controller what
// its keys, buttons and bar ask for through MCTransport). Every action, the
// ones the controller makes for its own transport included, goes through
// MCDoAction, so an action filter sees each before it is carried out; a
// filter may change the action's time record in place, and answering false
// lets the controller carry the action out with the changed values.
// Parameter words are pointer-sized.
#pragma once

#include <cstdint>

#include "quicktime/model/movies.h"
#include "quicktime/time/timebase.h"

struct MovieControllerRecord;
using MovieController = MovieControllerRecord*;

using MCActionFilterWithRefConUPP = Boolean (*)(MovieController mc, int16_t action, void* params, intptr_t refCon);
inline MCActionFilterWithRefConUPP NewMCActionFilterWithRefConUPP(MCActionFilterWithRefConUPP routine) {
    return routine;
}
inline void DisposeMCActionFilterWithRefConUPP(MCActionFilterWithRefConUPP) {}

// The actions, with what their parameter word holds.
enum : int16_t {
    mcActionActivate = 3,                // nothing
    mcActionPlay = 8,                    // the rate, 16.16, in the word; 0 stops
    mcActionGoToTime = 12,               // TimeRecord*
    mcActionSetSelectionBegin = 29,      // TimeRecord*
    mcActionSetSelectionDuration = 30,   // TimeRecord*
    mcActionSetFlags = 38,               // the flags, in the word
    mcActionGetFlags = 39,               // int32_t*, filled
    mcActionGetSelectionBegin = 53,      // TimeRecord*, filled
    mcActionPrerollAndPlay = 55,         // the rate, 16.16, in the word
};

constexpr int32_t mcFlagSuppressStepButtons = 2;

// What the controller's own keys, buttons and bar ask for; each becomes a
// play or go-to-time action.
enum class MCTransport {
    playOrStop,     // play prerolled at the normal rate, or stop a playing movie
    stepForward,    // stop, then the next visual frame's start
    stepBackward,   // stop, then the previous visual frame's start
    goToBeginning,  // the play range's start
    goToEnd,        // the play range's end
    barTime,        // the time given, where the bar was clicked or dragged
};

// Null without memory or for an unknown movie. The movie stays the caller's.
MovieController NewMovieController(Movie theMovie, const Rect* movieRect, int32_t someFlags);
void DisposeMovieController(MovieController mc);
Movie MCGetMovie(MovieController mc);

// Answers the action's result; an action the filter took answers noErr;
// paramErr for an action not listed above or a missing record.
ComponentResult MCDoAction(MovieController mc, int16_t action, void* params);
ComponentResult MCSetActionFilterWithRefCon(MovieController mc, MCActionFilterWithRefConUPP filter,
                                            intptr_t refCon);
ComponentResult MCTransportAction(MovieController mc, MCTransport what, TimeValue barTime);

Boolean MCIsPlaying(MovieController mc);
// While on, playback, going to the beginning or end and times asked for keep
// within the selection (the whole movie while the selection is empty).
ComponentResult MCSetPlaySelection(MovieController mc, Boolean selectionOnly);
Boolean MCGetPlaySelection(MovieController mc);

// Runs the movie's task.
ComponentResult MCIdle(MovieController mc);
// The movie was changed behind the controller (edited, given a new world):
// its play range is taken again and its frame drawn again.
ComponentResult MCMovieChanged(MovieController mc, Movie m);

// Editing through the movie's selection. Copy and cut answer a new movie
// (the caller's) holding the selection and keep a copy as the scrap; paste
// puts a given movie, or the scrap when null, at the selection.
Movie MCCopy(MovieController mc);
Movie MCCut(MovieController mc);
ComponentResult MCPaste(MovieController mc, Movie srcMovie);
ComponentResult MCClear(MovieController mc);
