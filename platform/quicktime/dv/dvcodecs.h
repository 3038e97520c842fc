// The platform's DV and DVCPRO HD codecs over libavcodec: a compressor
// ('imco') and a decompressor ('imdc') for each type of dvprofiles.h,
// manufacturer 'appl'.
//
// The compressor takes a '2vuy' pixel map of the coded or the displayed
// raster (DVCPRO HD pictures are resampled to the coded width) and rewrites
// the description: type, vendor 'appl', depth 24, the frame's size as data
// size and the displayed raster. Other sizes answer codecErr.
//
// The decompressor draws a frame into a '2vuy' or 32-bit ARGB pixel map of
// any size. A frame shorter than its profile, or one libavcodec refuses,
// answers codecErr and draws nothing. Only the video blocks are decoded:
// VAUX and subcode packs neither change the picture nor are changed.
//
// Each instance keeps its own codec context, so a sequence has its own.
#pragma once

namespace quicktime {

void RegisterDVCodecs();

}  // namespace quicktime
