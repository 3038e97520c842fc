/*
 * Tests the base video output that a card's output component delegates to and targets. CardOutput
 * stands in for the card: its Entry function records every call and answers the mode list, the
 * display mode and the GWorld parameters itself, and hands the rest to the base. The fixture opens
 * the card, which opens the base and makes itself the base's target. The tests then check that the
 * base tracks Begin and End, keeps the client name, builds its GWorld from the card's answers, and
 * reads the mode list only when it has to.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/byteorder.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/toolbox/pixelformat.h"
#include "quicktime/play/videooutput.h"

namespace {

// A card's video output as far as the base output sees it: it delegates to
// the base, is its target, and answers its mode list (selector 1), its
// display mode (8) and its GWorld parameters (13). Every call it gets is
// recorded with its parameter words.
struct CardOutput {
    // Entry ignores its refcon and reaches the card through this pointer, so it must be set before
    // the component is opened and stay set until it is closed.
    static CardOutput* current;

    // One recorded call: its selector, its byte count and the parameter words copied from it.
    struct Call {
        int16_t what;
        uint8_t paramSize;
        std::vector<uintptr_t> words;
    };

    ComponentInstance base = nullptr;
    // The mode the card reports for selector 8, until the base is given one. Mode 2 is the 1920 by
    // 1080 mode, so an untold base builds a 1080-high, 1920-wide world.
    int32_t mode = 2;
    char pixels = 0;  // the address the card answers: no pixel memory
    std::vector<Call> calls;

    // Adds a 'qdmi' atom with this id to the list. Its 'dimn' child holds the width and then the
    // height as big-endian 32-bit values, and its 'pixl' child holds 'TarX'.
    static void AddMode(QTAtomContainer list, int32_t id, uint32_t width, uint32_t height) {
        QTAtom mode = 0;
        QTInsertChild(list, kParentAtomIsContainer, 'qdmi', id, 0, 0, nullptr, &mode);
        uint8_t dimn[8];
        store_be32(dimn, width);
        store_be32(dimn + 4, height);
        QTInsertChild(list, mode, 'dimn', 1, 0, sizeof dimn, dimn, nullptr);
        uint8_t pixl[4];
        store_be32(pixl, 'TarX');
        QTInsertChild(list, mode, 'pixl', 1, 0, sizeof pixl, pixl, nullptr);
    }

    // Records the call before dispatching it, so open and close are recorded too; the fixture
    // clears the record after opening.
    static ComponentResult Entry(ComponentParameters* params, void*) {
        CardOutput* out = current;
        Call call{params->what, params->paramSize, {}};
        // Each parameter counts as four bytes in paramSize, so a two-parameter call copies two
        // words even where a word is wider.
        for (int i = 0; i < params->paramSize / 4; ++i) call.words.push_back(params->params[i]);
        out->calls.push_back(call);
        switch (params->what) {
        case kComponentOpenSelect: {
            // Word 0 of the open call is the card's own instance. Making it the base's target
            // sends the base's calls on the card's selectors back through Entry.
            const auto self = ParamWord<ComponentInstance>(params, 0);
            if (OpenADefaultComponent(QTVideoOutputComponentType, QTVideoOutputComponentBaseSubType, &out->base) !=
                noErr) {
                return -1;
            }
            return ComponentSetTarget(out->base, self);
        }
        case kComponentCloseSelect:
            CloseComponent(out->base);
            return noErr;
        case kQTVideoOutputGetDisplayModeListSelect: {
            auto* list = ParamWord<QTAtomContainer*>(params, 0);
            QTNewAtomContainer(list);
            AddMode(*list, 1, 720, 486);
            AddMode(*list, 2, 1920, 1080);
            return noErr;
        }
        case kQTVideoOutputGetDisplayModeSelect:
            *ParamWord<int32_t*>(params, 0) = out->mode;
            return noErr;
        // Word 2 gets the card's address, word 1 a row byte count of 256 and word 0 a null colour
        // table; the test compares these with the world's PixMap.
        case kQTVideoOutputGetGWorldParametersSelect:
            *ParamWord<Ptr*>(params, 2) = &out->pixels;
            *ParamWord<int32_t*>(params, 1) = 256;
            *ParamWord<CTabHandle*>(params, 0) = nullptr;
            return noErr;
        // These three are answered here without writing anything, so that the layout test sees
        // them arrive at the card.
        case kQTVideoOutputGetIndSoundOutputSelect:
        case kQTVideoOutputGetClockSelect:
        case kQTVideoOutputSetEchoPortSelect:
            return noErr;
        // Set display mode, Begin, End and the other base selectors go to the base. The base keeps
        // the mode it is told; the card's own mode stays 2.
        default:
            return DelegateComponentCall(params, out->base);
        }
    }
};
CardOutput* CardOutput::current = nullptr;

class BaseVideoOutputTest : public ::testing::Test {
protected:
    // Each test starts from an empty component registry with only the base registered.
    void SetUp() override {
        quicktime::ResetComponentsForTests();
        ASSERT_NE(quicktime::RegisterBaseVideoOutput(), nullptr);
        // Registers 'TarX' with 20 bits per pixel, so the base can build a world of the format the
        // card's modes name.
        ICMPixelFormatInfo tarx;
        tarx.size = sizeof tarx;
        tarx.bitsPerPixel[0] = 20;
        ASSERT_EQ(ICMSetPixelFormatInfo('TarX', &tarx), noErr);
        // Set before OpenAComponent, because opening runs Entry.
        CardOutput::current = &card_;
        ComponentDescription description;
        description.componentType = QTVideoOutputComponentType;
        description.componentSubType = 'TarX';
        ASSERT_EQ(OpenAComponent(RegisterComponent(description, CardOutput::Entry, "Card"), &vo_), noErr);
        // Opening recorded the open call, so tests count only their own calls.
        card_.calls.clear();
    }
    void TearDown() override {
        // Closed while current still points at card_, since closing runs Entry, which closes the
        // base.
        CloseComponent(vo_);
        quicktime::ResetComponentsForTests();
        CardOutput::current = nullptr;
    }

    CardOutput card_;
    ComponentInstance vo_ = nullptr;
};

}  // namespace

// End is refused until Begin succeeds, and a second Begin is refused until End. The cycle can then
// run again.
TEST_F(BaseVideoOutputTest, BeginsOnceAndEndsOnlyWhenBegun) {
    EXPECT_EQ(QTVideoOutputEnd(vo_), paramErr);
    EXPECT_EQ(QTVideoOutputBegin(vo_), noErr);
    EXPECT_EQ(QTVideoOutputBegin(vo_), videoOutputInUseErr);
    EXPECT_EQ(QTVideoOutputEnd(vo_), noErr);
    EXPECT_EQ(QTVideoOutputEnd(vo_), paramErr);
    EXPECT_EQ(QTVideoOutputBegin(vo_), noErr);
    EXPECT_EQ(QTVideoOutputEnd(vo_), noErr);
}

// The name is a Pascal string whose first byte is its length, 6.
TEST_F(BaseVideoOutputTest, KeepsTheClientName) {
    const unsigned char name[] = "\x06TarnTV";
    ASSERT_EQ(QTVideoOutputSetClientName(vo_, name), noErr);
    Str255 got = {};
    ASSERT_EQ(CallComponent(vo_, kQTVideoOutputGetClientNameSelect, static_cast<StringPtr>(got)), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got + 1), got[0]), "TarnTV");
    // The current client is the one that has begun the output.
    ASSERT_EQ(CallComponent(vo_, kQTVideoOutputGetCurrentClientNameSelect, static_cast<StringPtr>(got)), noErr);
    // Before Begin there is no current client, so the length byte is 0.
    EXPECT_EQ(got[0], 0);
    QTVideoOutputBegin(vo_);
    ASSERT_EQ(CallComponent(vo_, kQTVideoOutputGetCurrentClientNameSelect, static_cast<StringPtr>(got)), noErr);
    EXPECT_EQ(got[0], 6);
    QTVideoOutputEnd(vo_);
}

TEST_F(BaseVideoOutputTest, TheGWorldIsTheCurrentModeOverTheTargetsAddress) {
    QTVideoOutputBegin(vo_);
    GWorldPtr world = nullptr;
    // The mode the target answers until the base is told one.
    ASSERT_EQ(QTVideoOutputGetGWorld(vo_, &world), noErr);
    ASSERT_NE(world, nullptr);
    const PixMap& pm = **GetGWorldPixMap(world);
    // A Rect is top, left, bottom, right, so mode 2's 1920 by 1080 becomes {0, 0, 1080, 1920}.
    EXPECT_EQ(pm.bounds, (Rect{0, 0, 1080, 1920}));
    EXPECT_EQ(pm.pixelFormat, static_cast<OSType>('TarX'));
    EXPECT_EQ(pm.baseAddr, &card_.pixels);
    EXPECT_EQ(pm.rowBytes, 256);
    // Asked again with nothing changed, the world handed out stays the one.
    GWorldPtr again = nullptr;
    ASSERT_EQ(QTVideoOutputGetGWorld(vo_, &again), noErr);
    EXPECT_EQ(again, world);

    ASSERT_EQ(QTVideoOutputSetDisplayMode(vo_, 1), noErr);
    ASSERT_EQ(QTVideoOutputGetGWorld(vo_, &world), noErr);
    EXPECT_EQ((*GetGWorldPixMap(world))->bounds, (Rect{0, 0, 486, 720}));
    // A mode the list does not hold takes its first.
    ASSERT_EQ(QTVideoOutputSetDisplayMode(vo_, 99), noErr);
    ASSERT_EQ(QTVideoOutputGetGWorld(vo_, &world), noErr);
    EXPECT_EQ((*GetGWorldPixMap(world))->bounds, (Rect{0, 0, 486, 720}));
    QTVideoOutputEnd(vo_);
}

// Counts the list reads the card recorded, which shows when the base uses its cached mode.
TEST_F(BaseVideoOutputTest, TheModeListIsReadOncePerModeWhileBegun) {
    // A card's list is thousands of atoms; each movie routed to the output asks for a world.
    const auto listReads = [&] {
        return std::count_if(card_.calls.begin(), card_.calls.end(), [](const CardOutput::Call& call) {
            return call.what == kQTVideoOutputGetDisplayModeListSelect;
        });
    };
    GWorldPtr world = nullptr;
    QTVideoOutputBegin(vo_);
    // Three worlds asked for in one Begin read the list once.
    for (int movie = 0; movie < 3; ++movie) ASSERT_EQ(QTVideoOutputGetGWorld(vo_, &world), noErr);
    EXPECT_EQ(listReads(), 1);
    ASSERT_EQ(QTVideoOutputSetDisplayMode(vo_, 1), noErr);
    // A new mode costs one more read, however many worlds are then asked for: the total becomes 2.
    ASSERT_EQ(QTVideoOutputGetGWorld(vo_, &world), noErr);
    ASSERT_EQ(QTVideoOutputGetGWorld(vo_, &world), noErr);
    EXPECT_EQ((*GetGWorldPixMap(world))->bounds, (Rect{0, 0, 486, 720})) << "a new mode is read anew";
    EXPECT_EQ(listReads(), 2);
    // Begun anew, the output may stand for another card: its list is read again.
    QTVideoOutputEnd(vo_);
    QTVideoOutputBegin(vo_);
    ASSERT_EQ(QTVideoOutputGetGWorld(vo_, &world), noErr);
    // The third read comes after Begin again, although the mode did not change.
    EXPECT_EQ(listReads(), 3);
    QTVideoOutputEnd(vo_);
}

// The card's pixel address serves only as some non-null port. SaveState and RestoreState succeed
// even with null containers, while the decompressor lookup for index 1 fails with paramErr.
TEST_F(BaseVideoOutputTest, AnswersWhatItKeepsAndRefusesDecompressorLookups) {
    CGrafPtr port = reinterpret_cast<CGrafPtr>(&card_.pixels);
    EXPECT_EQ(QTVideoOutputBaseSetEchoPort(vo_, port), noErr);
    EXPECT_EQ(CallComponent(vo_, kQTVideoOutputSaveStateSelect, static_cast<QTAtomContainer*>(nullptr)), noErr);
    EXPECT_EQ(CallComponent(vo_, kQTVideoOutputRestoreStateSelect, static_cast<QTAtomContainer>(nullptr)), noErr);
    Component codec = nullptr;
    EXPECT_EQ(CallComponent(vo_, kQTVideoOutputGetIndImageDecompressorSelect, int32_t{1}, &codec), paramErr);
}

// Every call is made on the card's instance, so Entry records it whether it answers the call or
// delegates it.
TEST_F(BaseVideoOutputTest, ClientCallsLayTheirWordsOutLastArgumentFirst) {
    Component sound = nullptr;
    ComponentInstance clock = nullptr;
    QTAtomContainer list = nullptr;
    CGrafPtr port = reinterpret_cast<CGrafPtr>(&card_.pixels);
    QTVideoOutputGetIndSoundOutput(vo_, 1, &sound);
    QTVideoOutputGetClock(vo_, &clock);
    QTVideoOutputSetEchoPort(vo_, port);
    QTVideoOutputSetDisplayMode(vo_, 7);
    QTVideoOutputGetDisplayModeList(vo_, &list);
    // The card made this container, so it is disposed here.
    QTDisposeAtomContainer(list);
    QTVideoOutputBegin(vo_);
    QTVideoOutputEnd(vo_);
    struct Expected {
        int16_t what;
        std::vector<uintptr_t> words;
    };
    const std::vector<Expected> expected = {
        {kQTVideoOutputGetIndSoundOutputSelect, {reinterpret_cast<uintptr_t>(&sound), 1}},
        {kQTVideoOutputGetClockSelect, {reinterpret_cast<uintptr_t>(&clock)}},
        {kQTVideoOutputSetEchoPortSelect, {reinterpret_cast<uintptr_t>(port)}},
        {kQTVideoOutputSetDisplayModeSelect, {7}},
        {kQTVideoOutputGetDisplayModeListSelect, {reinterpret_cast<uintptr_t>(&list)}},
        {kQTVideoOutputBeginSelect, {}},
        {kQTVideoOutputEndSelect, {}},
    };
    ASSERT_EQ(card_.calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(card_.calls[i].what, expected[i].what) << i;
        // Four bytes per word, as the card's copy loop expects.
        EXPECT_EQ(card_.calls[i].paramSize, 4 * expected[i].words.size()) << i;
        EXPECT_EQ(card_.calls[i].words, expected[i].words) << i;
    }
}
