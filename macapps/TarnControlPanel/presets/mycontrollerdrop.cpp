// Reprogramming the card from a bitstream file dropped on the frame buffer:
// the file is checked and its header read, the user confirms with the dates
// of the image now on the card and of the new one, and only then does the
// whole file go to the driver.
#include <algorithm>
#include <memory>

#include "TarnControlPanel/window/controlpanelalerts.h"
#include "TarnControlPanel/diagram/hwframebufferwidget.h"
#include "TarnControlPanel/window/mycontroller.h"
#include "TarnControlPanel/presets/mydropview.h"
#include "appkit/modalservices.h"
#include "classes/mavkdriverrecords.h"
#include "classes/mavkxilinxprogram.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "model/cardcall.h"

namespace {

// The PCI-interface FPGA's images, told apart from video images only by the
// design name, and the one board each belongs to: the PCI flash keeps what
// is written into it, and another card's image can leave a card unable to
// start.
struct PCIImage {
    const char* designName;
    MAVKBoardID board;
    const char* boardName;
};

constexpr PCIImage kPCIImages[] = {
    {"tarn2pcix.ncd", BOARD_ID_TARN2, "TARN 2"},
    {"vorn2kpcix.ncd", BOARD_ID_VORN2, "TARN 3"},
};

constexpr const char* kNotABitfile = "\"%s\" is not a valid Tarn Xilinx .bit file";

}  // namespace

void MyController::initDropView() {
    if (!m_frameBufferWidget) return;
    appkit::Rect rect = m_frameBufferWidget->widgetRect();
    rect.origin.x -= 2;
    rect.origin.y -= 2;
    rect.size.width += 5;
    rect.size.height += 4;
    // Inside the box, so that clicks and its context menu reach the box
    // through the drop view.
    m_DropView = &m_frameBufferWidget->addSubview(std::make_unique<MyDropView>(rect));
    m_DropView->setController(this);
}

void MyController::openDraggedFile(const std::string& path) {
    if (!m_bBoardOpen || !m_model) {
        ShowAlert(*m_mainWindow, "Error:", "No Tarn hardware available");
        return;
    }
    if (!readDroppedBitfile(path)) ShowFileError(*m_mainWindow, kNotABitfile, path);
}

bool MyController::readDroppedBitfile(const std::string& path) {
    if (fnd::pathExtension(path) != "bit") {
        fnd::log("Invalid file name!");
        return false;
    }
    // A file larger than any board's image is refused unread.
    std::string error;
    auto bytes = fnd::readFile(path, kMostBitfileBytes, &error);
    if (!bytes || bytes->empty()) {
        fnd::log(bytes ? "Error loading bitfile...?" : fnd::format("Error loading bitfile...? (%s)", error.c_str()));
        return false;
    }
    BitfileHeader header;
    if (!header.parse(bytes->data(), bytes->size())) {
        fnd::log("Error! File does not have proper bitfile header!");
        return false;
    }
    // The count runs from the sync word to the end of the stream: a file cut
    // short is refused here, not half-way through programming the card.
    if (header.numBytes > bytes->size() - header.syncOffset) {
        fnd::log(fnd::format("Error! The bitfile header counts %u bytes; the file holds %zu", header.numBytes,
                             bytes->size() - header.syncOffset));
        return false;
    }
    const auto* pci = std::find_if(std::begin(kPCIImages), std::end(kPCIImages),
                                   [&](const PCIImage& image) { return header.designName == image.designName; });
    m_bPCIFlash = pci != std::end(kPCIImages);
    if (m_bPCIFlash) {
        if (m_pBoardInfo->boardType != BOARDTYPE_ZEBTARN) {
            fnd::log(fnd::format("Error! Trying to load PCI .bitfile with incompatible Tarn board type %d\n",
                                 m_pBoardInfo->boardType));
            return false;
        }
        if (m_model->GetBoardID() != pci->board) {
            fnd::log(fnd::format("Error! PCI .bitfile \"%s\" is for the %s, not this board\n", pci->designName,
                                 pci->boardName));
            return false;
        }
    }

    // A block that cannot be read shows empty dates rather than stale bytes.
    BITFILE_INFO_STRUCT current{};
    if (!CardCall([&] {
            return m_model->DriverGetBitFileInformation(current, m_bPCIFlash ? MAVK_T2_BITFILE_PCI
                                                                             : MAVK_T2_BITFILE_VIDEO);
        })) {
        current = BITFILE_INFO_STRUCT{};
    }
    const std::string name = fnd::lastPathComponent(path);
    appkit::Alert alert;
    alert.messageText = fnd::format(m_bPCIFlash ? "Are you sure you want to reprogram the PCI FPGA with file \"%s\"?"
                                                : "Are you sure you want to reprogram the Video FPGA with file \"%s\"?",
                                    name.c_str());
    alert.informativeText =
        fnd::format("Curr bitfile date: %s  time: %s\nNew bitfile date: %s  time: %s",
                    BitfileInfoText(current.dateStr).c_str(), BitfileInfoText(current.timeStr).c_str(),
                    header.date.c_str(), header.time.c_str());
    alert.buttons = {"Cancel", "OK"};
    alert.style = appkit::AlertStyle::Critical;
    // The handler owns the file's bytes until it runs.
    auto image = std::make_shared<std::vector<uint8_t>>(std::move(*bytes));
    appkit::ModalServices::shared().beginAlertSheet(
        *m_mainWindow, alert, [this, image, name](int returnCode) { bitfileAlertDidEnd(returnCode, *image, name); });
    return true;
}

void MyController::bitfileAlertDidEnd(int returnCode, const std::vector<uint8_t>& image, const std::string& name) {
    const bool pci = m_bPCIFlash;
    m_bPCIFlash = false;
    if (returnCode == appkit::AlertSecondButtonReturn && m_model) {
        if (!m_model->loadBitData(image.data(), image.size())) {
            ShowAlert(*m_mainWindow, "Error:", fnd::format("Programming the FPGA with \"%s\" failed", name.c_str()));
        } else if (pci) {
            ShowAlert(*m_mainWindow, "Note:",
                      "You will need to Shut Down your computer and reboot it to complete the programming.");
        }
    }
    updateUI();
}
