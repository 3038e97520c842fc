/*
 * Tests how the video output component dispatches its calls. Every open instance shares one output
 * object, kept in each instance's storage and in the component refcon, with an instance count; a
 * failed open closes whatever it had opened. The tests also cover which selectors CanDo reports
 * and the version it answers. Selectors the output does not handle go to the base output, and an
 * instance with no object answers -1. The client wrappers are checked for the words they put in
 * the parameter block, and the muxer's CallsOf log shows which client calls the object made.
 */
#include <thread>
#include <vector>

#include "videooutfixture.h"

namespace videoouttest {
namespace {

// Two opens share one object, and state set through one instance is read back through the other
// after the first is closed. Only the last close clears the refcon and closes the muxer client. A
// later open then builds a fresh object with a count of 1, which makes the second OpenClient call.
TEST_F(VideoOutTest, InstancesShareOneObjectUntilTheLastClose) {
    ComponentInstance first = nullptr, second = nullptr;
    ASSERT_EQ(Open(&first), noErr);
    ASSERT_EQ(Open(&second), noErr);
    auto* shared = GetComponentInstanceStorage(first);
    EXPECT_EQ(GetComponentInstanceStorage(second), shared);
    EXPECT_EQ(GetComponentRefcon(videoOut), reinterpret_cast<intptr_t>(shared));
    EXPECT_EQ(static_cast<VideoOutput*>(shared)->instanceCount, 2);

    // The mode set here is still there after Close(first), because that close only lowered the
    // count.
    ASSERT_EQ(CallComponent(first, kQTVideoOutputSetDisplayModeSelect, int32_t{5}), noErr);
    Close(first);
    int32_t mode = 0;
    ASSERT_EQ(CallComponent(second, kQTVideoOutputGetDisplayModeSelect, &mode), noErr);
    EXPECT_EQ(mode, 5);
    Close(second);
    // The refcon returns to 0 only once the count reaches zero.
    EXPECT_EQ(GetComponentRefcon(videoOut), 0);
    EXPECT_TRUE(muxer.CallsOf("CloseClient").size() == 1);

    ComponentInstance third = nullptr;
    ASSERT_EQ(Open(&third), noErr);
    EXPECT_NE(GetComponentRefcon(videoOut), 0);
    EXPECT_EQ(static_cast<VideoOutput*>(GetComponentInstanceStorage(third))->instanceCount, 1);
    // OpenClient runs once per object built, not once per instance, so two objects give 2.
    EXPECT_EQ(muxer.CallsOf("OpenClient").size(), 2u);
}

// Opens and closes from several threads.
class VideoOutSharing : public VideoOutTest {};

// The keeper instance holds the object open for the whole test, so the threads' opens and closes
// only move the count. At the end, the unchanged refcon, a count of 1 and a single OpenClient call
// show that no second object was built while the threads raced.
TEST_F(VideoOutSharing, ConcurrentOpensAndClosesBuildOneObjectAtATime) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 20;
    ComponentInstance keeper = nullptr;
    ASSERT_EQ(Open(&keeper), noErr);
    const intptr_t shared = GetComponentRefcon(videoOut);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                ComponentInstance ci = nullptr;
                // A failed open is skipped rather than asserted, so the storage check covers only
                // the opens that succeeded.
                if (OpenAComponent(videoOut, &ci) != noErr) continue;
                EXPECT_EQ(reinterpret_cast<intptr_t>(GetComponentInstanceStorage(ci)), shared);
                CloseComponent(ci);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(GetComponentRefcon(videoOut), shared);
    EXPECT_EQ(object().instanceCount, 1);
    EXPECT_EQ(muxer.CallsOf("OpenClient").size(), 1u);
}

// With channels refused, the open returns -1, leaves ci null and the refcon 0, and still closes
// the muxer client once. No instance of the base output or of the muxer component is left behind.
TEST_F(VideoOutTest, AFailedOpenLeavesNothingAndClosesQuietly) {
    muxer.answers.refuseChannels = true;
    ComponentInstance ci = nullptr;
    EXPECT_EQ(OpenAComponent(videoOut, &ci), -1);
    EXPECT_EQ(ci, nullptr);
    EXPECT_EQ(GetComponentRefcon(videoOut), 0);
    EXPECT_EQ(muxer.CallsOf("CloseClient").size(), 1u);
    // Nothing it opened stays open: the Muxer and the base output are closed.
    ComponentDescription base;
    base.componentType = QTVideoOutputComponentType;
    base.componentSubType = QTVideoOutputComponentBaseSubType;
    EXPECT_EQ(CountComponentInstances(FindNextComponent(nullptr, &base)), 0);
    EXPECT_EQ(CountComponentInstances(muxerComponent), 0);

    // In the second failure path the client itself is refused, and again no muxer instance may
    // remain.
    muxer.answers.refuseChannels = false;
    muxer.answers.refuseClients = true;
    EXPECT_EQ(OpenAComponent(videoOut, &ci), -1);
    EXPECT_EQ(CountComponentInstances(muxerComponent), 0);
}

// CallComponentCanDo must answer 1 or 0 for each listed selector. The selector is streamed on
// failure to name the case.
TEST_F(VideoOutTest, CanDoIsTheObjectsAnswer) {
    ASSERT_EQ(Open(), noErr);
    struct Case {
        int16_t selector;
        bool can;
    };
    const Case cases[] = {{-4, true},   {-1, true},    {-5, false},   {0, false},     {1, true},
                          {2, true},    {8, true},     {9, false},    {10, true},     {17, true},
                          {18, true},   {19, false},   {0xFF, false}, {0x100, true},  {0x103, true},
                          {0x104, false}, {0x218, false}, {0x219, true}, {0x21A, false}};
    for (const Case& c : cases) EXPECT_EQ(CallComponentCanDo(instance(), c.selector), c.can ? 1 : 0) << c.selector;
    EXPECT_EQ(Call(kComponentVersionSelect), 0x00010100);
}

TEST_F(VideoOutTest, OtherSelectorsGoToTheBaseOutputUnchanged) {
    ASSERT_EQ(Open(), noErr);
    // The base output answers a client name it was given.
    Str255 name = "\x04Tarn";
    ASSERT_EQ(QTVideoOutputSetClientName(instance(), name), noErr);
    Str255 back = {};
    ASSERT_EQ(Call(kQTVideoOutputGetClientNameSelect, static_cast<StringPtr>(back)), noErr);
    // The reply is rebuilt using back[0] as its length.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back + 1), back[0]), "Tarn");
    // A selector the base does not know either comes back as its refusal.
    EXPECT_EQ(Call(int16_t{0x150}), badComponentSelector);
}

// Clearing the storage gives an instance with no object, and both a dispatched selector and the
// version selector then return -1. The storage is put back so the instance points at the shared
// object again.
TEST_F(VideoOutTest, EveryCallOfAnInstanceWithoutObjectAnswersMinusOne) {
    ASSERT_EQ(Open(), noErr);
    void* shared = GetComponentInstanceStorage(instance());
    SetComponentInstanceStorage(instance(), nullptr);
    EXPECT_EQ(Call(kQTVideoOutputBeginSelect), -1);
    EXPECT_EQ(Call(kComponentVersionSelect), -1);
    SetComponentInstanceStorage(instance(), shared);
}

// A component that writes down the words of every block it gets.
struct WordsSeen {
    int16_t what = 0;
    uint8_t size = 0;
    uintptr_t words[4] = {};
};
// Holds the last call RecordWords saw other than open and close, for the test below.
WordsSeen seen;

// Answers open and close with noErr. For every other call it records the selector, paramSize and
// the first four parameter words, and returns noErr.
ComponentResult RecordWords(ComponentParameters* params, void*) {
    if (params->what == kComponentOpenSelect || params->what == kComponentCloseSelect) return noErr;
    seen.what = params->what;
    seen.size = params->paramSize;
    for (int i = 0; i < 4; ++i) seen.words[i] = params->params[i];
    return noErr;
}

// Each wrapper is called on the recording component and checked for its selector, its paramSize
// and which argument lands in which word.
TEST_F(VideoOutTest, ClientCallsPutTheirArgumentsInTheAgreedWords) {
    ComponentDescription d;
    d.componentType = 'test';
    ComponentInstance ci = OpenComponent(RegisterComponent(d, RecordWords, "words"));
    ASSERT_NE(ci, nullptr);

    // The keyer values go in call order: 1, 2 and 3 in words 0 to 2, with paramSize 12.
    ASSERT_EQ(VideoOutSetDownstreamKeyerMode(ci, 1, 2, 3), noErr);
    EXPECT_EQ(seen.what, 0x102);
    EXPECT_EQ(seen.size, 12);
    EXPECT_EQ(seen.words[0], 1u);
    EXPECT_EQ(seen.words[1], 2u);
    EXPECT_EQ(seen.words[2], 3u);

    int a = 0, c = 0;
    int32_t b = 0;
    // The getter's three pointers keep the same order, &a in word 0 and &c in word 2.
    ASSERT_EQ(VideoOutGetDownstreamKeyerMode(ci, &a, &b, &c), noErr);
    EXPECT_EQ(seen.what, 0x103);
    EXPECT_EQ(seen.words[0], reinterpret_cast<uintptr_t>(&a));
    EXPECT_EQ(seen.words[2], reinterpret_cast<uintptr_t>(&c));

    TimeCodeDef definition;
    TimeCodeRecord record;
    // SetTimeCode's pointers are reversed: record, the second argument, goes in word 0 and
    // definition in word 1.
    ASSERT_EQ(VideoOutSetTimeCode(ci, &definition, &record), noErr);
    EXPECT_EQ(seen.what, 0x101);
    EXPECT_EQ(seen.size, 8);
    EXPECT_EQ(seen.words[0], reinterpret_cast<uintptr_t>(&record));
    EXPECT_EQ(seen.words[1], reinterpret_cast<uintptr_t>(&definition));

    uint32_t t = 0, s = 0, m = 0, i = 0;
    // These four pointers are reversed too: i, the last argument, is in word 0 and t, the first,
    // is in word 3.
    ASSERT_EQ(VideoOutGetCurrentFrameTime(ci, &t, &s, &m, &i), noErr);
    EXPECT_EQ(seen.what, 0x219);
    EXPECT_EQ(seen.size, 16);
    EXPECT_EQ(seen.words[0], reinterpret_cast<uintptr_t>(&i));
    EXPECT_EQ(seen.words[3], reinterpret_cast<uintptr_t>(&t));

    QYX::VO::EchoPortParams params;
    ASSERT_EQ(VideoOutGetEchoPortParams(ci, &params), noErr);
    EXPECT_EQ(seen.what, 0x100);
    EXPECT_EQ(seen.size, 4);
    EXPECT_EQ(seen.words[0], reinterpret_cast<uintptr_t>(&params));
    CloseComponent(ci);
}

// The keyer values answered by the muxer come back through the getter. The setter's values arrive
// as the last SetKeyerMode arguments, and a time code set through the component is returned by the
// object's GetTimeCode.
TEST_F(VideoOutTest, PrivateSelectorsReachTheObject) {
    ASSERT_EQ(Open(), noErr);
    muxer.answers.keyerFirst = 4;
    muxer.answers.keyerSecond = 5;
    muxer.answers.keyerThird = 6;
    int a = 0, c = 0;
    int32_t b = 0;
    ASSERT_EQ(VideoOutGetDownstreamKeyerMode(instance(), &a, &b, &c), noErr);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(c, 6);
    ASSERT_EQ(VideoOutSetDownstreamKeyerMode(instance(), 1, 2, 3), noErr);
    EXPECT_EQ(muxer.CallsOf("SetKeyerMode").back().arguments, (muxersim::MuxerArguments{1, 2, 3}));

    TimeCodeDef definition;
    definition.numFrames = 30;
    // Brace initialization fills the fields in declaration order, so frames, the fourth field,
    // gets 4.
    TimeCodeRecord record{1, 2, 3, 4};
    ASSERT_EQ(VideoOutSetTimeCode(instance(), &definition, &record), noErr);
    TimeCodeDef d;
    TimeCodeRecord r;
    ASSERT_TRUE(object().GetTimeCode(&d, &r));
    EXPECT_EQ(d.numFrames, 30);
    EXPECT_EQ(r.frames, 4);
}

}  // namespace
}  // namespace videoouttest
