// Compression and decompression sequences: a codec instance opened for a run
// of frames of one description, driven band by band as the platform's image
// compression manager drives it. Sequences live in one table that any thread
// may use; a codec may complete frames on its own thread (ICMDecompressComplete)
// while the client begins and ends other sequences.
#pragma once

#include <cstdint>

#include "quicktime/codecs/codecrecords.h"
#include "quicktime/components/components.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/codecs/imagedescription.h"

using CompressorComponent = Component;
using DecompressorComponent = Component;
using CodecFlags = int32_t;
using CTabHandle = void**;  // colour tables: none here
using GDHandle = void**;    // graphics devices: none here
using RgnHandle = void**;   // masks: none here

// Ask for any codec of the type rather than a given one: the registered
// codecs of the type are tried in registration order.
inline const Component anyCodec = nullptr;
inline const Component bestSpeedCodec = reinterpret_cast<Component>(intptr_t{-1});

// Opens the codec (or the first compressor of cType), fills the
// description's header for the source rectangle (type, width, height,
// depth, qualities) and lets the codec prepare and rewrite it.
OSErr CompressSequenceBegin(ImageSequence* seqID, PixMapHandle src, PixMapHandle prev, const Rect* srcRect,
                            const Rect* prevRect, int16_t colorDepth, CodecType cType, CompressorComponent codec,
                            CodecQ spatialQuality, CodecQ temporalQuality, int32_t keyFrameRate, CTabHandle ctable,
                            CodecFlags flags, ImageDescriptionHandle desc);
// Compresses one frame, as one band, into data, which must hold the
// codec's maximum compression size. *dataSize is the codec's compressed
// size, or the description's data size when the codec leaves it 0.
OSErr CompressSequenceFrame(ImageSequence seqID, PixMapHandle src, const Rect* srcRect, CodecFlags flags,
                            Ptr data, int32_t* dataSize, uint8_t* similarity,
                            ICMCompletionProcRecord* asyncCompletionProc);

// Picks the decompressor (a given one, or the first of the description's
// type that accepts the destination port's pixel format) and prepares it to
// draw into the port. A codec that asks for special scaling decompresses
// into an intermediate world of the size it asks for, which is scaled into
// the port once the frame completes.
OSErr DecompressSequenceBeginS(ImageSequence* seqID, ImageDescriptionHandle desc, Ptr data, int32_t dataSize,
                               CGrafPtr port, GDHandle gdh, const Rect* srcRect, MatrixRecord* matrix, int16_t mode,
                               RgnHandle mask, CodecFlags flags, CodecQ accuracy, DecompressorComponent codec);
// Decompresses one frame. With a completion record the codec may finish
// later and on another thread; without one the frame is done on return.
OSErr DecompressSequenceFrameWhen(ImageSequence seqID, Ptr data, int32_t dataSize, CodecFlags inFlags,
                                  CodecFlags* outFlags, ICMCompletionProcRecord* asyncCompletionProc,
                                  const ICMFrameTimeRecord* frameTime);
OSErr DecompressSequenceFrameS(ImageSequence seqID, Ptr data, int32_t dataSize, CodecFlags inFlags,
                               CodecFlags* outFlags, ICMCompletionProcRecord* asyncCompletionProc);

// Closes the sequence's codec and forgets it; paramErr for an unknown one.
OSErr CDSequenceEnd(ImageSequence seqID);
// The sequence's codec told its time base, asked to flush the frames it
// holds (it completes them), and asked whether it still holds any: 1 busy,
// 0 idle (also for a codec without the selector), or the codec's error.
// paramErr for an unknown sequence.
OSErr CDSequenceSetTimeBase(ImageSequence seqID, void* base);
OSErr CDSequenceFlush(ImageSequence seqID);
OSErr CDSequenceBusy(ImageSequence seqID);

// Called by a codec when a frame it took asynchronously is done: runs the
// completion procedure of the record (nothing when it has none). A
// sequence's frame carries a record of the manager's, which the codec may
// copy: completing through a copy finishes that frame, and completing a
// frame again does nothing.
void ICMDecompressComplete(ImageSequence seqID, OSErr err, int16_t flag, ICMCompletionProcRecord* completionRtn);
// The destination's pixels need no locking here.
OSErr ICMSequenceLockBits(ImageSequence seqID, PixMapPtr dst, int32_t flags);
OSErr ICMSequenceUnlockBits(ImageSequence seqID, int32_t flags);
