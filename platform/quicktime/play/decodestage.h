// A stage in front of a destination whose decompressors cannot take a
// track's samples as they are (a video output's world, whose codecs take the
// card's formats): a platform decompressor draws each sample into a picture
// of a format one of them does take, which then travels on in the sample's
// place, as the movie toolbox did for any codec it could decompress. The
// stage keeps one world to draw into and one sequence drawing there, made
// once; each picture is copied out of the world into the buffer its frame
// travels in, since the destination's codec may hold it for several frames.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "quicktime/play/frameledger.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/model/movies.h"
#include "quicktime/codecs/pixelsdescription.h"
#include "quicktime/play/undrawnsamples.h"

namespace quicktime {

struct PictureFormat;

// Fills the port's pixels with mid grey, in the formats whose grey is known
// (32-bit ARGB, 'RGBA', '2vuy'); others are left as they are.
void FillGrey(CGrafPtr port);
bool KnowsGrey(CGrafPtr port);

class DecodeStage {
public:
    // Looks for a stage for samples of `source`, drawn into the first of the
    // picture formats that a decompressor draws into `world`.
    DecodeStage(ImageDescriptionHandle source, CGrafPtr world);
    // A stage for samples nothing draws, for a world whose grey FillGrey
    // does not know (a video output's): each is a grey picture of the
    // world's size, so that a card shows grey, as the movie's window does,
    // rather than the picture its frame memory held before.
    explicit DecodeStage(CGrafPtr world);
    ~DecodeStage();
    DecodeStage(const DecodeStage&) = delete;
    DecodeStage& operator=(const DecodeStage&) = delete;
    // False when nothing draws the samples into any picture format taken
    // there, or their picture is too large for it.
    bool Found() const { return found_; }
    // Why a stage that could have been made was not; empty otherwise.
    const std::string& Problem() const { return problem_; }

    // What the pictures are: the destination's sequence is begun with it.
    ImageDescriptionHandle Picture() const { return picture_ ? picture_->get() : nullptr; }
    // The decompressor that draws the pictures into the world.
    Component Drawer() const { return drawer_; }
    size_t PictureBytes() const { return pictureBytes_; }
    // Draws the track's sample into `picture`, PictureBytes() long; the
    // error when the sample cannot be read or decompressed.
    OSErr DrawSample(Movie movie, uint32_t track, uint32_t sample, char* picture);

private:
    bool Try(const PictureFormat& format, ImageDescriptionHandle source, CGrafPtr world);
    // Pictures of `size`; without a source, grey ones.
    bool Try(const PictureFormat& format, ImageDescriptionHandle source, CGrafPtr world, const Rect& size);
    void Release();

    GWorldPtr pixels_ = nullptr;  // where the samples are drawn
    std::unique_ptr<PixelsDescription> picture_;
    Component drawer_ = nullptr;
    size_t pictureBytes_ = 0;
    bool found_ = false;
    ImageSequence sequence_ = 0;  // draws the samples into pixels_; none for grey
    std::string problem_;
    UndrawnSamples undrawn_;  // those the decompressor could not draw
    // Samples are read here and let go once drawn, so one buffer serves them all.
    std::shared_ptr<FrameLedger> samples_ = std::make_shared<FrameLedger>();
};

}  // namespace quicktime
