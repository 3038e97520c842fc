/*
 * Exercises the event descriptor calls and their transport. The record test puts, replaces and
 * reads back parameters and checks coercion and index errors. The wire test round-trips an event
 * through appleEventBytes and appleEventFromBytes and requires the parser to refuse every
 * truncation, an extra byte, an overlong item and any return ID word that is not a sign-extended
 * 16-bit value. The transport tests run a ScopedAppleEventHandler in the test process, with
 * XDG_RUNTIME_DIR unset, and send to it with AESendMessage: an answered event, no receiver, a
 * folder open to others and a reply slower than the timeout.
 */
#include "foundation/appleevents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "foundation/testroot.h"

namespace {

// An event with a few parameters, disposed of at the end of the test.
struct TestEvent {
    TestEvent() {
        const int32_t pid = ::getpid();
        // The target is this process's own ID, so sends reach a handler running inside the same
        // test.
        AECreateDesc(typeKernelProcessID, &pid, sizeof pid, &target);
        AECreateAppleEvent('test', 'ping', &target, kAutoGenerateReturnID, kAnyTransactionID, &event);
    }
    ~TestEvent() {
        AEDisposeDesc(&event);
        AEDisposeDesc(&target);
    }
    AEAddressDesc target;
    AppleEvent event;
};

TEST(AppleEventRecords, ParametersAreReplacedReadBackAndTypeChecked) {
    TestEvent t;
    const uint32_t first = 1;
    const uint32_t second = 0xCAFE;
    ASSERT_EQ(AEPutParamPtr(&t.event, 'aaaa', typeUInt32, &first, 4), noErr);
    ASSERT_EQ(AEPutParamPtr(&t.event, 'text', typeChar, "hello", 5), noErr);
    // Putting 'aaaa' again replaces the first value rather than adding an item, so the count stays
    // 2 and the read gives 0xCAFE.
    ASSERT_EQ(AEPutParamPtr(&t.event, 'aaaa', typeUInt32, &second, 4), noErr);

    int32_t count = 0;
    ASSERT_EQ(AECountItems(&t.event, &count), noErr);
    EXPECT_EQ(count, 2);
    uint32_t word = 0;
    DescType type = 0;
    Size size = 0;
    EXPECT_EQ(AEGetParamPtr(&t.event, 'aaaa', typeUInt32, &type, &word, 4, &size), noErr);
    EXPECT_EQ(word, 0xCAFEu);
    // 4-byte words stand for each other; nothing else does.
    EXPECT_EQ(AEGetParamPtr(&t.event, 'aaaa', typeSInt32, &type, &word, 4, &size), noErr);
    EXPECT_EQ(AEGetParamPtr(&t.event, 'aaaa', typeBoolean, &type, &word, 4, &size), noErr);
    // The returned type is the stored typeUInt32, not the type asked for.
    EXPECT_EQ(type, typeUInt32);
    EXPECT_EQ(AEGetParamPtr(&t.event, 'text', typeUInt32, &type, &word, 4, &size), errAECoercionFail);
    EXPECT_EQ(AEGetParamPtr(&t.event, 'aaaa', typeChar, &type, &word, 4, &size), errAECoercionFail);
    EXPECT_EQ(AEGetParamPtr(&t.event, 'none', typeWildCard, &type, &word, 4, &size), errAEDescNotFound);

    char text[3] = {'x', 'x', 'x'};
    // The buffer takes only 2 of the 5 bytes: text becomes "he" plus its untouched third 'x',
    // while size still reports the full 5.
    EXPECT_EQ(AEGetParamPtr(&t.event, 'text', typeChar, &type, text, 2, &size), noErr);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(std::string(text, 3), "hex");

    AEKeyword keyword = 0;
    // Items count from 1 in insertion order, so 2 is 'text' and 0 or 3 are not found; a null
    // buffer of length 0 still gives keyword, type and size.
    EXPECT_EQ(AEGetNthPtr(&t.event, 2, typeWildCard, &keyword, &type, nullptr, 0, &size), noErr);
    EXPECT_EQ(keyword, static_cast<AEKeyword>('text'));
    EXPECT_EQ(AEGetNthPtr(&t.event, 3, typeWildCard, &keyword, &type, nullptr, 0, &size), errAEDescNotFound);
    EXPECT_EQ(AEGetNthPtr(&t.event, 0, typeWildCard, &keyword, &type, nullptr, 0, &size), errAEDescNotFound);

    // A plain descriptor is not an event.
    EXPECT_EQ(AEPutParamPtr(&t.target, 'aaaa', typeUInt32, &first, 4), errAEWrongDataType);
    // A null data pointer with a non-zero length is refused as corrupt data.
    EXPECT_EQ(AEPutParamPtr(&t.event, 'bad ', typeUInt32, nullptr, 4), errAECorruptData);
    AEDesc empty;
    EXPECT_EQ(AEDisposeDesc(&empty), noErr);
}

TEST(AppleEventRecords, TheWireFormRefusesAnythingButOneEvent) {
    TestEvent t;
    const uint32_t value = 42;
    AEPutParamPtr(&t.event, 'valu', typeUInt32, &value, 4);
    // An attribute is added as well as a parameter, so the round trip covers both.
    AEPutAttributePtr(&t.event, keyReplyPortAttr, typeMachPort, &value, 4);
    const std::vector<uint8_t> bytes = fnd::appleEventBytes(t.event);
    AppleEvent copy;
    ASSERT_EQ(fnd::appleEventFromBytes(bytes, &copy), noErr);
    // Re-serialising the parsed copy must give the same bytes.
    EXPECT_EQ(fnd::appleEventBytes(copy), bytes);
    AEDisposeDesc(&copy);

    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        // Every prefix, down to the empty one, must fail and leave copy with a null data handle.
        EXPECT_EQ(fnd::appleEventFromBytes(std::span(bytes).first(cut), &copy), errAECorruptData) << cut;
        EXPECT_EQ(copy.dataHandle, nullptr);
    }
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_EQ(fnd::appleEventFromBytes(longer, &copy), errAECorruptData);
    // An item claiming more bytes than there are.
    std::vector<uint8_t> lying = bytes;
    lying[bytes.size() - 5] = 0x7F;
    EXPECT_EQ(fnd::appleEventFromBytes(lying, &copy), errAECorruptData);

    // The third word carries the 16-bit return ID sign-extended: what reads
    // comes back byte for byte, any other word is refused.
    struct Case {
        uint32_t word;
        bool reads;
    };
    constexpr Case cases[] = {
        {0x00000000, true},  {0x00007FFF, true},  {0xFFFF8000, true},  {0xFFFFFFFF, true},
        {0x00008000, false}, {0x00110000, false}, {0xFFFF7FFF, false}, {0x80000000, false},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> word = bytes;
        // Copies the case word, as it lies in memory, into bytes 8 to 11. Words whose top 16 bits
        // all equal bit 15, as in 0x00007FFF and 0xFFFF8000, read back; 0x00008000 has bit 15 set
        // but zero top bits and is refused.
        std::memcpy(word.data() + 8, &c.word, 4);
        ASSERT_EQ(fnd::appleEventFromBytes(word, &copy), c.reads ? noErr : errAECorruptData) << std::hex << c.word;
        if (c.reads) {
            EXPECT_EQ(fnd::appleEventBytes(copy), word) << std::hex << c.word;
            AEDisposeDesc(&copy);
        }
    }
}

// Events travel through a folder of the test's root.
class AppleEventTransport : public ::testing::Test {
protected:
    void SetUp() override {
        // Any runtime folder setting is kept so TearDown can restore it; the test itself runs with
        // it unset.
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) saved_ = runtime;
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    void TearDown() override {
        if (saved_) ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    }

    fnd::ScopedTestRoot root;
    std::optional<std::string> saved_;
};

TEST_F(AppleEventTransport, AHandlerAnswersAndTheReplyComesBack) {
    // The handler reads 'valu', adds one and puts the sum as the reply's direct object, so sending
    // 41 must bring back 42.
    fnd::ScopedAppleEventHandler handler([](const AppleEvent& event, AppleEvent& reply) {
        uint32_t value = 0;
        DescType type = 0;
        Size size = 0;
        AEGetParamPtr(&event, 'valu', typeUInt32, &type, &value, 4, &size);
        value += 1;
        AEPutParamPtr(&reply, keyDirectObject, typeUInt32, &value, 4);
    });
    ASSERT_TRUE(handler.active());
    TestEvent t;
    const uint32_t value = 41;
    AEPutParamPtr(&t.event, 'valu', typeUInt32, &value, 4);
    AppleEvent reply;
    ASSERT_EQ(AESendMessage(&t.event, &reply, kAEWaitReply, kAEDefaultTimeout), noErr);
    uint32_t answer = 0;
    DescType type = 0;
    Size size = 0;
    EXPECT_EQ(AEGetParamPtr(&reply, keyDirectObject, typeUInt32, &type, &answer, 4, &size), noErr);
    EXPECT_EQ(answer, 42u);
    AEDisposeDesc(&reply);
}

TEST_F(AppleEventTransport, NoOneReceivingIsAnError) {
    TestEvent t;
    AppleEvent reply;
    EXPECT_EQ(AESendMessage(&t.event, &reply, kAEWaitReply, kAEDefaultTimeout), connectionInvalid);
    // A failed send leaves the reply with a null data handle.
    EXPECT_EQ(reply.dataHandle, nullptr);

    // Without a process target.
    AppleEvent untargeted;
    // With no target at all the send fails with the same error as with no receiver.
    AECreateAppleEvent('test', 'ping', nullptr, kAutoGenerateReturnID, kAnyTransactionID, &untargeted);
    EXPECT_EQ(AESendMessage(&untargeted, &reply, kAEWaitReply, kAEDefaultTimeout), connectionInvalid);
    AEDisposeDesc(&untargeted);
}

TEST_F(AppleEventTransport, AFolderOthersMayEnterIsRefused) {
    const std::string folder = root.path() + "/tarn-events";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // chmod comes after mkdir because the umask would strip bits from a mode given to mkdir; the
    // handler then finds the folder open to others and does not start.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    fnd::ScopedAppleEventHandler handler([](const AppleEvent&, AppleEvent&) {});
    EXPECT_FALSE(handler.active());
    TestEvent t;
    AppleEvent reply;
    // With the handler inactive, the send fails as if no one were receiving.
    EXPECT_EQ(AESendMessage(&t.event, &reply, kAEWaitReply, kAEDefaultTimeout), connectionInvalid);
}

TEST_F(AppleEventTransport, ASlowAnswerTimesOut) {
    fnd::ScopedAppleEventHandler handler([](const AppleEvent&, AppleEvent&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    });
    ASSERT_TRUE(handler.active());
    TestEvent t;
    AppleEvent reply;
    // The timeout is in ticks, as AESendMessage takes it, so 60 is about one second, well under
    // the handler's 1500 ms sleep.
    EXPECT_EQ(AESendMessage(&t.event, &reply, kAEWaitReply, 60), errAETimeout);
}

}  // namespace
