// Draws the block diagram's pictures into a folder (the source tree's
// resources/ when they change):
//   TarnControlPanelArt <folder>
// "ChromeBackground", brushed metal with a fine horizontal grain, larger
// than the diagram; and the frame buffer's icons "FrameBufferWidgetNormal",
// "Hilite" and "Select", 75 x 100, a stack of frames on a plate. The
// diagram uses only the normal icon's size. The same program always draws
// the same pictures: the grain comes from a fixed-seed generator.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "appkit/bezierpath.h"
#include "appkit/testharness.h"
#include "appkit/view.h"
#include "appkit/window.h"

namespace {

using appkit::Color;
using appkit::GraphicsContext;
using appkit::Rect;

// A view that draws what it is given.
class ArtView : public appkit::View {
public:
    ArtView(const Rect& frame, std::function<void(GraphicsContext&, appkit::Size)> draw)
        : appkit::View(frame), draw_(std::move(draw)) {}
    bool isOpaque() const override { return true; }
    void drawRect(GraphicsContext& gc, const Rect&) override { draw_(gc, bounds().size); }

private:
    std::function<void(GraphicsContext&, appkit::Size)> draw_;
};

// Numerical Recipes' linear congruential generator: the same numbers on
// every machine.
class Grain {
public:
    float next() {
        state_ = state_ * 1664525u + 1013904223u;
        return float(state_ >> 8) / float(1u << 24);
    }
    float between(float low, float high) { return low + (high - low) * next(); }

private:
    uint32_t state_ = 0x7A52u;
};

Color Grey(float level, float blueTint = 0) { return Color::calibrated(level, level, level + blueTint, 1); }

// Streaks of slightly different greys along every row, over a slow sheen
// that runs across the rows as on a brushed plate.
void DrawBrushedMetal(GraphicsContext& gc, appkit::Size size) {
    Grain grain;
    for (int row = 0; row < int(size.height); ++row) {
        const float sheen = 0.035f * std::sin(float(row) / 41.0f) + 0.02f * std::sin(float(row) / 13.0f);
        float x = 0;
        while (x < size.width) {
            const float length = grain.between(6, 140);
            gc.setColor(Grey(0.76f + sheen + grain.between(-0.05f, 0.05f), 0.012f));
            gc.fillRect({x, float(row), length, 1});
            x += length;
        }
    }
}

struct IconLook {
    Color plate;
    Color edge;
    Color frame;
};

// Three frames stacked back to front on a rounded plate.
void DrawFrameStack(GraphicsContext& gc, appkit::Size size, const IconLook& look) {
    gc.setColor(Grey(0.93f));
    gc.fillRect({{0, 0}, size});
    appkit::BezierPath plate;
    const Rect p{1.5f, 1.5f, size.width - 3, size.height - 3};
    plate.moveTo({p.midX(), p.minY()});
    plate.arcFromPointToPoint({p.maxX(), p.minY()}, {p.maxX(), p.maxY()}, 8);
    plate.arcFromPointToPoint({p.maxX(), p.maxY()}, {p.minX(), p.maxY()}, 8);
    plate.arcFromPointToPoint({p.minX(), p.maxY()}, {p.minX(), p.minY()}, 8);
    plate.arcFromPointToPoint({p.minX(), p.minY()}, {p.midX(), p.minY()}, 8);
    plate.closePath();
    plate.setLineWidth(2);
    gc.setColor(look.plate);
    gc.fill(plate);
    gc.setColor(look.edge);
    gc.stroke(plate);

    for (int i = 2; i >= 0; --i) {
        const float shift = 9.0f * float(i);
        appkit::BezierPath frame = appkit::BezierPath::rect({12 + shift, 52 - shift, 38, 28});
        frame.setLineWidth(1);
        const float fade = 1 - 0.12f * float(i);
        gc.setColor(Color::calibrated(look.frame.red * fade, look.frame.green * fade, look.frame.blue * fade, 1));
        gc.fill(frame);
        gc.setColor(look.edge);
        gc.stroke(frame);
    }
}

bool Save(const std::string& folder, const std::string& name, appkit::Size size,
          std::function<void(GraphicsContext&, appkit::Size)> draw) {
    appkit::Window window(Rect{0, 0, size.width, size.height});
    window.contentView().addSubview(std::make_unique<ArtView>(Rect{{0, 0}, size}, std::move(draw)));
    const std::string path = folder + "/" + name + ".png";
    if (appkit::test::grabPng(window, path)) return true;
    std::fprintf(stderr, "could not write %s\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    appkit::test::ensureApplication();
    const std::string folder = argv[1];
    const IconLook normal{Color::calibrated(0.75f, 0.75f, 1, 1), Color::blackColor(),
                          Color::calibrated(0.95f, 0.95f, 1, 1)};
    const IconLook hilite{Color::calibrated(0.8f, 0.8f, 1, 1), Color::calibrated(0, 0, 1, 1),
                          Color::calibrated(1, 1, 1, 1)};
    const IconLook select{Color::calibrated(0.675f, 0.675f, 0.9f, 1), Color::blackColor(),
                          Color::calibrated(0.855f, 0.855f, 0.9f, 1)};
    const appkit::Size icon{75, 100};
    bool ok = Save(folder, "ChromeBackground", {640, 360}, DrawBrushedMetal);
    for (const auto& [name, look] : {std::pair{"FrameBufferWidgetNormal", normal}, {"FrameBufferWidgetHilite", hilite},
                                     {"FrameBufferWidgetSelect", select}}) {
        // A copy of its own: Clang 14 captures no structured binding.
        const auto draw = [look = look](GraphicsContext& gc, appkit::Size size) { DrawFrameStack(gc, size, look); };
        ok = Save(folder, name, icon, draw) && ok;
    }
    return ok ? 0 : 1;
}
