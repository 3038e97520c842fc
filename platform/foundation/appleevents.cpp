/*
 * Implements a small event manager in which each AEDesc handle owns an AEDescData object until
 * AEDisposeDesc deletes it. Events are built with the create and put calls and read with the get
 * calls. Flatten and Unflatten turn an event into bytes and back. AESendMessage connects to the
 * target process's socket, writes one length-prefixed message and, when asked to wait, reads one
 * reply the same way. ScopedAppleEventHandler is the receiving side: its thread accepts one
 * connection at a time, decodes the event, lets the handler fill a reply and sends that reply back
 * on the same connection.
 */
#include "foundation/appleevents.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/files.h"
#include "foundation/root.h"

// What a handle points to. A plain descriptor uses only bytes; an event uses the remaining fields.
struct AEDescData {
    struct Item {
        AEKeyword keyword;
        DescType type;
        std::vector<uint8_t> data;
    };

    std::vector<uint8_t> bytes;  // a plain descriptor's data
    // An event's own parts.
    AEEventClass eventClass = 0;
    AEEventID eventID = 0;
    AEReturnID returnID = 0;
    AETransactionID transactionID = 0;
    // Copied from the address descriptor when the event is made. Flatten leaves the target out,
    // and only AESendMessage reads it.
    DescType targetType = typeNull;
    std::vector<uint8_t> target;
    // Attributes and parameters are kept in the order they were first put. The get calls return
    // the first item whose keyword matches.
    std::vector<Item> attributes;
    std::vector<Item> parameters;
};

namespace {

// A message never needs more; a peer announcing more is refused.
constexpr uint32_t kMaxMessageSize = 1 << 20;
// Used when timeOutInTicks is 0 or negative (other than kNoTimeOut), and for every connection the
// handler thread accepts.
constexpr int kDefaultTimeoutSeconds = 60;

std::atomic<int16_t> gNextReturnID{1};

// A handle can only be an event when its type is 'aevt' and it holds data.
bool IsEvent(const AEDesc* desc) {
    return desc != nullptr && desc->descriptorType == typeAppleEvent && desc->dataHandle != nullptr;
}

// Rejects a negative size, or a positive size with no data, and changes nothing in that case. An
// existing keyword is overwritten in place, so it keeps its position; a new keyword is appended.
OSErr PutItem(std::vector<AEDescData::Item>& items, AEKeyword keyword, DescType type, const void* data, Size size) {
    if (size < 0 || (size > 0 && data == nullptr)) return errAECorruptData;
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> value(bytes, bytes + size);
    const auto found = std::find_if(items.begin(), items.end(),
                                    [keyword](const AEDescData::Item& i) { return i.keyword == keyword; });
    if (found != items.end()) {
        found->type = type;
        found->data = std::move(value);
    } else {
        items.push_back({keyword, type, std::move(value)});
    }
    return noErr;
}

// 4-byte values of these types stand for each other.
bool IsWord(DescType type) { return type == typeSInt32 || type == typeUInt32 || type == typeBoolean; }

// On a match, the stored type is reported, not the desired one. actualSize is always the value's
// full size. For example, a 10-byte value read with maximumSize 4 copies 4 bytes and reports 10.
OSErr ReadItem(const AEDescData::Item* found, DescType desired, DescType* typeCode, void* data, Size maximumSize,
               Size* actualSize) {
    if (found == nullptr) return errAEDescNotFound;
    const bool matches = desired == typeWildCard || desired == found->type ||
                         (IsWord(desired) && IsWord(found->type) && found->data.size() == 4);
    if (!matches) return errAECoercionFail;
    if (typeCode != nullptr) *typeCode = found->type;
    if (actualSize != nullptr) *actualSize = static_cast<Size>(found->data.size());
    // A negative maximumSize counts as 0, so the call only reports the type and size.
    const size_t count = std::min(found->data.size(), static_cast<size_t>(std::max<Size>(maximumSize, 0)));
    if (count > 0 && data != nullptr) std::memcpy(data, found->data.data(), count);
    return noErr;
}

// Looks up the first item with the keyword; a missing keyword gives errAEDescNotFound through
// ReadItem.
OSErr GetItem(const std::vector<AEDescData::Item>& items, AEKeyword keyword, DescType desired, DescType* typeCode,
              void* data, Size maximumSize, Size* actualSize) {
    const auto found = std::find_if(items.begin(), items.end(),
                                    [keyword](const AEDescData::Item& i) { return i.keyword == keyword; });
    return ReadItem(found == items.end() ? nullptr : &*found, desired, typeCode, data, maximumSize, actualSize);
}

// ---- Wire form: host-order words, each item keyword, type, size, bytes.

void PutWord(std::vector<uint8_t>& out, uint32_t word) {
    // Copies the word's bytes as they lie in memory, so both ends must share byte order.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&word);
    out.insert(out.end(), bytes, bytes + sizeof word);
}

// Layout: the item count, then for each item its keyword, type and byte count, followed by the
// bytes.
void PutItems(std::vector<uint8_t>& out, const std::vector<AEDescData::Item>& items) {
    PutWord(out, static_cast<uint32_t>(items.size()));
    for (const auto& item : items) {
        PutWord(out, item.keyword);
        PutWord(out, item.type);
        PutWord(out, static_cast<uint32_t>(item.data.size()));
        out.insert(out.end(), item.data.begin(), item.data.end());
    }
}

// Writes the four header words followed by the attribute list and then the parameter list. The
// target is not included.
std::vector<uint8_t> Flatten(const AEDescData& event) {
    std::vector<uint8_t> out;
    PutWord(out, event.eventClass);
    PutWord(out, event.eventID);
    // Sign-extends the return ID. For example, -5 becomes the word 0xFFFFFFFB, and Unflatten reads
    // it back as -5.
    PutWord(out, static_cast<uint32_t>(static_cast<int32_t>(event.returnID)));
    PutWord(out, static_cast<uint32_t>(event.transactionID));
    PutItems(out, event.attributes);
    PutItems(out, event.parameters);
    return out;
}

// Reads words and byte runs from a span in order. Each read fails instead of running past the end.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool Word(uint32_t* word) {
        // at_ never goes beyond the span's size, so this subtraction cannot wrap.
        if (bytes_.size() - at_ < sizeof *word) return false;
        std::memcpy(word, bytes_.data() + at_, sizeof *word);
        at_ += sizeof *word;
        return true;
    }
    bool Bytes(uint32_t count, std::vector<uint8_t>* out) {
        if (bytes_.size() - at_ < count) return false;
        out->assign(bytes_.begin() + at_, bytes_.begin() + at_ + count);
        at_ += count;
        return true;
    }
    bool Items(std::vector<AEDescData::Item>* items) {
        uint32_t count = 0;
        if (!Word(&count)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            AEDescData::Item item{};
            uint32_t size = 0;
            // A count, size or byte run cut short makes the whole read fail.
            if (!Word(&item.keyword) || !Word(&item.type) || !Word(&size) || !Bytes(size, &item.data)) return false;
            items->push_back(std::move(item));
        }
        return true;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

// Fields read before a failure stay in *event. appleEventFromBytes throws that partial event away.
bool Unflatten(std::span<const uint8_t> bytes, AEDescData* event) {
    Reader reader(bytes);
    uint32_t returnID = 0;
    uint32_t transactionID = 0;
    if (!reader.Word(&event->eventClass) || !reader.Word(&event->eventID) || !reader.Word(&returnID) ||
        !reader.Word(&transactionID) || !reader.Items(&event->attributes) || !reader.Items(&event->parameters)) {
        return false;
    }
    // The return ID is 16 bits, carried sign-extended in its word; any other
    // word is no event the writer makes.
    const auto wideReturnID = static_cast<int32_t>(returnID);
    // For example, 0xFFFFFFFB gives -5 and is accepted, while 0x00010000 gives 65536 and is
    // refused.
    if (wideReturnID < INT16_MIN || wideReturnID > INT16_MAX) return false;
    event->returnID = static_cast<AEReturnID>(wideReturnID);
    event->transactionID = static_cast<AETransactionID>(transactionID);
    // Any bytes left over after the parameters make the input invalid.
    return reader.AtEnd();
}

// ---- Transport.

// Where processes receive: a folder only this user may enter, made when asked.
std::optional<std::string> EventFolder(bool create) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR is used only when it is an absolute path.
    const std::string base = runtime != nullptr && runtime[0] == '/' ? runtime : fnd::rootDirectory();
    const std::string folder = base + "/tarn-events";
    // A failed mkdir, for instance because the folder already exists, is not checked here; the
    // checks below decide whether the folder can be used.
    if (create) ::mkdir(folder.c_str(), 0700);
    struct stat st {};
    // lstat refuses a symbolic link in the folder's place. The folder must also belong to this
    // effective user and grant no group or other permissions.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
        return std::nullopt;
    }
    return folder;
}

// Builds the socket path <folder>/<pid>. Senders pass create false, so sending never makes the
// folder.
bool SocketAddress(int32_t pid, bool create, sockaddr_un* address) {
    const auto folder = EventFolder(create);
    if (!folder || pid <= 0) return false;
    const std::string path = *folder + "/" + std::to_string(pid);
    // The path plus its terminating zero must fit in sun_path.
    if (path.size() >= sizeof address->sun_path) return false;
    *address = {};
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

void SetTimeout(int fd, int seconds) {
    const timeval limit{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// noErr, errAETimeout or connectionInvalid.
OSErr SendAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL makes a closed peer return an error here instead of raising SIGPIPE.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        // EAGAIN and EWOULDBLOCK come from the timeouts SetTimeout sets.
        if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? errAETimeout : connectionInvalid;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return noErr;
}

OSErr ReceiveAll(int fd, uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t got = ::recv(fd, data, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? errAETimeout : connectionInvalid;
        // The peer closed the connection before all the bytes arrived.
        if (got == 0) return connectionInvalid;
        data += got;
        size -= static_cast<size_t>(got);
    }
    return noErr;
}

OSErr SendMessage(int fd, const std::vector<uint8_t>& message) {
    const uint32_t size = static_cast<uint32_t>(message.size());
    // Sends a 4-byte length in host order, then the message itself.
    if (const OSErr err = SendAll(fd, reinterpret_cast<const uint8_t*>(&size), sizeof size); err != noErr) return err;
    return SendAll(fd, message.data(), message.size());
}

OSErr ReceiveMessage(int fd, std::vector<uint8_t>* message) {
    uint32_t size = 0;
    if (const OSErr err = ReceiveAll(fd, reinterpret_cast<uint8_t*>(&size), sizeof size); err != noErr) return err;
    // Checked before resize, so a peer cannot force an allocation above 1 MiB.
    if (size > kMaxMessageSize) return errAECorruptData;
    message->resize(size);
    return ReceiveAll(fd, message->data(), size);
}

// The descriptor takes ownership of the data; AEDisposeDesc frees it.
AEDesc NewEventDesc(std::unique_ptr<AEDescData> data) {
    AEDesc desc;
    desc.descriptorType = typeAppleEvent;
    desc.dataHandle = data.release();
    return desc;
}

}  // namespace

OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result) {
    // On error, *result is left unchanged.
    if (result == nullptr || dataSize < 0 || (dataSize > 0 && dataPtr == nullptr)) return errAECorruptData;
    auto data = std::make_unique<AEDescData>();
    const auto* bytes = static_cast<const uint8_t*>(dataPtr);
    data->bytes.assign(bytes, bytes + dataSize);
    result->descriptorType = typeCode;
    result->dataHandle = data.release();
    return noErr;
}

OSErr AEDisposeDesc(AEDesc* desc) {
    if (desc == nullptr) return noErr;
    // Resets the descriptor after freeing, so disposing of it again does nothing.
    delete desc->dataHandle;
    desc->dataHandle = nullptr;
    desc->descriptorType = typeNull;
    return noErr;
}

OSErr AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, const AEAddressDesc* target,
                         AEReturnID returnID, AETransactionID transactionID, AppleEvent* result) {
    if (result == nullptr) return errAECorruptData;
    *result = AEDesc{};
    auto data = std::make_unique<AEDescData>();
    data->eventClass = eventClass;
    data->eventID = eventID;
    // Any other value, including 0, is stored unchanged.
    data->returnID = returnID == kAutoGenerateReturnID ? gNextReturnID.fetch_add(1) : returnID;
    data->transactionID = transactionID;
    // Only the address descriptor's plain bytes are copied; the event keeps nothing that belongs
    // to the caller.
    if (target != nullptr && target->dataHandle != nullptr) {
        data->targetType = target->descriptorType;
        data->target = target->dataHandle->bytes;
    }
    *result = NewEventDesc(std::move(data));
    return noErr;
}

OSErr AEPutParamPtr(AppleEvent* event, AEKeyword keyword, DescType typeCode, const void* dataPtr, Size dataSize) {
    if (!IsEvent(event)) return errAEWrongDataType;
    return PutItem(event->dataHandle->parameters, keyword, typeCode, dataPtr, dataSize);
}

OSErr AEPutAttributePtr(AppleEvent* event, AEKeyword keyword, DescType typeCode, const void* dataPtr,
                        Size dataSize) {
    if (!IsEvent(event)) return errAEWrongDataType;
    return PutItem(event->dataHandle->attributes, keyword, typeCode, dataPtr, dataSize);
}

OSErr AEGetParamPtr(const AppleEvent* event, AEKeyword keyword, DescType desiredType, DescType* typeCode,
                    void* dataPtr, Size maximumSize, Size* actualSize) {
    if (!IsEvent(event)) return errAEWrongDataType;
    return GetItem(event->dataHandle->parameters, keyword, desiredType, typeCode, dataPtr, maximumSize, actualSize);
}

OSErr AEGetAttributePtr(const AppleEvent* event, AEKeyword keyword, DescType desiredType, DescType* typeCode,
                        void* dataPtr, Size maximumSize, Size* actualSize) {
    if (!IsEvent(event)) return errAEWrongDataType;
    return GetItem(event->dataHandle->attributes, keyword, desiredType, typeCode, dataPtr, maximumSize,
                   actualSize);
}

// Counts parameters only; attributes are not included.
OSErr AECountItems(const AppleEvent* event, int32_t* count) {
    if (!IsEvent(event) || count == nullptr) return errAEWrongDataType;
    *count = static_cast<int32_t>(event->dataHandle->parameters.size());
    return noErr;
}

OSErr AEGetNthPtr(const AppleEvent* event, int32_t index, DescType desiredType, AEKeyword* keyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
    if (!IsEvent(event)) return errAEWrongDataType;
    const auto& items = event->dataHandle->parameters;
    // Indexes start at 1, so 0, negative values and anything above the count give
    // errAEDescNotFound.
    if (index < 1 || static_cast<size_t>(index) > items.size()) return errAEDescNotFound;
    const AEDescData::Item& item = items[static_cast<size_t>(index) - 1];
    if (keyword != nullptr) *keyword = item.keyword;
    return ReadItem(&item, desiredType, typeCode, dataPtr, maximumSize, actualSize);
}

// The process ID names this process's socket, and a peer can target it as 'kpid'.
uint32_t AEGetRegisteredMachPort() { return static_cast<uint32_t>(::getpid()); }

OSStatus AESendMessage(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode, int32_t timeOutInTicks) {
    if (!IsEvent(event)) return errAEWrongDataType;
    if (reply != nullptr) *reply = AEDesc{};
    const AEDescData& data = *event->dataHandle;
    // Only a 4-byte process ID target can be reached; any other target gives connectionInvalid.
    if (data.targetType != typeKernelProcessID || data.target.size() != sizeof(int32_t)) return connectionInvalid;
    int32_t pid = 0;
    std::memcpy(&pid, data.target.data(), sizeof pid);
    sockaddr_un address;
    if (!SocketAddress(pid, false, &address)) return connectionInvalid;
    fnd::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Failing to create the socket is reported as memFullErr.
    if (!socket.valid()) return memFullErr;
    if (timeOutInTicks != kNoTimeOut) {
        // Ticks are converted to whole seconds with at least 1. For example, 90 ticks gives 1 s,
        // 30 ticks gives max(1, 0) = 1 s, and -1 or 0 gives 60 s. kNoTimeOut sets no limit.
        SetTimeout(socket.get(), timeOutInTicks > 0 ? std::max(1, timeOutInTicks / 60) : kDefaultTimeoutSeconds);
    }
    // Fails when no process is listening at that path, or when a file that is not a listening
    // socket sits there.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return connectionInvalid;
    }
    if (const OSErr err = SendMessage(socket.get(), Flatten(data)); err != noErr) return err;
    // Without kAEWaitReply, the call returns once the event has been sent and does not read any
    // answer.
    if (sendMode != kAEWaitReply) return noErr;
    std::vector<uint8_t> message;
    if (const OSErr err = ReceiveMessage(socket.get(), &message); err != noErr) return err;
    AppleEvent answer;
    // The reply must be exactly one flattened event, or errAECorruptData is returned.
    if (const OSErr err = fnd::appleEventFromBytes(message, &answer); err != noErr) return err;
    if (reply != nullptr) {
        *reply = answer;
    } else {
        // No place was given for the reply, so it is freed here.
        AEDisposeDesc(&answer);
    }
    return noErr;
}

namespace fnd {

std::vector<uint8_t> appleEventBytes(const AppleEvent& event) {
    // A handle that is not an event gives an empty vector.
    return IsEvent(&event) ? Flatten(*event.dataHandle) : std::vector<uint8_t>{};
}

OSErr appleEventFromBytes(std::span<const uint8_t> bytes, AppleEvent* event) {
    if (event == nullptr) return errAECorruptData;
    *event = AEDesc{};
    auto data = std::make_unique<AEDescData>();
    // On failure, *event stays the empty descriptor set above, and the unique_ptr frees the
    // partial data.
    if (!Unflatten(bytes, data.get())) return errAECorruptData;
    *event = NewEventDesc(std::move(data));
    return noErr;
}

// Any failure returns with listener_ at -1 and no thread, so active() is false and the destructor
// has nothing to stop.
ScopedAppleEventHandler::ScopedAppleEventHandler(Handler handler) : handler_(std::move(handler)) {
    sockaddr_un address;
    if (!SocketAddress(static_cast<int32_t>(::getpid()), true, &address)) return;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return;
    ::unlink(address.sun_path);  // left by a process of the same number that died
    // The wake pipe lets the destructor interrupt the serving thread's poll.
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        ::close(listener);
        return;
    }
    // These are set before the thread starts because serve() reads listener_.
    listener_ = listener;
    path_ = address.sun_path;
    thread_ = std::thread([this] { serve(); });
}

// Writing one byte to the pipe makes poll return, then the thread is joined. Only after that is
// the listener closed and its path removed, so later senders get connectionInvalid.
ScopedAppleEventHandler::~ScopedAppleEventHandler() {
    if (thread_.joinable()) {
        const char stop = 0;
        [[maybe_unused]] const ssize_t written = ::write(wake_[1], &stop, 1);
        thread_.join();
    }
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(path_.c_str());
    }
    // The pipe ends stay -1 when pipe2 was never reached or failed.
    for (const int fd : wake_) {
        if (fd >= 0) ::close(fd);
    }
}

// Handles one connection at a time; a slow handler holds back the next sender.
void ScopedAppleEventHandler::serve() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A wake-up takes priority: the thread ends without accepting a pending connection.
        if (fds[1].revents != 0) return;
        fnd::FileDescriptor peer(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
        if (!peer.valid()) continue;
        // Limits how long a stalled sender can keep this thread waiting.
        SetTimeout(peer.get(), kDefaultTimeoutSeconds);
        std::vector<uint8_t> message;
        AppleEvent event;
        // A bad or unreadable message closes the connection with no reply, and the sender sees
        // connectionInvalid or a timeout.
        if (ReceiveMessage(peer.get(), &message) != noErr || appleEventFromBytes(message, &event) != noErr) continue;
        AppleEvent reply;
        // The reply keeps the event's return and transaction IDs so the sender can match it.
        AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, event.dataHandle->returnID,
                           event.dataHandle->transactionID, &reply);
        handler_(event, reply);
        // Send errors are ignored; the peer connection is closed when it goes out of scope.
        SendMessage(peer.get(), Flatten(*reply.dataHandle));
        AEDisposeDesc(&event);
        AEDisposeDesc(&reply);
    }
}

}  // namespace fnd
