/*
 * Talks to the preferences daemon over Apple events. ReadDaemonPid finds and vets the daemon's
 * process ID once, in the MAVKPrefs constructor, which turns it into the address descriptor
 * _target that lasts as long as the object. Each request builds a MyAppleEvent to _target, has
 * AddBoardInfo put the board type and number in it, adds its own parameters and calls Send. Send
 * blocks for the reply and throws a non-zero error number found in it. Getters then read their
 * answer from the reply's direct object through ReplyWord, and event-layer failures along the way
 * are thrown through Check or MAVKThrowDriverError.
 */
#include "classes/mavkprefsdaemon.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>

#include "classes/mavkmacdriverinterface.h"
#include "foundation/root.h"

namespace {

// Where the daemon says who it is; a contract with the daemon.
constexpr const char* kDaemonPidFile = "/tmp/.mavkDaemon.pid";

// Turns any status other than noErr into a thrown driver error, so code after a Check may assume
// the call succeeded.
void Check(OSStatus err) {
    if (err != noErr) MAVKThrowDriverError(err);
}

// The daemon's process ID, when its file can be trusted: /tmp is anyone's,
// so the file must be a plain file (not a link) of root's or ours that no
// one else may write. nullopt for anything else, and for a number that is
// not positive or not a process.
std::optional<int32_t> ReadDaemonPid() {
    // Without a path under the root there is no file to read, and the answer is the same as for a
    // missing daemon.
    const auto path = fnd::pathInRoot(kDaemonPidFile);
    if (!path) return std::nullopt;
    // O_NOFOLLOW refuses a symbolic link as the last path component. O_NONBLOCK keeps a FIFO
    // planted under the name from blocking the open, and O_CLOEXEC keeps the descriptor out of
    // child processes.
    const int fd = ::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    char text[32] = {};
    // The checks run on the open descriptor with fstat rather than on the path, so the file that
    // is checked is the same one that is read.
    const bool trusted = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                         (st.st_uid == 0 || st.st_uid == ::geteuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    // At most 31 bytes are read, so the zeroed buffer always keeps a terminating zero. An
    // untrusted file is never read, and -1 stands in for its length.
    const ssize_t length = trusted ? ::read(fd, text, sizeof text - 1) : -1;
    ::close(fd);
    // The descriptor is already closed here, so an empty file, a failed read and an untrusted file
    // all leave the same way without leaking it.
    if (length <= 0) return std::nullopt;
    // Read as "%d": blanks, then a signed decimal number.
    const char* start = text;
    const char* const end = text + length;
    while (start < end && std::isspace(static_cast<unsigned char>(*start))) ++start;
    // std::from_chars accepts a leading '-' but not a '+', so the '+' is skipped here to match
    // "%d". For example " +123\n" reaches from_chars as "123\n" and gives 123. Text after the
    // number is ignored.
    if (start < end && *start == '+') ++start;
    int32_t pid = 0;
    const auto [stop, ec] = std::from_chars(start, end, pid);
    // A number that overflows int32_t gives result_out_of_range and is refused. "-5" and "+-5"
    // both parse to -5 and are refused by the sign test.
    if (ec != std::errc() || stop == start || pid <= 0) return std::nullopt;
    // Signal 0 only tests whether the process exists. Only ESRCH rejects the ID; EPERM means the
    // process exists under another user, so that ID is kept.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return std::nullopt;  // left behind by a daemon that died
    return pid;
}

// A name's bytes without a terminating zero.
Size NameSize(const char* name) { return name != nullptr ? static_cast<Size>(std::strlen(name)) : 0; }

// Reads the reply's direct object, coerced to the given type, into a 32-bit word that starts at
// zero. Any failure, including an absent parameter, throws through Check.
uint32_t ReplyWord(const AppleEvent& reply, DescType type) {
    uint32_t word = 0;
    DescType actualType = 0;
    Size actualSize = 0;
    Check(AEGetParamPtr(&reply, keyDirectObject, type, &actualType, &word, sizeof word, &actualSize));
    return word;
}

}  // namespace

// The event uses an automatic return ID and any transaction. The process's registered Mach port is
// attached as the reply port, so the reply comes back to this process.
MyAppleEvent::MyAppleEvent(const AEAddressDesc& target, AEEventClass eventClass, AEEventID eventID) {
    Check(AECreateAppleEvent(eventClass, eventID, &target, kAutoGenerateReturnID, kAnyTransactionID, &_event));
    _replyPort = AEGetRegisteredMachPort();
    // A constructor that throws never runs its destructor, so this failure path disposes of _event
    // itself before throwing rather than going through Check.
    const OSErr err = AEPutAttributePtr(&_event, keyReplyPortAttr, typeMachPort, &_replyPort, sizeof _replyPort);
    if (err != noErr) {
        AEDisposeDesc(&_event);
        MAVKThrowDriverError(err);
    }
}

// Disposes of each descriptor only when it holds data.
MyAppleEvent::~MyAppleEvent() {
    if (_event.dataHandle != nullptr) AEDisposeDesc(&_event);
    if (_reply.dataHandle != nullptr) AEDisposeDesc(&_reply);
}

// Waits for the reply with the default timeout, and a failed send throws. The returned reference
// points into this object and is valid only while the object lives.
const AppleEvent& MyAppleEvent::Send() {
    Check(AESendMessage(&_event, &_reply, kAEWaitReply, kAEDefaultTimeout));
    int32_t daemonError = 0;
    DescType type = 0;
    Size size = 0;
    // A reply without 'errn' counts as success; only a number present and non-zero is thrown, as
    // the daemon's own code.
    if (AEGetParamPtr(&_reply, keyErrorNumber, typeUInt32, &type, &daemonError, sizeof daemonError, &size) ==
            noErr &&
        daemonError != 0) {
        MAVKThrowDriverError(daemonError);
    }
    return _reply;
}

// The process ID is read once, here, and every event this object sends goes to it. No usable PID
// file throws kMAVKErrorDaemonNotFound before any descriptor is created.
MAVKPrefs::MAVKPrefs(BoardType boardType, uint32_t boardNumber) : _boardType(boardType), _boardNumber(boardNumber) {
    const auto pid = ReadDaemonPid();
    if (!pid) MAVKThrowDriverError(kMAVKErrorDaemonNotFound);
    const int32_t processID = *pid;
    Check(AECreateDesc(typeKernelProcessID, &processID, sizeof processID, &_target));
}

MAVKPrefs::~MAVKPrefs() { AEDisposeDesc(&_target); }

// The board type is first copied into a 32-bit word, so the parameter is always four bytes
// whatever the storage of the enum. Every request calls this before adding its own parameters.
void MAVKPrefs::AddBoardInfo(AppleEvent& event) {
    const uint32_t boardType = _boardType;
    Check(AEPutParamPtr(&event, kMAVKBoardTypeKeyword, kMAVKBoardTypeType, &boardType, sizeof boardType));
    Check(AEPutParamPtr(&event, kMAVKBoardNumberKeyword, typeUInt32, &_boardNumber, sizeof _boardNumber));
}

// Without the get flag the desk event carries the new value, as a 32-bit 1 or 0 under the direct
// object. The reply is checked only for an error number.
void MAVKPrefs::SetDesktopEnable(bool enable) {
    MyAppleEvent event(_target, kMAVKEventClass, kMAVKDesktopEvent);
    AddBoardInfo(event.Event());
    const uint32_t value = enable ? 1 : 0;
    Check(AEPutParamPtr(&event.Event(), keyDirectObject, typeBoolean, &value, sizeof value));
    event.Send();
}

// Uses the same event as the setter, marked by the get flag. Any non-zero word in the reply's
// direct object reads as enabled.
bool MAVKPrefs::GetDesktopEnable() {
    MyAppleEvent event(_target, kMAVKEventClass, kMAVKDesktopEvent);
    AddBoardInfo(event.Event());
    const uint32_t get = 1;
    Check(AEPutParamPtr(&event.Event(), kMAVKGetFlagKeyword, typeBoolean, &get, sizeof get));
    return ReplyWord(event.Send(), typeBoolean) != 0;
}

// The name goes as its bytes without a terminating zero, and a null name sends empty text.
void MAVKPrefs::SetRegisterPrefValue(const char* name, uint32_t registerNumber, uint32_t value, uint32_t mask) {
    MyAppleEvent event(_target, kMAVKEventClass, kMAVKRegisterPrefEvent);
    AddBoardInfo(event.Event());
    Check(AEPutParamPtr(&event.Event(), keyDirectObject, typeChar, name, NameSize(name)));
    Check(AEPutParamPtr(&event.Event(), kMAVKRegisterNumberKeyword, typeUInt32, &registerNumber, sizeof registerNumber));
    Check(AEPutParamPtr(&event.Event(), kMAVKRegisterMaskKeyword, typeUInt32, &mask, sizeof mask));
    Check(AEPutParamPtr(&event.Event(), kMAVKRegisterValueKeyword, typeUInt32, &value, sizeof value));
    event.Send();
}

// The request is the same as a set with the same name, but carries the get flag and no numbers.
// The answer is the reply's direct object read as an unsigned 32-bit word.
uint32_t MAVKPrefs::GetRegisterPrefValue(const char* name) {
    MyAppleEvent event(_target, kMAVKEventClass, kMAVKRegisterPrefEvent);
    AddBoardInfo(event.Event());
    Check(AEPutParamPtr(&event.Event(), keyDirectObject, typeChar, name, NameSize(name)));
    const uint32_t get = 1;
    Check(AEPutParamPtr(&event.Event(), kMAVKGetFlagKeyword, typeBoolean, &get, sizeof get));
    return ReplyWord(event.Send(), typeUInt32);
}

// Carries only the board information and the name, and nothing is read from the reply beyond its
// error number.
void MAVKPrefs::RemovePreference(const char* name) {
    MyAppleEvent event(_target, kMAVKEventClass, kMAVKRemoveEvent);
    AddBoardInfo(event.Event());
    Check(AEPutParamPtr(&event.Event(), keyDirectObject, typeChar, name, NameSize(name)));
    event.Send();
}
