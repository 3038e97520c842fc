/*
 * Checks CLogProducer, which prefixes "name: " and optional time stamps to a printf-style message.
 * Without a consumer, it writes one line to standard output ending in exactly one newline. With a
 * Muxer consumer, it hands over the text without the newline, along with level, category and flag,
 * and prints nothing. AllocCLogProducer attaches a registered Muxer component's object when one
 * exists. WillPrint answers true without a consumer and otherwise asks the Muxer's WillLog.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "componentsupport/runtime/logproducer.h"
#include "muxer/muxercomponent.h"
#include "muxer/recordingmuxer.h"
#include "quicktime/components/components.h"

namespace {

using muxersim::MuxerArguments;
using muxersim::RecordingMuxer;
using testing::ElementsAre;
using testing::MatchesRegex;

// Passing the message through "%s" keeps any percent signs in it from being read as format
// directives.
std::string StdoutOf(CLogProducer& producer, const char* message) {
    testing::internal::CaptureStdout();
    producer.LogMsg(1, "%s", message);
    return testing::internal::GetCapturedStdout();
}

TEST(LogProducer, WithoutAMuxerWritesOneLineToStandardOutput) {
    struct Case {
        const char* name;
        const char* message;
        const char* line;
    };
    // One trailing newline is dropped and one added back; an empty or null name leaves out the
    // prefix and its ": ".
    constexpr Case cases[] = {
        {"abc", "xyz\n", "abc: xyz\n"},
        {"abc", "xyz", "abc: xyz\n"},
        {"abc", "two\n\n", "abc: two\n\n"},  // only one newline is taken off
        {"", "xyz\n", "xyz\n"},
        {nullptr, "xyz\n", "xyz\n"},
    };
    for (const Case& c : cases) {
        CLogProducer producer(c.name);
        EXPECT_EQ(StdoutOf(producer, c.message), c.line) << (c.name ? c.name : "(null)") << " " << c.message;
    }
}

TEST(LogProducer, FormatsItsArguments) {
    CLogProducer producer("vout");
    testing::internal::CaptureStdout();
    producer.LogMsg(0, "frame %d of %s", 7, "ten");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vout: frame 7 of ten\n");
}

TEST(LogProducer, StampsFollowTheName) {
    CLogProducer producer("imdc");
    // The microsecond stamp comes before the millisecond one when both are on, and both follow the
    // name.
    producer.SetMicrosecondStamps(true);
    EXPECT_THAT(StdoutOf(producer, "a"), MatchesRegex("imdc: [0-9]+ uS a\n"));
    producer.SetMillisecondStamps(true);
    EXPECT_THAT(StdoutOf(producer, "b"), MatchesRegex("imdc: [0-9]+ uS [0-9]+\\.[0-9][0-9][0-9] mS b\n"));
    producer.SetMicrosecondStamps(false);
    EXPECT_THAT(StdoutOf(producer, "c"), MatchesRegex("imdc: [0-9]+\\.[0-9][0-9][0-9] mS c\n"));
}

TEST(LogProducer, WithAMuxerHandsWholeLinesToIt) {
    RecordingMuxer muxer;
    CLogProducer nameOnly("vdig-2vuy");
    // The single-argument form reports category 8 with flag 1; an explicit category such as 184 is
    // passed through with flag 0.
    CLogProducer withCategory("vdig-v210", 184);
    nameOnly.SetConsumer(&muxer);
    withCategory.SetConsumer(&muxer);

    testing::internal::CaptureStdout();
    nameOnly.LogMsg(3, "started\n");
    withCategory.LogMsg(5, "rate %d", 30);
    // Once a consumer is set, standard output gets nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    const auto lines = muxer.LoggedLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, 3);
    EXPECT_EQ(lines[0].category, 8);
    EXPECT_EQ(lines[0].flag, 1);
    EXPECT_EQ(lines[0].text, "vdig-2vuy: started");
    EXPECT_EQ(lines[1].level, 5);
    EXPECT_EQ(lines[1].category, 184);
    EXPECT_EQ(lines[1].flag, 0);
    EXPECT_EQ(lines[1].text, "vdig-v210: rate 30");
}

// The cap is on the message: the name and stamps come on top of it.
TEST(LogProducer, LongMessageIsCutTo1022CharactersAfterThePrefix) {
    RecordingMuxer muxer;
    CLogProducer producer("vout");
    producer.SetConsumer(&muxer);
    producer.SetMicrosecondStamps(true);
    // Far longer than the 1022-character cap on the message part.
    const std::string longText(5000, 'q');
    producer.LogMsg(1, "%s", longText.c_str());

    const auto lines = muxer.LoggedLines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0].text;
    // The end of the microsecond stamp marks where the message begins.
    const size_t message = line.find(" uS ");
    ASSERT_NE(message, std::string::npos);
    EXPECT_EQ(line.compare(0, 6, "vout: "), 0);
    EXPECT_EQ(line.substr(message + 4), std::string(1022, 'q'));
}

TEST(LogProducer, WillPrintAsksTheMuxerAboutTheRightName) {
    CLogProducer producer("vout");
    // Without a consumer, every level and name prints.
    EXPECT_TRUE(producer.WillPrint(9, ""));  // no Muxer: everything prints

    RecordingMuxer muxer;
    producer.SetConsumer(&muxer);
    EXPECT_TRUE(producer.WillPrint(2, ""));
    EXPECT_TRUE(producer.WillPrint(3, nullptr));
    EXPECT_TRUE(producer.WillPrint(4, "imdc"));
    muxer.answers.willLog = false;
    EXPECT_FALSE(producer.WillPrint(5, "vout"));
    std::vector<MuxerArguments> asked;
    for (const auto& call : muxer.CallsOf("WillLog")) asked.push_back(call.arguments);
    // An empty or null name is replaced by the producer's own name; "imdc" is passed as given.
    // Each call is recorded, whatever the answer.
    EXPECT_EQ(asked, (std::vector<MuxerArguments>{{2, "vout"}, {3, "vout"}, {4, "imdc"}, {5, "vout"}}));
}

class AllocLogProducer : public testing::Test {
protected:
    // Clears the registered components so a Muxer from one test is not found by the next.
    void TearDown() override { quicktime::ResetComponentsForTests(); }
};

TEST_F(AllocLogProducer, AttachesTheRegisteredMuxer) {
    RecordingMuxer muxer;
    // Registration must come first, since AllocCLogProducer looks up the Muxer when it creates the
    // producer.
    ASSERT_NE(muxersim::RegisterMuxerComponent(&muxer), nullptr);

    // Category 0 yields the same category 8 and flag 1 as the single-argument constructor.
    const std::unique_ptr<CLogProducer> nameOnly(AllocCLogProducer("imdc", 0));
    const std::unique_ptr<CLogProducer> withCategory(AllocCLogProducer("x", 184));
    ASSERT_TRUE(nameOnly && withCategory);
    nameOnly->LogMsg(1, "one");
    withCategory->LogMsg(2, "two");

    const auto lines = muxer.LoggedLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "imdc: one");
    EXPECT_EQ(lines[0].category, 8);
    EXPECT_EQ(lines[0].flag, 1);
    EXPECT_EQ(lines[1].text, "x: two");
    EXPECT_EQ(lines[1].category, 184);
    EXPECT_EQ(lines[1].flag, 0);
}

TEST_F(AllocLogProducer, WithoutAMuxerObjectLogsToStandardOutput) {
    // First no Muxer component at all, then one whose refcon holds no object.
    for (const bool registered : {false, true}) {
        // A registered component whose refcon is null, so there is no object to attach.
        if (registered) muxersim::RegisterMuxerComponent(nullptr);
        const std::unique_ptr<CLogProducer> producer(AllocCLogProducer("vout", 0));
        ASSERT_TRUE(producer);
        EXPECT_EQ(StdoutOf(*producer, "no muxer"), "vout: no muxer\n") << "registered " << registered;
        EXPECT_TRUE(producer->WillPrint(7, ""));
    }
}

}  // namespace
