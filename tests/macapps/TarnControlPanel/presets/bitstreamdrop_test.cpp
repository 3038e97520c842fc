// Bitstream files dropped on the frame buffer: what is refused and why,
// the confirmation, and what programming the card leaves on it.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "TarnControlPanel/diagram/hwframebufferwidget.h"
#include "TarnControlPanel/presets/mydropview.h"
#include "appkit/recordinggraphicscontext.h"
#include "classes/mavkdriverrecords.h"
#include "classes/xilinx/bitfilefixture.h"
#include "macapps/TarnControlPanel/controlpaneltest.h"
#include "foundation/log.h"

namespace {

// Driver-call selectors in the simulator's call record: 0 programs an FPGA, and 20 reads the
// bitfile information block.
constexpr uint32_t kProgramXilinxSelector = 0;
constexpr uint32_t kGetBitFileInformationSelector = 20;

// The informative text of every refusal, quoting the dropped file's name.
std::string notValid(const std::string& name) { return "\"" + name + "\" is not a valid Tarn Xilinx .bit file"; }

// The information block's text field, bounded by its length.
std::string field(const std::array<uint8_t, cardsim::kBitfileInfoSize>& block, size_t offset) {
    // strnlen bounds the read to 16 bytes, so a field with no terminator does not run past its
    // slot.
    const char* text = reinterpret_cast<const char*>(block.data() + offset);
    return std::string(text, strnlen(text, 16));
}

// A video-FPGA image whose date and time the confirmation shows as the new bitfile's.
BitfileRecipe video() {
    BitfileRecipe recipe;
    recipe.design = "tarn2video.ncd";
    recipe.date = "2006/08/09";
    recipe.time = "10:20:30";
    return recipe;
}

// The same image with another design name; the name alone decides which FPGA the image is for.
BitfileRecipe pci(const char* design) {
    BitfileRecipe recipe = video();
    recipe.design = design;
    return recipe;
}

}  // namespace

class BitstreamDrop : public ControlPanelTest {
protected:
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) { return files.Write(name, bytes); }
    std::string write(const std::string& name, const BitfileRecipe& recipe) {
        return write(name, BitfileImage(recipe));
    }
    // The calls that programmed the card since the launch.
    std::vector<cardsim::SimCall> programmingCalls() {
        std::vector<cardsim::SimCall> calls;
        for (const auto& call : sim().Calls()) {
            // Only the programming calls count; the information reads use another selector.
            if (call.selector == kProgramXilinxSelector) calls.push_back(call);
        }
        return calls;
    }
    // The most recent alert, which the drop helpers compare against.
    const appkit::Alert& lastAlert() { return modalServices.alerts().back().alert; }
    // The drop showed one alert, this one, since `before` alerts.
    void expectOneAlert(size_t before, const char* title, const std::string& text) {
        // ASSERT, so that lastAlert() below reads the alert this drop made.
        ASSERT_EQ(modalServices.alerts().size(), before + 1) << text;
        EXPECT_EQ(lastAlert().messageText, title);
        EXPECT_EQ(lastAlert().informativeText, text);
        EXPECT_EQ(lastAlert().buttons, (std::vector<std::string>{"OK"}));
    }
    // Drops the file and answers its confirmation.
    void dropAndAnswer(const std::string& path, int answer) {
        const size_t before = modalServices.alerts().size();
        controller->openDraggedFile(path);
        ASSERT_EQ(modalServices.alerts().size(), before + 1);
        // A confirmation has Cancel first and OK second, so AlertFirstButtonReturn cancels and
        // AlertSecondButtonReturn programs.
        ASSERT_EQ(lastAlert().buttons, (std::vector<std::string>{"Cancel", "OK"}));
        ASSERT_TRUE(modalServices.answerAlert(answer));
    }

    // Each test writes its dropped files into its own temporary folder.
    TempFolder files;
    // Captures the log for the whole test; the per-case captures below check one file at a time.
    fnd::LogCapture log;
};

TEST_F(BitstreamDrop, FilesThatAreNoBitfileForTheCardAreRefusedWithTheirReason) {
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        const char* logLine;
    };
    // The extension check is case-sensitive: "image.BIT" holds a good image yet is refused by its
    // name, like the text file. An empty .bit file fails at loading, and a file with the wrong
    // content fails at its header.
    std::vector<Case> cases = {
        {"image.BIT", BitfileImage(video()), "Invalid file name!"},
        {"notes.txt", {'h', 'i', '\n'}, "Invalid file name!"},
        {"empty.bit", {}, "Error loading bitfile...?"},
        {"text.bit", {'n', 'o', 't', ' ', 'a', ' ', 'b', 'i', 't', 'f', 'i', 'l', 'e'},
         "Error! File does not have proper bitfile header!"},
        // Written for the TARN 3's PCI flash, dropped on a TARN 2.
        {"pci3.bit", BitfileImage(pci("vorn2kpcix.ncd")),
         "Error! PCI .bitfile \"vorn2kpcix.ncd\" is for the TARN 3, not this board\n"},
    };
    // Flipping the second preamble byte spoils the header while the file keeps its full length.
    std::vector<uint8_t> badPreamble = BitfileImage(video());
    badPreamble[1] ^= 0xFF;
    cases.push_back({"preamble.bit", badPreamble, "Error! File does not have proper bitfile header!"});
    // A design-name length running past the end of the file.
    std::vector<uint8_t> longField = BitfileHeaderBytes(video());
    // The two bytes after the first field's tag are set to 0xFFFF, a length far past the file's
    // end.
    longField[sizeof kBitfilePreamble + 1] = 0xFF;
    longField[sizeof kBitfilePreamble + 2] = 0xFF;
    cases.push_back({"longfield.bit", longField, "Error! File does not have proper bitfile header!"});
    // Cut inside each field of the header, the sync word included.
    const std::vector<uint8_t> header = BitfileHeaderBytes(video());
    // Prefixes cut every 5 bytes from the end of the preamble up to, but not including, the full
    // header, so each one stops inside some field.
    for (size_t cut = sizeof kBitfilePreamble; cut < header.size(); cut += 5) {
        cases.push_back({"cut" + std::to_string(cut) + ".bit",
                         std::vector<uint8_t>(header.begin(), header.begin() + cut),
                         "Error! File does not have proper bitfile header!"});
    }

    // A header counting more stream bytes than the file holds.
    BitfileRecipe cutShort = video();
    // countAdjust 1 makes the header claim one stream byte more than the file has: 73 counted, 72
    // held.
    cutShort.countAdjust = 1;
    cases.push_back({"short.bit", BitfileImage(cutShort), "Error! The bitfile header counts 73 bytes; the file holds 72"});

    launchTarn2();
    // Cleared so that the final check sees only calls made by these drops.
    sim().ClearCalls();
    // A file larger than any board's image, with a good header, is refused
    // before it is read (it is sparse here: reading it would take 4 MB).
    const std::string huge = write("huge.bit", video());
    // truncate extends the good image to one byte past kMostBitfileBytes without writing the bytes
    // in between.
    ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(kMostBitfileBytes + 1)), 0);
    {
        fnd::LogCapture caseLog;
        controller->openDraggedFile(huge);
        EXPECT_EQ(caseLog.messages(), std::vector<std::string>{"Error loading bitfile...? (too large)"});
    }
    for (const Case& c : cases) {
        const size_t before = modalServices.alerts().size();
        fnd::LogCapture caseLog;
        controller->openDraggedFile(write(c.name, c.bytes));
        expectOneAlert(before, "Error:", notValid(c.name));
        EXPECT_EQ(caseLog.messages(), std::vector<std::string>{c.logLine}) << c.name;
    }
    // A path with nothing there cannot be read.
    const size_t before = modalServices.alerts().size();
    // Nothing was written at this path, so loading fails before any header check.
    controller->openDraggedFile(files.Path("gone.bit"));
    expectOneAlert(before, "Error:", notValid("gone.bit"));
    EXPECT_TRUE(log.contains("Error loading bitfile...?"));
    // No refused file, the oversized one included, reached a programming call.
    EXPECT_TRUE(programmingCalls().empty());
}

TEST_F(BitstreamDrop, OKProgramsTheVideoFPGAWithTheWholeFile) {
    launchTarn2();
    const std::string path = write("new video.bit", video());
    // The whole file's byte count, header included, which the programming call must carry.
    const size_t length = BitfileImage(video()).size();
    sim().ClearCalls();
    dropAndAnswer(path, appkit::AlertSecondButtonReturn);
    const appkit::Alert& confirmation = modalServices.alerts().front().alert;
    EXPECT_EQ(confirmation.messageText,
              "Are you sure you want to reprogram the Video FPGA with file \"new video.bit\"?");
    // The current line is read from the card's information block before programming, and the new
    // line from the dropped file's header.
    EXPECT_EQ(confirmation.informativeText,
              "Curr bitfile date: 2005/06/01  time: 12:00:00\nNew bitfile date: 2006/08/09  time: 10:20:30");
    EXPECT_EQ(confirmation.style, appkit::AlertStyle::Critical);

    const auto calls = programmingCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The call carries two inputs; the second is the length of the whole file.
    ASSERT_EQ(calls[0].in.size(), 2u);
    EXPECT_EQ(calls[0].in[1], length);
    // Block 0 is the video FPGA's; after programming it holds the new file's name, date and time.
    const auto block = sim().BitfileInfo(0);
    EXPECT_EQ(field(block, offsetof(BITFILE_INFO_STRUCT, designNameStr)), "tarn2video.ncd");
    EXPECT_EQ(field(block, offsetof(BITFILE_INFO_STRUCT, dateStr)), "2006/08/09");
    EXPECT_EQ(field(block, offsetof(BITFILE_INFO_STRUCT, timeStr)), "10:20:30");
    // No restart note after a video image.
    EXPECT_EQ(modalServices.alerts().size(), 1u);

    // The file the end-to-end check drags by hand.
    const std::vector<uint8_t> example = BitfileImage(video());
    // Written as a test artifact, so the file exists outside the test's temporary folder.
    std::ofstream(appkit::test::artifactPath("controlpanel-example-video.bit"), std::ios::binary)
        .write(reinterpret_cast<const char*>(example.data()), std::streamsize(example.size()));
}

TEST_F(BitstreamDrop, CancelProgramsNothing) {
    launchTarn2();
    sim().ClearCalls();
    dropAndAnswer(write("top.bit", video()), appkit::AlertFirstButtonReturn);
    EXPECT_TRUE(programmingCalls().empty());
    EXPECT_EQ(modalServices.alerts().size(), 1u);
    // Cancelling leaves the PCI flag unset.
    EXPECT_FALSE(controller->m_bPCIFlash);
}

TEST_F(BitstreamDrop, EachPCIImageProgramsOnlyItsOwnBoardAndAsksForARestart) {
    struct Case {
        MAVKBoardID board;
        const char* own;
        const char* other;
    };
    const Case cases[] = {
        {BOARD_ID_TARN2, "tarn2pcix.ncd", "vorn2kpcix.ncd"},
        {BOARD_ID_VORN2, "vorn2kpcix.ncd", "tarn2pcix.ncd"},
    };
    // Each board refuses the other board's PCI image and then programs its own.
    for (const Case& c : cases) {
        launchOn(c.board);
        sim().ClearCalls();
        const std::string other = write(std::string(c.other) + ".bit", pci(c.other));
        size_t before = modalServices.alerts().size();
        // The other board's PCI image is refused with a single OK alert, which is dismissed before
        // the next drop.
        controller->openDraggedFile(other);
        expectOneAlert(before, "Error:", notValid(std::string(c.other) + ".bit"));
        ASSERT_TRUE(modalServices.answerAlert(appkit::AlertFirstButtonReturn));

        before = modalServices.alerts().size();
        // Answering OK on the confirmation programs the card.
        dropAndAnswer(write("pci.bit", pci(c.own)), appkit::AlertSecondButtonReturn);
        EXPECT_EQ(modalServices.alerts()[before].alert.messageText,
                  "Are you sure you want to reprogram the PCI FPGA with file \"pci.bit\"?");
        // After a PCI image, a second alert asks for a shutdown and restart.
        expectOneAlert(before + 1, "Note:",
                       "You will need to Shut Down your computer and reboot it to complete the programming.");
        ASSERT_TRUE(modalServices.answerAlert(appkit::AlertFirstButtonReturn));
        // The PCI flag is cleared again once the note has been answered.
        EXPECT_FALSE(controller->m_bPCIFlash);
        EXPECT_EQ(programmingCalls().size(), 1u) << c.own;
        // Block 1 holds the PCI FPGA's information, now carrying this board's design name.
        EXPECT_EQ(field(sim().BitfileInfo(1), offsetof(BITFILE_INFO_STRUCT, designNameStr)), c.own);
        quit();
        // Quitting and dropping the simulators gives the next case a fresh launch on its own
        // board.
        sims.reset();
    }
    // The file the end-to-end check drops on a TARN 2.
    const std::vector<uint8_t> example = BitfileImage(pci("vorn2kpcix.ncd"));
    std::ofstream(appkit::test::artifactPath("controlpanel-example-pci-tarn3.bit"), std::ios::binary)
        .write(reinterpret_cast<const char*>(example.data()), std::streamsize(example.size()));
}

TEST_F(BitstreamDrop, ADesignNameLongerThanAPCINameIsAVideoImage) {
    launchTarn2();
    // The design name is one character longer than "tarn2pcix.ncd", so it is not taken as a PCI
    // name. The drop asks about the video FPGA and no restart note follows.
    dropAndAnswer(write("x.bit", pci("tarn2pcix.ncdX")), appkit::AlertSecondButtonReturn);
    EXPECT_EQ(modalServices.alerts()[0].alert.messageText,
              "Are you sure you want to reprogram the Video FPGA with file \"x.bit\"?");
    EXPECT_EQ(modalServices.alerts().size(), 1u);
}

TEST_F(BitstreamDrop, AFailedProgrammingSaysSoAndAsksForNoRestart) {
    launchTarn2();
    // Every programming call now fails with this code.
    sim().FailSelector(kProgramXilinxSelector, int32_t(0xE00002BC));
    dropAndAnswer(write("pci.bit", pci("tarn2pcix.ncd")), appkit::AlertSecondButtonReturn);
    // One alert after the confirmation reports the failure, and no restart note follows it.
    expectOneAlert(1, "Error:", "Programming the FPGA with \"pci.bit\" failed");
    EXPECT_FALSE(controller->m_bPCIFlash);
}

TEST_F(BitstreamDrop, AnUnreadableInformationBlockShowsEmptyCurrentDates) {
    launchTarn2();
    // With the information read failing, the current date and time are blank, but the confirmation
    // is still shown.
    sim().FailSelector(kGetBitFileInformationSelector, int32_t(0xE00002BC));
    dropAndAnswer(write("top.bit", video()), appkit::AlertFirstButtonReturn);
    EXPECT_EQ(modalServices.alerts()[0].alert.informativeText,
              "Curr bitfile date:   time: \nNew bitfile date: 2006/08/09  time: 10:20:30");
}

TEST_F(BitstreamDrop, WithoutABoardEveryDropSaysTheHardwareIsMissing) {
    launchOn(std::nullopt);
    // Even the text file gets the hardware message, so the board check comes before the name
    // check.
    for (const std::string& path : {write("top.bit", video()), write("notes.txt", {'x'})}) {
        const size_t before = modalServices.alerts().size();
        controller->openDraggedFile(path);
        expectOneAlert(before, "Error:", "No Tarn hardware available");
    }
}

TEST_F(BitstreamDrop, TheDropViewTakesDropsAndLeavesClicksToTheFrameBuffer) {
    launchTarn2();
    MyDropView& drop = *controller->m_DropView;
    // Placed over the frame buffer's body, two points out on each side.
    const appkit::Rect body = controller->m_frameBufferWidget->widgetRect();
    const appkit::Rect frame = drop.frame();
    // The drop view starts 2 points left of and 2 points below the body. It is 5 points wider and
    // 4 points taller, so it reaches 3 points past the right side and 2 past the top.
    EXPECT_EQ(frame.origin.x, body.origin.x - 2);
    EXPECT_EQ(frame.origin.y, body.origin.y - 2);
    EXPECT_EQ(frame.size.width, body.size.width + 5);
    EXPECT_EQ(frame.size.height, body.size.height + 4);

    // Starting on the Control tab makes the click's effect visible: it reaches the frame buffer,
    // which selects the Format tab.
    ASSERT_TRUE(chooseFromMenu("Tab", "Control"));
    const appkit::Point centre{drop.bounds().midX(), drop.bounds().midY()};
    appkit::test::click(drop, centre);
    EXPECT_EQ(controller->m_tabSelect, kTabFormat);

    // Two files at the same point: the first is taken.
    sim().ClearCalls();
    const std::vector<std::string> paths = {write("first.bit", video()), write("second.bit", video())};
    // Link is answered when both copy and link are offered; only the first path is opened.
    EXPECT_EQ(appkit::test::dropFiles(drop, paths, appkit::DragOperationCopy | appkit::DragOperationLink),
              unsigned(appkit::DragOperationLink));
    ASSERT_EQ(modalServices.alerts().size(), 1u);
    EXPECT_EQ(lastAlert().messageText, "Are you sure you want to reprogram the Video FPGA with file \"first.bit\"?");
    // Ending the drop clears the hover state that the red frame depends on.
    EXPECT_FALSE(drop.m_dragInProgress);
    // Cancel, so nothing is programmed.
    EXPECT_TRUE(modalServices.answerAlert(appkit::AlertFirstButtonReturn));
}

TEST_F(BitstreamDrop, TheRedFrameShowsWhileAFileDragHovers) {
    launchTarn2();
    MyDropView& drop = *controller->m_DropView;
    struct Case {
        unsigned mask;
        unsigned answer;
    };
    // Link is preferred over copy, copy alone is answered with copy, and a mask offering neither
    // is answered with no operation.
    const Case cases[] = {
        {appkit::DragOperationCopy | appkit::DragOperationLink, appkit::DragOperationLink},
        {appkit::DragOperationCopy, appkit::DragOperationCopy},
        // Neither: no operation, yet the frame shows until the drag leaves.
        {0, appkit::DragOperationNone},
    };
    for (const Case& c : cases) {
        const appkit::DraggingInfo info{{"/tmp/a.bit"}, c.mask};
        EXPECT_EQ(drop.draggingEntered(info), c.answer) << c.mask;
        EXPECT_TRUE(drop.m_dragInProgress);
        appkit::RecordingGraphicsContext gc;
        // While the drag is in progress, drawing makes exactly one stroke, in red.
        drop.drawRect(gc, drop.bounds());
        const auto strokes = gc.all<appkit::recorded::Stroke>();
        ASSERT_EQ(strokes.size(), 1u);
        EXPECT_EQ(strokes[0].color, appkit::Color::redColor());
        if (c.mask == 0) {
            // Events are processed first so that the screenshot shows the hover frame drawn.
            appkit::test::processEvents();
            screenshot("tarn2", "drop-hover");
        }
        drop.draggingExited(info);
        EXPECT_FALSE(drop.m_dragInProgress);
    }
    // A drag without file names changes nothing.
    EXPECT_EQ(drop.draggingEntered(appkit::DraggingInfo{}), unsigned(appkit::DragOperationNone));
    EXPECT_FALSE(drop.m_dragInProgress);
    appkit::RecordingGraphicsContext gc;
    drop.drawRect(gc, drop.bounds());
    EXPECT_TRUE(gc.all<appkit::recorded::Stroke>().empty());
}
