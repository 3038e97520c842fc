// The routing window: each output of the second-generation crosspoint
// traced back to its source, and each processing module with the module
// feeding it, from the crosspoint registers as the card holds them.
#include "TarnControlPanel/diagram/diagramstyle.h"
#include "TarnControlPanel/window/mycontroller.h"
#include "classes/mavkboardfeatures.h"
#include "foundation/log.h"
#include "model/cardcall.h"

namespace {

// A trace deeper than this many steps is taken for a loop and ended.
constexpr uint32_t kMaxTraceDepth = 10;
constexpr int32_t kMixerVid = 18;
constexpr int32_t kMixerKey = 19;
constexpr int32_t kCSC1YUV = 5;
constexpr int32_t kCSC1RGB = 133;

appkit::AttributedString Styled(const std::string& text, RoutingFormatType type) {
    return appkit::AttributedString(text, RoutingLabelAttributes(type));
}

RoutingFormatType Side(bool yuv) { return yuv ? kRoutingFormatYUV : kRoutingFormatRGB; }

void Show(appkit::TextView& view, const appkit::AttributedString& text) {
    view.replaceCharacters(appkit::Range{0, view.length()}, text);
}

}  // namespace

void MyController::OpenRoutingWindow(appkit::Object&) {
    m_RoutingWindow->makeKeyAndOrderFront();
    updateRoutingWindow();
}

void MyController::updateRoutingWindow() {
    // With no board open nothing is read or shown; otherwise all five crosspoint registers are
    // read into m_XptSelect, a failed read keeps the cached value, and when every value matches
    // the cache both texts stay as they are.
    if (!m_bBoardOpen) return;
    bool changed = false;
    for (int i = 0; i < kCrosspointRegisters; ++i) {
        uint32_t value = m_XptSelect[size_t(i)];
        if (!CardCall([&] { return m_model->ReadRegister(kFirstCrosspointRegister + uint32_t(i), &value); })) continue;
        changed = changed || value != m_XptSelect[size_t(i)];
        m_XptSelect[size_t(i)] = value;
    }
    if (!changed) return;

    appkit::AttributedString traces;
    // Frame Buf In 1, SDI Out 1, SDI Out 2 and Analog Out are traced in that order, with an extra
    // blank line after the first.
    for (int32_t output : {195, 193, 194, 192}) {
        // Each trace starts its depth count afresh.
        m_recurseLevel = 0;
        recursiveInputForSelect(output, traces);
        traces.append(appkit::AttributedString("\n"));
        if (output == 195) traces.append(appkit::AttributedString("\n"));
    }
    Show(*m_RoutingTextField, traces);

    const auto board = MAVKBoardID(m_pBoardInfo->boardID);
    // The module list grows with the board: a second LUT, CSC, frame sync or frame store, and
    // video processing each add their modules at fixed places in the order.
    std::vector<int32_t> modules{7, 6, 4};
    if (MAVKBoardGetNumLUTs(board) == 2) modules.push_back(141);
    modules.push_back(5);
    if (MAVKBoardGetNumCSCs(board) == 2) modules.push_back(16);
    modules.push_back(9);
    if (MAVKBoardGetNumFrameSyncs(board) == 2) modules.push_back(10);
    modules.push_back(195);
    if (MAVKBoardGetNumFrameStores(board) == 2) modules.push_back(196);
    if (MAVKBoardCanDoVideoProcessing(board)) modules.insert(modules.end(), {18, 19, 197, 198});
    modules.insert(modules.end(), {11, 194, 193, 192});
    appkit::AttributedString list;
    for (int32_t module : modules) displayRoutingStatusForModule(module, list);
    Show(*m_RoutingCompsText, list);
}

void MyController::displayRoutingStatusForModule(int32_t module, appkit::AttributedString& text) {
    const int32_t source = RoutingModuleSource(module, m_XptSelect);
    // A YUV-numbered module fed from the RGB side is named by its RGB number: module 5 with source
    // 130 is listed as 133.
    const int32_t shown = module < kRGBSide && source >= kRGBSide ? module + kRGBSide : module;
    const RoutingFormatType style = Side(source < kRGBSide);
    std::string line = RoutingModuleName(shown) + "\t<=  ";
    // With no selectable input the line ends after the arrow.
    if (source != -1) line += fnd::format("(x%02x)  ", unsigned(source)) + RoutingModuleName(source);
    text.append(Styled(line + "\n", style));
}

// Appends the chain ending at module, furthest source first, by recursing into the source before
// appending this module's name; each name but a destination's is followed by an arrow, and the
// source is returned.
int32_t MyController::recursiveInputForSelect(int32_t module, appkit::AttributedString& text) {
    std::string name = RoutingModuleName(module);
    int32_t source = RoutingModuleSource(module, m_XptSelect);
    bool yuv = source == -1 ? module < kRGBSide : source < kRGBSide;
    ++m_recurseLevel;
    // A module feeding itself, or a depth past kMaxTraceDepth, ends the trace with a warning name
    // and no source.
    const bool runaway = m_recurseLevel > kMaxTraceDepth || module == source;
    if (runaway) {
        name = "Infinite recursion??";
        source = -1;
        yuv = false;
    }
    // A mixer output: its background chain first, on a line of its own.
    if (module == kMixerVid || module == kMixerKey) {
        // The depth is restored after the background chain, so that chain does not count against
        // the main one.
        const uint32_t level = m_recurseLevel;
        recursiveInputForSelect(module == kMixerVid ? 197 : 198, text);
        text.append(appkit::AttributedString("\n"));
        m_recurseLevel = level;
    }
    if (source != -1) recursiveInputForSelect(source, text);

    RoutingFormatType arrowStyle = Side(yuv);
    // CSC 1 is shown with both of its sides, its arrow styled by the side this number belongs to.
    if (module == kCSC1YUV && !runaway) {
        text.append(Styled("CSC RGB:", kRoutingFormatRGB));
        text.append(Styled("YUV", kRoutingFormatYUV));
        arrowStyle = kRoutingFormatYUV;
    } else if (module == kCSC1RGB && !runaway) {
        text.append(Styled("CSC YUV:", kRoutingFormatYUV));
        text.append(Styled("RGB", kRoutingFormatRGB));
        arrowStyle = kRoutingFormatRGB;
    } else {
        text.append(Styled(name, Side(yuv)));
    }
    // Destinations, 192 and up, end a chain, so they get no arrow.
    if (module < kFirstDestination) text.append(Styled("  =>  ", arrowStyle));
    return source;
}
