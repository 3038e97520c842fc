/*
 * Tests how MAVKPrefs finds the daemon and talks to it. Building a MAVKPrefs reads a process ID
 * file under the test root. It throws kMAVKErrorDaemonNotFound unless that file names a live
 * process and has an accepted mode, file type and owner. The DaemonClient fixture points
 * XDG_RUNTIME_DIR at the test root. StartDaemon then installs an Apple event handler in the test's
 * own process. The handler decodes each incoming event into a Request plus its event class, stores
 * both under a mutex, and lets a per-test callback fill the reply. A test must write the process
 * ID file before it builds a MAVKPrefs, and must start the handler before any request is expected
 * to be answered.
 */
#include "classes/mavkprefsdaemon.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/root.h"
#include "foundation/testroot.h"

namespace {

// One parameter as the daemon received it.
struct Parameter {
    // Keyword as AEGetNthPtr reports it for the item.
    AEKeyword keyword;
    DescType type;
    // Raw data bytes of the item, compared byte for byte.
    std::vector<uint8_t> bytes;
    // Defaulted equality compares keyword, type and bytes, so EXPECT_EQ can compare whole
    // parameter lists.
    friend bool operator==(const Parameter&, const Parameter&) = default;
};

// Copies the four bytes of value as they lie in memory, matching a 32-bit parameter the client put
// from a native variable; Word('brdn', typeUInt32, 3) holds the in-memory bytes of the uint32_t 3.
Parameter Word(AEKeyword keyword, DescType type, uint32_t value) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    return {keyword, type, std::vector<uint8_t>(bytes, bytes + 4)};
}

// Takes the string's characters without a terminating null, so Text('----', "") holds no bytes at
// all.
Parameter Text(AEKeyword keyword, const std::string& text) {
    return {keyword, typeChar, std::vector<uint8_t>(text.begin(), text.end())};
}

struct Request {
    // Taken from bytes 4 to 7 of the event's wire form, not from an attribute.
    AEEventID eventID;
    // Read from the keyReplyPortAttr attribute; it stays 0 if that read fails, because the Request
    // is value-initialised.
    uint32_t replyPort;
    std::vector<Parameter> parameters;
};

// The daemon's process ID file, the folder events travel through and a
// daemon standing in the test's own process.
class DaemonClient : public ::testing::Test {
protected:
    // Saves the caller's XDG_RUNTIME_DIR before replacing it, so TearDown can put it back.
    void SetUp() override {
        // Events travel through a folder of the test root, not the user's.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // Left empty when the variable is unset, which tells TearDown to unset it rather than set
        // an empty value.
        if (runtime != nullptr) savedRuntime_ = runtime;
        // The third argument 1 overwrites any existing value.
        setenv("XDG_RUNTIME_DIR", root_.path().c_str(), 1);
    }
    // Restores the environment exactly as SetUp found it, so later tests and suites see the
    // caller's folder again.
    void TearDown() override {
        if (savedRuntime_) {
            setenv("XDG_RUNTIME_DIR", savedRuntime_->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // Maps the absolute path into the test root; the optional is dereferenced without a check, so
    // pathInRoot must yield a path here.
    std::string PidFile() const { return *fnd::pathInRoot("/tmp/.mavkDaemon.pid"); }

    // Writes text exactly as given, with no newline added, then sets the mode with chmod, so the
    // file's mode does not depend on the process umask.
    void WritePidFile(const std::string& text, mode_t mode = 0644) {
        std::filesystem::create_directories(std::filesystem::path(PidFile()).parent_path());
        // The temporary stream is flushed and closed at the end of this statement, before chmod
        // and before any MAVKPrefs reads the file.
        std::ofstream(PidFile(), std::ios::trunc) << text;
        ASSERT_EQ(::chmod(PidFile().c_str(), mode), 0);
    }
    // The test process stands in for the daemon, so its own process ID names a live process.
    void WriteOwnPid() { WritePidFile(std::to_string(::getpid()) + "\n"); }

    // Starts the daemon: it records each request and answers through `answer`.
    void StartDaemon(std::function<void(AppleEvent&)> answer = [](AppleEvent&) {}) {
        // Kept in a member, so the handler lambda calls whatever callback the current test passed.
        answer_ = std::move(answer);
        daemon_ = std::make_unique<fnd::ScopedAppleEventHandler>([this](const AppleEvent& event, AppleEvent& reply) {
            Request request{};
            Size size = 0;
            DescType type = 0;
            // Return codes of the Apple Event Manager calls in this handler are ignored; a failed
            // read leaves the zero it started with.
            AEGetAttributePtr(&event, keyReplyPortAttr, typeMachPort, &type, &request.replyPort, 4, &size);
            int32_t count = 0;
            // count stays 0 if counting fails, and then the loop records no parameters.
            AECountItems(&event, &count);
            // Apple event items are numbered from 1.
            for (int32_t i = 1; i <= count; ++i) {
                Parameter p{};
                // The first call passes no buffer and a maximum size of 0 only to learn the item's
                // size; the second call fills the buffer resized to match.
                AEGetNthPtr(&event, i, typeWildCard, &p.keyword, &p.type, nullptr, 0, &size);
                p.bytes.resize(static_cast<size_t>(size));
                AEGetNthPtr(&event, i, typeWildCard, &p.keyword, &p.type, p.bytes.data(), size, &size);
                request.parameters.push_back(std::move(p));
            }
            // The wire form starts with the event's class and ID.
            const std::vector<uint8_t> wire = fnd::appleEventBytes(event);
            // Bytes 0 to 3 of the wire form hold the class and bytes 4 to 7 the ID, copied in host
            // order; the wire vector must hold at least 8 bytes.
            uint32_t eventClass = 0;
            std::memcpy(&eventClass, wire.data(), 4);
            std::memcpy(&request.eventID, wire.data() + 4, 4);
            {
                // Both vectors grow under one lock, so classes_[i] and requests_[i] always
                // describe the same event.
                std::lock_guard lock(mutex_);
                classes_.push_back(eventClass);
                requests_.push_back(std::move(request));
            }
            // The reply is filled only after the request is recorded, outside the lock.
            answer_(reply);
        });
        // If the handler could not be installed, the assertion ends StartDaemon and fails the
        // test.
        ASSERT_TRUE(daemon_->active());
    }

    // Returns a copy taken under the lock, so the test body can iterate while the handler may
    // still append.
    std::vector<Request> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<uint32_t> Classes() {
        std::lock_guard lock(mutex_);
        return classes_;
    }

    // Returns the long code the call throws, narrowed to int32_t, or 0 when nothing is thrown; any
    // other exception type propagates and fails the test.
    static int32_t Thrown(const std::function<void()>& call) {
        try {
            call();
        } catch (long code) {
            return static_cast<int32_t>(code);
        }
        return 0;
    }

    // Declared first, so it is destroyed after every other member and the folder outlives the
    // handler.
    fnd::ScopedTestRoot root_;
    std::optional<std::string> savedRuntime_;
    std::function<void(AppleEvent&)> answer_;
    std::mutex mutex_;
    std::vector<Request> requests_;
    std::vector<uint32_t> classes_;
    std::unique_ptr<fnd::ScopedAppleEventHandler> daemon_;  // last: stops before the records go
};

// With no process ID file at all, construction fails.
TEST_F(DaemonClient, TheProcessIDFileMustNameALiveProcess) {
    EXPECT_EQ(Thrown([] { MAVKPrefs prefs(BOARDTYPE_ZEBTARN, 0); }), kMAVKErrorDaemonNotFound);
    // A process that has ended.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string own = std::to_string(::getpid());
    // Each text is refused: zero, a negative number, a non-number, empty, blank, a number too
    // large for a process ID, and an ended process.
    for (const std::string& text : {std::string("0"), std::string("-5"), std::string("abc"), std::string(""),
                                     std::string(" \n"), std::string("99999999999"), std::to_string(child)}) {
        WritePidFile(text);
        EXPECT_EQ(Thrown([] { MAVKPrefs prefs(BOARDTYPE_ZEBTARN, 0); }), kMAVKErrorDaemonNotFound) << text;
    }
    // Each text is accepted: surrounding whitespace, a leading plus sign and trailing text after
    // the number all still yield the test's own process ID.
    for (const std::string& text : {own, " " + own + "\n", "+" + own, own + " trailing"}) {
        WritePidFile(text);
        // 0 means the constructor threw nothing.
        EXPECT_EQ(Thrown([] { MAVKPrefs prefs(BOARDTYPE_ZEBTARN, 0); }), 0) << text;
    }
}

TEST_F(DaemonClient, AProcessIDFileOthersCouldWriteIsNotTrusted) {
    // Each mode grants write permission to the group or to others (0620, 0602, or both in 0666),
    // and each is refused even though the file names a live process.
    for (const mode_t mode : {0666, 0620, 0602}) {
        WritePidFile(std::to_string(::getpid()), mode);
        EXPECT_EQ(Thrown([] { MAVKPrefs prefs(BOARDTYPE_ZEBTARN, 0); }), kMAVKErrorDaemonNotFound) << mode;
    }
    // A link, even to a good file.
    WritePidFile(std::to_string(::getpid()));
    const std::string target = PidFile() + ".real";
    // Moves the good file aside and links to it, so the contents stay valid while PidFile itself
    // becomes a link.
    std::filesystem::rename(PidFile(), target);
    std::filesystem::create_symlink(target, PidFile());
    EXPECT_EQ(Thrown([] { MAVKPrefs prefs(BOARDTYPE_ZEBTARN, 0); }), kMAVKErrorDaemonNotFound);
    // Removing a symbolic link removes only the link, not its target.
    std::filesystem::remove(PidFile());
    // A folder in the file's place.
    std::filesystem::create_directory(PidFile());
    EXPECT_EQ(Thrown([] { MAVKPrefs prefs(BOARDTYPE_ZEBTARN, 0); }), kMAVKErrorDaemonNotFound);
    std::filesystem::remove(PidFile());
    // Only root can hand a file to another owner with chown, so this case runs only under root.
    if (::geteuid() == 0) {
        // Another user's file (a test run by root can make one).
        WritePidFile(std::to_string(::getpid()));
        // Makes user and group 65534 the owner, so the file no longer belongs to the user running
        // the test.
        ASSERT_EQ(::chown(PidFile().c_str(), 65534, 65534), 0);
        EXPECT_EQ(Thrown([] { MAVKPrefs prefs(BOARDTYPE_ZEBTARN, 0); }), kMAVKErrorDaemonNotFound);
    }
}

// Each request must carry the event class, event ID, reply port, board type, board number and then
// its own parameters, in that order.
TEST_F(DaemonClient, EveryRequestCarriesTheBoardAndItsOwnParameters) {
    WriteOwnPid();
    // The reply always carries 1, so the get calls below have a value to return.
    StartDaemon([](AppleEvent& reply) {
        const uint32_t answer = 1;
        AEPutParamPtr(&reply, keyDirectObject, typeUInt32, &answer, 4);
    });
    MAVKPrefs prefs(BOARDTYPE_THD, 3);
    prefs.SetDesktopEnable(true);
    prefs.SetDesktopEnable(false);
    prefs.GetDesktopEnable();
    prefs.SetRegisterPrefValue("Gamma", 0x21, 0xAB, 0xFF00);
    prefs.GetRegisterPrefValue("Gamma");
    prefs.RemovePreference("Gamma");

    // BOARDTYPE_THD is expected to arrive as value 4 of type 'tbrd', and the board number 3 as a
    // plain unsigned word.
    const Parameter type = Word('brdt', 'tbrd', 4);
    const Parameter number = Word('brdn', typeUInt32, 3);
    struct Expected {
        AEEventID id;
        std::vector<Parameter> parameters;
    };
    // SetRegisterPrefValue("Gamma", 0x21, 0xAB, 0xFF00) must send 'regn' 0x21, then 'regm' 0xFF00,
    // then 'regv' 0xAB, so the mask travels before the value even though the call passes the value
    // first; get calls send 'getf' true where set calls send the '----' value.
    const Expected expected[] = {
        {'desk', {type, number, Word('----', typeBoolean, 1)}},
        {'desk', {type, number, Word('----', typeBoolean, 0)}},
        {'desk', {type, number, Word('getf', typeBoolean, 1)}},
        {'regp', {type, number, Text('----', "Gamma"), Word('regn', typeUInt32, 0x21), Word('regm', typeUInt32, 0xFF00),
                  Word('regv', typeUInt32, 0xAB)}},
        {'regp', {type, number, Text('----', "Gamma"), Word('getf', typeBoolean, 1)}},
        {'remv', {type, number, Text('----', "Gamma")}},
    };
    const std::vector<Request> requests = Requests();
    // Asserted first, so that indexing expected below stays in range.
    ASSERT_EQ(requests.size(), std::size(expected));
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].eventID, expected[i].id) << i;
        EXPECT_EQ(requests[i].parameters, expected[i].parameters) << i;
        EXPECT_EQ(requests[i].replyPort, AEGetRegisteredMachPort()) << i;
        // Classes() copies the whole vector on each pass, which is fine for six requests.
        EXPECT_EQ(Classes()[i], static_cast<uint32_t>('MAVK')) << i;
    }
}

// Gets return the reply's direct object; GetDesktopEnable reports true for any nonzero word.
TEST_F(DaemonClient, GetsAnswerTheDaemonsValue) {
    WriteOwnPid();
    uint32_t stored = 0;
    // stored is captured by reference and read when each reply is built, so changing it between
    // calls changes the answer.
    StartDaemon([&stored](AppleEvent& reply) {
        AEPutParamPtr(&reply, keyDirectObject, typeUInt32, &stored, 4);
        const int32_t ok = 0;
        AEPutParamPtr(&reply, keyErrorNumber, typeSInt32, &ok, 4);
    });
    MAVKPrefs prefs(BOARDTYPE_ZEBTARN, 0);
    stored = 0x12345678;
    EXPECT_EQ(prefs.GetRegisterPrefValue("Level"), 0x12345678u);
    // 0x12345678 is nonzero, so the desktop flag reads as true.
    EXPECT_TRUE(prefs.GetDesktopEnable());
    stored = 0;
    EXPECT_FALSE(prefs.GetDesktopEnable());
}

// A nonzero keyErrorNumber is thrown for both sets and gets, even when a value is present.
TEST_F(DaemonClient, DaemonErrorsAndMissingAnswersAreThrown) {
    WriteOwnPid();
    int32_t error = -1708;
    bool answers = true;
    StartDaemon([&](AppleEvent& reply) {
        // The signed error is put as typeUInt32, and the client still throws it as the signed
        // value -1708.
        AEPutParamPtr(&reply, keyErrorNumber, typeUInt32, &error, 4);
        const uint32_t value = 7;
        if (answers) AEPutParamPtr(&reply, keyDirectObject, typeUInt32, &value, 4);
    });
    MAVKPrefs prefs(BOARDTYPE_ZEBTARN, 0);
    EXPECT_EQ(Thrown([&] { prefs.SetDesktopEnable(true); }), -1708);
    EXPECT_EQ(Thrown([&] { prefs.GetRegisterPrefValue("x"); }), -1708);
    error = 0;
    // With error 0 and a value present, RemovePreference throws nothing.
    EXPECT_EQ(Thrown([&] { prefs.RemovePreference("x"); }), 0);
    answers = false;
    // A get with no direct object in the reply throws errAEDescNotFound.
    EXPECT_EQ(Thrown([&] { prefs.GetRegisterPrefValue("x"); }), errAEDescNotFound);
    // A set needs no direct object, and a null name is still accepted.
    EXPECT_EQ(Thrown([&] { prefs.SetRegisterPrefValue(nullptr, 1, 2, 3); }), 0);
    // Index 2 is the first parameter after board type and board number; a null name travels as
    // empty text.
    EXPECT_EQ(Requests().back().parameters[2], Text('----', ""));
}

// The process ID file names a live process but no handler is installed, so construction succeeds
// and the first request throws connectionInvalid.
TEST_F(DaemonClient, NoDaemonListeningIsAnError) {
    WriteOwnPid();
    MAVKPrefs prefs(BOARDTYPE_ZEBTARN, 0);
    EXPECT_EQ(Thrown([&] { prefs.SetDesktopEnable(true); }), connectionInvalid);
}

}  // namespace
