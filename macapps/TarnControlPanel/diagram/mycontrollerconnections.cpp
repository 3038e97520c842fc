// The connection pass: on every redraw of the diagram, from the board's
// record and the last snapshot, each box's colour and captions, which
// converters show and of which type, and the lines between the boxes.
#include "TarnControlPanel/diagram/diagramstyle.h"
#include "TarnControlPanel/rules/formatgeometry.h"
#include "TarnControlPanel/rules/formatnames.h"
#include "TarnControlPanel/diagram/hwconverterwidget.h"
#include "TarnControlPanel/diagram/hwframebufferwidget.h"
#include "TarnControlPanel/diagram/hwinputwidgets.h"
#include "TarnControlPanel/diagram/hwoutputwidgets.h"
#include "TarnControlPanel/window/mycontroller.h"
#include "classes/mavkfieldtypes.h"
#include "model/modeltypes.h"

namespace {

constexpr float kStubLength = 10;
constexpr int kAnalogOutput = 2;

bool IsHDFormat(int32_t format) { return format >= 1 && format <= 21; }

}  // namespace

void MyController::drawWidgetConnections(appkit::GraphicsContext& gc) {
    if (m_frameBufferWidget == nullptr) return;  // not laid out yet
    const BoardState& s = m_currentBoardState;
    const OurBoardInfo& board = *m_pBoardInfo;
    BlockDiagramView& view = *m_blockDiagramView;
    HWFrameBufferWidget& fb = *m_frameBufferWidget;

    fb.setLabel(appkit::AttributedString(VideoFormatName(s.primaryFormat), FormatLabelAttributes(kFormatTypePrimary)),
                "Format");
    const appkit::TextAttributes fbAttributes =
        s.fbQuarterSize == 1 ? FormatLabelAttributes(kFormatTypeMismatch) : WidgetLabelAttributes();
    fb.setLabel(appkit::AttributedString(FrameBufferFormatName(s.frameBufferFormat), fbAttributes),
                "FrameBufferFormat");
    drawBoardModeString();
    drawDSKModeString();
    drawTCBurnInModeString();
    if (board.has2KVideo) draw2KCropString();

    // The card's one converter works on the selected input while it captures
    // that input at the secondary format, else on the outputs.
    const bool inputConverted = convertsSelectedInput(board, s);

    // SDI inputs first, then analog; each with its converter.
    std::vector<HWWidget*> inputs(m_InputWidgets.begin(), m_InputWidgets.end());
    inputs.insert(inputs.end(), m_AnalogInputWidgets.begin(), m_AnalogInputWidgets.end());
    for (size_t i = 0; i < inputs.size(); ++i) {
        HWWidget& input = *inputs[i];
        const ConversionFormatType c = drawInputWidget(input, int(i), s);
        // Dual link is SDI inputs 1 and 2: it never selects the third input,
        // whose index it shares.
        const bool selected = int(i) == s.inputSelect && s.inputSelect != MAVK_INPUT_SELECT_DUAL_LINK;
        HWConverterWidget& converter = *m_InConverterWidgets[i];
        drawConverter(converter, c, true, selected && inputConverted);
        if (!selected) {
            view.drawStubFromWidget(gc, input, 0, kStubLength, LineColor(c));
        } else if (c == kFormatTypeSecondary && inputConverted) {
            view.connectWidget(gc, input, 0, converter, 0, LineColor(kFormatTypeSecondary));
            view.drawLineFromWidget(gc, converter, 0, fb, LineColor(kFormatTypePrimary));
        } else {
            view.drawLineFromWidget(gc, input, 0, fb, LineColor(c));
        }
    }

    if (board.hasDualLink && s.inputSelect == MAVK_INPUT_SELECT_DUAL_LINK && m_InputWidgets.size() >= 2) {
        const bool both = s.inputFormat[0] == s.primaryFormat && s.inputFormat[1] == s.primaryFormat;
        view.drawInputDualLinkLines(gc, *m_InputWidgets[0], *m_InputWidgets[1], fb,
                                    LineColor(both ? kFormatTypePrimary : kFormatTypeMismatch));
    }

    for (HWGenlockWidget* genlock : m_GenlockWidgets) drawGenlockWidget(*genlock, s);

    fb.setWidgetBodyColor(WidgetBodyColor(kFormatTypePrimary));
    if (m_panModeWidget) m_panModeWidget->setWidgetBodyColor(WidgetBodyColor(kFormatTypePanMode));

    // Output 1 may carry both outputs' lines: the two links of a dual-link
    // picture, or a picture and its key.
    const bool dualLinkOut = board.hasDualLink && s.outputFormatSelect[0] == MAVK_OUTPUT_SELECT_DUAL_LINK;
    const bool videoKeyOut = board.hasRGBPlusAlphaOut && s.outputFormatSelect[0] == MAVK_OUTPUT_SELECT_VIDEO_PLUS_KEY;
    // Converters and lines of an output at the secondary format equal to the
    // primary one are drawn as at the primary.
    const bool sameOut = s.primaryOutFormat == s.secondaryFormat;
    // From the frame buffer's edge, through the converter when converted.
    const auto drawOutputLine = [&](HWWidget& output, HWConverterWidget& converter, ConversionFormatType c) {
        if (c == kFormatTypeSecondary && !inputConverted) {
            view.drawLineFromEdgeOfWidget(gc, fb, converter, 0, LineColor(kFormatTypePrimary));
            view.connectWidget(gc, converter, 0, output, 0, LineColor(kFormatTypeSecondary));
        } else {
            view.drawLineFromEdgeOfWidget(gc, fb, output, 0, LineColor(c));
        }
    };
    for (size_t k = 0; k < m_DigitalOutputWidgets.size(); ++k) {
        HWDigitalOutputWidget& output = *m_DigitalOutputWidgets[k];
        HWConverterWidget& converter = *m_DigOutConverterWidgets[k];
        ConversionFormatType c = drawOutputWidget(output, int(k), s);
        if (sameOut) c = kFormatTypePrimary;
        drawConverter(converter, c, false, !inputConverted);
        if (!dualLinkOut && !videoKeyOut) drawOutputLine(output, converter, c);
    }

    if (m_DigitalOutputWidgets.size() >= 2) {
        HWWidget& out1 = *m_DigitalOutputWidgets[0];
        HWWidget& out2 = *m_DigitalOutputWidgets[1];
        if (dualLinkOut) {
            view.drawOutputDualLinkLines(gc, fb, out1, out2, LineColor(kFormatTypePrimary));
        } else if (videoKeyOut) {
            const int32_t keyerMode = m_bBoardOpen ? int32_t(m_model->GetDSKMode(true)) : 0;
            const bool keyHasAlpha = frameBufferFormatHasAlpha(keyerForegroundFormat(keyerMode));
            view.drawOutputVideoKeyLines(gc, fb, out1, out2, LineColor(kFormatTypePrimary),
                                         LineColor(keyHasAlpha ? kFormatTypePrimary : kFormatTypeMismatch));
        }
    }

    if (!m_AnalogOutputWidgets.empty()) {
        HWAnalogOutputWidget& output = *m_AnalogOutputWidgets[0];
        HWConverterWidget& converter = *m_AnlgOutConverterWidgets[0];
        ConversionFormatType c = drawOutputWidget(output, kAnalogOutput, s);
        if (sameOut) c = kFormatTypePrimary;
        output.setLabel(getAnalogOutStatusString(), "AnalogFormat");
        drawConverter(converter, c, false, !inputConverted);
        drawOutputLine(output, converter, c);
    }
}

ConversionFormatType MyController::drawInputWidget(HWWidget& widget, int index, const BoardState& state) {
    // The third input (the analog input beside two SDI inputs) shows input
    // 1's format, as its caption does.
    const int32_t format = state.inputFormat[index == 1 ? 1 : 0];
    const ConversionFormatType c = InputFormatType(*m_pBoardInfo, state, format);
    widget.setWidgetBodyColor(WidgetBodyColor(c));
    widget.setLabel(AttributedCaption(::getInputVideoFormatString(*m_pBoardInfo, state, index)), "InputFormat");
    return c;
}

void MyController::drawGenlockWidget(HWGenlockWidget& widget, const BoardState& state) {
    widget.setLabel(AttributedCaption(::getGenlockFormatString(*m_pBoardInfo, state)), "InputFormat");
}

ConversionFormatType MyController::drawOutputWidget(HWWidget& widget, int index, const BoardState& state) {
    const OurBoardInfo& board = *m_pBoardInfo;
    ConversionFormatType c = state.panModeEnabled ? kFormatTypePanMode : kFormatTypePrimary;
    if (state.outputFormatSelect[index] == MAVK_OUTPUT_SELECT_SECONDARY) c = kFormatTypeSecondary;
    int32_t format =
        c == kFormatTypeSecondary && board.outputConverterCount > 0 ? state.secondaryFormat : state.primaryOutFormat;
    if (c == kFormatTypeSecondary &&
        (state.secondaryFormat == 0 || !canConvertFormat(state.primaryOutFormat, state.secondaryFormat))) {
        c = kFormatTypeMismatch;
    }
    if (index == kAnalogOutput) {
        // The analog output cannot show the other half of a dual-link pair,
        // and shows a dual-link format as its interlaced partner.
        if (isFormatDualLink372(state.primaryFormat) && isCompatibleDualLink372(state.primaryFormat, format)) {
            c = kFormatTypeMismatch;
        }
        if (isFormatDualLink372(format)) format = getPairedFormatDualLink372(format);
    }
    widget.setLabel(appkit::AttributedString(VideoFormatName(format), FormatLabelAttributes(c)), "OutputFormat");
    // A mismatched output keeps the converted colour; its caption and line
    // show the mismatch.
    widget.setWidgetBodyColor(WidgetBodyColor(c == kFormatTypeMismatch ? kFormatTypeSecondary : c));
    return c;
}

void MyController::drawConverter(HWConverterWidget& converter, ConversionFormatType type, bool input, bool converts) {
    const BoardState& s = m_currentBoardState;
    const bool hidden = !converts || type != kFormatTypeSecondary || s.secondaryFormat == 0;
    converter.setTransparent(hidden);
    if (hidden) return;

    const int32_t source = input ? s.secondaryFormat : s.primaryFormat;
    const int32_t result = input ? s.primaryFormat : s.secondaryFormat;
    const bool hd = IsHDFormat(source) && IsHDFormat(result);
    if (widthOfFormat(source) < widthOfFormat(result)) {
        converter.setConverterType(hd ? k720To1080 : kUpConvert);
    } else {
        converter.setConverterType(hd ? k1080To720 : kDownConvert);
    }
    converter.setPrimaryColorType(input || !s.panModeEnabled ? kFormatTypePrimary : kFormatTypePanMode);
    converter.setConverterDirection(input ? kConverterOnInput : kConverterOnOutput);
}
