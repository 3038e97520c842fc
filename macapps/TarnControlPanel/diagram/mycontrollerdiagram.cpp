// The block diagram's layout: which boxes the board has and where they
// stand, worked out once from the diagram view's size when the window
// comes up; and showing the pan-mode strip as the poll finds pan mode.
#include <algorithm>
#include <cmath>
#include <memory>

#include "TarnControlPanel/diagram/hwconverterwidget.h"
#include "TarnControlPanel/diagram/hwframebufferwidget.h"
#include "TarnControlPanel/diagram/hwinputwidgets.h"
#include "TarnControlPanel/diagram/hwoutputwidgets.h"
#include "TarnControlPanel/window/mycontroller.h"

namespace {

// The box classes by name, each with its constructor, preferred size and
// centre offset.
struct WidgetClass {
    // Compared with addWidget's className; it must match exactly.
    std::string_view name;
    std::unique_ptr<HWWidget> (*make)(const appkit::Rect& frame);
    appkit::Size (*preferredSize)();
    appkit::Point (*centerOffset)();
};

// The lambda captures nothing, so it converts to the plain function pointer in make.
template <typename T>
constexpr WidgetClass Class(std::string_view name) {
    return {name, [](const appkit::Rect& frame) -> std::unique_ptr<HWWidget> { return std::make_unique<T>(frame); },
            &T::getPreferredSize, &T::getCenterOffset};
}

// Each class appears once. A name missing from this table makes addWidget return nullptr.
constexpr WidgetClass kWidgetClasses[] = {
    Class<HWGenlockWidget>("HWGenlockWidget"),
    Class<HWAnalogOutputWidget>("HWAnalogOutputWidget"),
    Class<HWConverterWidget>("HWConverterWidget"),
    Class<HWFrameBufferWidget>("HWFrameBufferWidget"),
    Class<HWPanModeWidget>("HWPanModeWidget"),
    Class<HWInputWidget>("HWInputWidget"),
    Class<HWAnalogInputWidget>("HWAnalogInputWidget"),
    Class<HWDigitalOutputWidget>("HWDigitalOutputWidget"),
};

// Heights of `count` boxes sharing the room above the band evenly, the
// first the highest.
float RowY(int i, int count, float height, float band) {
    // Example: count 2, height 300, band 56 gives a step of 244/3 ≈ 81.33. Row 0 is at
    // floor(218.67) = 218 and row 1 at floor(137.33) = 137.
    return std::floor(float(count - i) * ((height - band) / float(count + 1)) + band);
}

}  // namespace

// The point marks where the class's centre offset lands. For a digital output (offset {0,32}) at y
// 218, the frame origin is at y 186.
HWWidget* MyController::addWidget(std::string_view className, appkit::Point point, int tag, int index) {
    const auto* cls = std::find_if(std::begin(kWidgetClasses), std::end(kWidgetClasses),
                                   [className](const WidgetClass& c) { return c.name == className; });
    if (cls == std::end(kWidgetClasses)) return nullptr;
    const appkit::Point offset = cls->centerOffset();
    HWWidget& widget = m_blockDiagramView->addSubview(
        cls->make({{point.x - offset.x, point.y - offset.y}, cls->preferredSize()}));
    // Every box sends changeTab with itself as sender, and its tag names the tab.
    widget.setAction([this](appkit::Object& sender) { changeTab(sender); });
    widget.setTag(tag);
    widget.setIndex(index);
    widget.setMouseTracking(true);
    return &widget;
}

namespace {

// A box of a class that is in the table, as its own type.
template <typename T>
T& Add(MyController& c, std::string_view name, appkit::Point point, int tag, int index) {
    // The names passed here always match a table entry of type T; a wrong type makes the reference
    // cast throw.
    return dynamic_cast<T&>(*c.addWidget(name, point, tag, index));
}

}  // namespace

void MyController::InitBlockDiagramView() {
    const OurBoardInfo& board = *m_pBoardInfo;
    const appkit::Size size = m_blockDiagramView->bounds().size;
    const float W = size.width, H = size.height;

    // The band along the bottom for the reference and the analog output.
    const float band =
        std::max(HWGenlockWidget::getPreferredSize().height, HWAnalogOutputWidget::getPreferredSize().height);
    const bool inputConverters = board.inputConverterCount > 0;
    const bool outputConverters = board.outputConverterCount > 0;
    const float xIn = inputConverters ? 5 : 20;
    // Example: W 600 with xIn 5 gives floor(150 + 2.5) = 152.
    const float xInConverter = std::floor(0.25f * W + 0.5f * xIn);
    // With a width of 110, W 600 and output converters, xOut is 485.
    const float xOut = W - HWDigitalOutputWidget::getPreferredSize().width - (outputConverters ? 5 : 30);
    // That is 0.3·W + 0.4·xOut; for W 600 and xOut 485 this gives floor(180 + 194) = 374.
    const float xOutConverter = std::floor((1 - 0.4f) * 0.5f * W + 0.4f * xOut);

    setBoardName();
    // The menus must exist before the boxes, because the setMenu calls below hand them out.
    initContextMenus();

    const float yRef = std::floor(0.23f * H);
    auto& genlock = Add<HWGenlockWidget>(*this, "HWGenlockWidget", {xIn, yRef}, kTabControl, 0);
    genlock.setMenu(m_refInContextMenu);
    m_GenlockWidgets.push_back(&genlock);

    const bool analogOut = board.analogVideoOutputCount > 0;
    if (analogOut) {
        auto& output = Add<HWAnalogOutputWidget>(*this, "HWAnalogOutputWidget", {xOut, yRef}, kTabAnalogOut, 0);
        // Without output converters, the analog output gets no context menu.
        if (outputConverters) output.setMenu(m_analogOutContextMenu);
        m_AnalogOutputWidgets.push_back(&output);
        m_AnlgOutConverterWidgets.push_back(
            &Add<HWConverterWidget>(*this, "HWConverterWidget", {xOutConverter, yRef}, kTabFormat, 0));
    }

    // The frame buffer sits at the middle of the room above the band, and the pan strip is added
    // at the same point.
    const appkit::Point centre{std::floor(0.5f * W), std::floor(0.5f * (H - band) + band)};
    m_frameBufferWidget = &Add<HWFrameBufferWidget>(*this, "HWFrameBufferWidget", centre, kTabFormat, 0);
    m_frameBufferWidget->setMenu(m_frameBufferContextMenu);
    if (board.has2KVideo) m_panModeWidget = &Add<HWPanModeWidget>(*this, "HWPanModeWidget", centre, kTab2KCrop, 0);

    // With the analog output below it, the frame buffer runs the diagram's
    // height, and the pan strip its margin.
    if (analogOut) {
        const appkit::Rect f = m_frameBufferWidget->frame();
        // It runs from y 12 to 4 below the top, keeping its preferred width.
        const appkit::Rect stretched{f.origin.x, 12, HWFrameBufferWidget::getPreferredSize().width, H - 4 - 12};
        m_frameBufferWidget->setFrame(stretched);
        if (m_panModeWidget) {
            // The strip is 20 wide and straddles the right edge, 12 inside and 8 outside. It is
            // inset 10 at the top and bottom.
            m_panModeWidget->setFrame({stretched.maxX() - 12, stretched.minY() + 10, 20, stretched.size.height - 20});
        }
    }

    const int sdiInputs = board.videoInputCount, analogInputs = board.analogVideoInputCount;
    const int inputs = sdiInputs + analogInputs;
    for (int i = 0; i < inputs; ++i) {
        const appkit::Point at{xIn, RowY(i, inputs, H, band)};
        HWWidget* input = nullptr;
        if (i < sdiInputs) {
            // A single SDI input gets index 0; otherwise SDI inputs are numbered from 1.
            auto& sdi = Add<HWInputWidget>(*this, "HWInputWidget", at, kTabInputs, sdiInputs > 1 ? i + 1 : 0);
            m_InputWidgets.push_back(&sdi);
            input = &sdi;
        } else {
            // Analog inputs are numbered on their own, starting again from 1.
            const int index = analogInputs > 1 ? i - sdiInputs + 1 : 0;
            auto& analog = Add<HWAnalogInputWidget>(*this, "HWAnalogInputWidget", at, kTabInputs, index);
            m_AnalogInputWidgets.push_back(&analog);
            input = &analog;
        }
        // initContextMenus makes this menu for any board with an input, so it exists whenever this
        // loop runs.
        input->setMenu(m_inputContextMenu);
        // Every input gets its converter, shown only on boards that have one.
        m_InConverterWidgets.push_back(
            &Add<HWConverterWidget>(*this, "HWConverterWidget", {xInConverter, at.y}, kTabInputs, i));
    }

    const int outputs = board.videoOutputCount;
    for (int i = 0; i < outputs; ++i) {
        const appkit::Point at{xOut, RowY(i, outputs, H, band)};
        const int index = outputs > 1 ? i + 1 : 0;
        auto& output = Add<HWDigitalOutputWidget>(*this, "HWDigitalOutputWidget", at, kTabDigitalOut, index);
        // Every output after the first gets output 2's menu.
        if (outputConverters) output.setMenu(i == 0 ? m_digialOut1ContextMenu : m_digialOut2ContextMenu);
        m_DigitalOutputWidgets.push_back(&output);
        m_DigOutConverterWidgets.push_back(
            &Add<HWConverterWidget>(*this, "HWConverterWidget", {xOutConverter, at.y}, kTabFormat, i));
    }

    if (!board.has2KVideo) {
        // Boards without 2K are forced to pan mode off with no offset.
        setPanMode(MAVK_PANMODE_OFF);
        setPanModeOffset({0, 0});
    }
    updateBlockDiagram();
}

void MyController::updateBlockDiagram() {
    // The pan strip shows only while the last snapshot has pan mode enabled.
    if (m_panModeWidget) m_panModeWidget->setHidden(!m_currentBoardState.panModeEnabled);
}
