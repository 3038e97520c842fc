// The media framework layer: the platform calls the suite's components and
// programs make, under the platform's names, declared here and built
// in-process on Linux. Each header is one area:
//
//   types.h            pointers, handles, sizes, Pascal strings, Rect, 64-bit
//                      time values, paramErr
//   fixmath.h          FixMul, FixRatio (a zero denominator saturates), X2Fix
//   pascalstring.h     c2pstrcpy
//   process.h          GetCurrentProcess, GetProcessInformation; the program's
//                      signature and type are set with SetProcessSignature
//   gestalt.h          Gestalt: the vector unit ('ppcf') and the version ('qtim');
//                      ScopedGestaltFailure for tests
//   hosttime.h         AbsoluteToNanoseconds, the audio host time: one clock
//   atomic.h           CompareAndSwap
//   memory.h           NewPtr, NewHandle and friends, MemError per thread,
//                      block moves; ScopedAllocationFailure for tests
//   components.h       the component manager: registration with resources,
//                      find by description, open/close, refcons, storage,
//                      dispatch, delegation, targets; a reset for tests
//   componentcall.h    parameter blocks: CallComponent, ParamWord and the
//                      ComponentFunction adapter for dispatch tables
//   atoms.h            atom containers
//   timebase.h         time records, time bases on a master clock, rate
//                      changes and their status, scale conversion
//   clockcomponent.h   the clock selectors and the microsecond clock
//   imagedescription.h image descriptions and their extensions
//   pixelformat.h      the pixel-format table (ICMSet/GetPixelFormatInfo) and
//                      the gamma levels of Rec. 709 and Rec. 601
//   gworld.h           pixel maps, ports, offscreen worlds
//   codecrecords.h     the image codec's records (info, capabilities,
//                      decompress and compress parameters, frame times)
//   digitizerrecords.h the digitizer's compression list and information
//   timecode.h         timecode definitions and records
//   hostscaler.h       the host application's 4:2:2 decompressor, used as a
//                      scaler through its private selector
//   imagecodec.h       codec selectors, codec errors, completion and
//                      capability flags, and the client calls that drive a
//                      codec (pre/band compress and decompress, sub-codec
//                      bands, work functions)
//   imagesequences.h   compression and decompression sequences: codec
//                      choice, special scaling through an intermediate,
//                      completions from any thread (ICMDecompressComplete)
//   baseimagedecompressor.h  the base image decompressor ('imdc'/'base')
//                      that drives a sub-codec band by band
//   componentroutes.h  dispatch tables as data for the layer's components
//   componentmodules.h loading the component modules of the root's
//                      components folder; TarnRegisterComponentModule
//   platformcomponents.h  RegisterPlatformComponents: the platform's own
//                      components in one call
//   dv/dvcodecs.h      DV and DVCPRO HD compressors and decompressors over
//                      libavcodec (dv/dvprofiles.h: the profiles by type)
//   videooutput.h      video output selectors and client calls, and the
//                      base video output ('vout'/'base')
//   cfstring.h         a reference-counted string (CFStringRef)
//   audiodevices.h     the audio device list and properties (simulated
//                      devices for tests), SndManagerStatus
//   soundoutput.h      the audio device's sound output ('sdev'/'halx') and
//                      SoundComponentGetInfo
//   dialogs.h          dialog items as controls, 'DITL' resources appended
//                      to a dialog
//   hostcompressors.h  the host application's uncompressed compressors
//                      ('imco'/'2vuy' and 'v210' of 'KeyG'), for the
//                      digitizer's compressor map
//   movies.h           movies read from files by reference: tracks, media,
//                      samples, descriptions, edit-list time, interesting times
//   timecodemedia.h    the timecode media handler: timecode at a media time,
//                      frame numbers to records and text, the show flag
//   moviecreate.h      new movies, tracks, media and samples (held in memory
//                      until a save), edits of media into tracks, track
//                      references, track enabling
//   movieedit.h        copy, cut, clear and paste through the selection,
//                      moving edit-list entries only
//   moviestorage.h     saving a movie in place, as a reference movie and
//                      flattened (data references, storage), the selection,
//                      the changed flag, PutMovieIntoHandle
//   movieplayback.h    movies at play: time, rate, master clock, active
//                      segment, MoviesTask; the sound output of a media
//   moviecallbacks.h   callbacks at a movie's extremes, fired by MoviesTask
//   moviecontroller.h  movie controllers: actions through an action filter,
//                      the transport, play selection only, copy and paste
//   pictures/picturecodecs.h  the platform's '2vuy', 'v210', 'raw ', 'jpeg'
//                      and 'mjpa' decompressors over libavcodec
//
// The movie calls' own pieces, not for callers: moviebytes.h (file and
// memory bytes), movieatoms.h (bounded atom reading), moviemodel.h,
// movieparse.h (the model read from a file), playbackstate.h (what a movie
// at play keeps), framerouting.h, trackrouter.h, decodestage.h, trackframes.h
// and frameledger.h (how a movie's frames reach their destination),
// pixelsdescription.h (the description of an intermediate's pixels),
// platformdecompressors.h (what the layer's own decompressors share), moviewrite.h (the model written back as a movie atom),
// editlist.h (edit lists changed in movie time), movielayout.h (what a
// save writes), moviefileio.h (writing files, replacing a destination),
// sampletable.h,
// sampledescriptions.h (stored and handed-out forms), movietime.h (time
// through edit lists), moviecalls.h (identifiers, the lock, sample reads).
#pragma once

#include "quicktime/toolbox/atomic.h"
#include "quicktime/toolbox/audiodevices.h"
#include "quicktime/toolbox/atoms.h"
#include "quicktime/codecs/baseimagedecompressor.h"
#include "quicktime/toolbox/cfstring.h"
#include "quicktime/time/clockcomponent.h"
#include "quicktime/codecs/codecrecords.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/components/componentmodules.h"
#include "quicktime/components/componentroutes.h"
#include "quicktime/components/components.h"
#include "quicktime/toolbox/dialogs.h"
#include "quicktime/components/digitizerrecords.h"
#include "quicktime/dv/dvcodecs.h"
#include "quicktime/toolbox/fixmath.h"
#include "quicktime/toolbox/gestalt.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/codecs/hostcompressors.h"
#include "quicktime/codecs/hostscaler.h"
#include "quicktime/time/hosttime.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagedescription.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/time/moviecallbacks.h"
#include "quicktime/play/moviecontroller.h"
#include "quicktime/movies/moviecreate.h"
#include "quicktime/movies/movieedit.h"
#include "quicktime/play/movieplayback.h"
#include "quicktime/model/movies.h"
#include "quicktime/movies/moviestorage.h"
#include "quicktime/toolbox/pascalstring.h"
#include "quicktime/pictures/picturecodecs.h"
#include "quicktime/toolbox/pixelformat.h"
#include "quicktime/platformcomponents.h"
#include "quicktime/toolbox/process.h"
#include "quicktime/play/soundoutput.h"
#include "quicktime/time/timebase.h"
#include "quicktime/time/timecode.h"
#include "quicktime/movies/timecodemedia.h"
#include "quicktime/toolbox/types.h"
#include "quicktime/play/videooutput.h"
