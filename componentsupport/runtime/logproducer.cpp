/*
 * Builds each log line whole, with the name and any enabled time stamps in front, and hands it to
 * the Muxer or to standard output. AllocCLogProducer creates a producer and attaches the Muxer
 * that the Muxer component's refcon holds. The two constructors differ only in the flag word and
 * category that go with every line.
 */
#include "componentsupport/runtime/logproducer.h"

#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "base/clock.h"
#include "componentsupport/runtime/muxerinterface.h"
#include "quicktime/components/components.h"

namespace {

// Flag word and category for producers created from a name alone.
constexpr int32_t kNameOnlyFlagWord = 1;
constexpr int32_t kNameOnlyCategory = 8;
constexpr size_t kMessageBufferSize = 1024;
// The limit handed to the formatter leaves at most 1022 characters.
constexpr size_t kMessageLimit = kMessageBufferSize - 1;

// Cuts the value's text like a message before appending it to the line.
void AppendFormatted(std::string& line, const char* format, auto value) {
    char text[kMessageBufferSize];
    std::snprintf(text, kMessageLimit, format, value);
    line += text;
}

}  // namespace

CLogProducer::CLogProducer(const char* name) : flagWord_(kNameOnlyFlagWord), category_(kNameOnlyCategory) {
    InitMemberVariables(name);
}

CLogProducer::CLogProducer(const char* name, int category) : flagWord_(0), category_(category) {
    InitMemberVariables(name);
}

void CLogProducer::InitMemberVariables(const char* name) {
    consumer_ = nullptr;
    name_ = name ? name : "";
    microsecondStamps_ = false;
    millisecondStamps_ = false;
}

void CLogProducer::LogMsg(int level, const char* format, ...) {
    char message[kMessageBufferSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, kMessageLimit, format, arguments);
    va_end(arguments);

    // Built whole before it is handed on: calls from the host's thread and
    // the Muxer's thread may overlap, and each line must arrive in one piece.
    std::string line;
    if (!name_.empty()) line += name_ + ": ";
    if (microsecondStamps_) AppendFormatted(line, "%ju uS ", static_cast<uintmax_t>(MicrosecondsNow()));
    // For example, 1234567 microseconds prints as "1234.567 mS ".
    if (millisecondStamps_) AppendFormatted(line, "%3.3f mS ", static_cast<double>(MicrosecondsNow()) / 1000.0);
    line += message;
    // Only one trailing newline is dropped, so a message that ends in two keeps one.
    if (!line.empty() && line.back() == '\n') line.pop_back();

    if (consumer_) {
        consumer_->LogLine(level, category_, flagWord_, line.c_str());
    } else {
        std::puts(line.c_str());
    }
}

bool CLogProducer::WillPrint(int level, const char* name) {
    // Without a consumer every line is printed, so every level answers true.
    if (!consumer_) return true;
    if (!name || !*name) name = name_.c_str();
    return consumer_->WillLog(level, name);
}

CLogProducer* AllocCLogProducer(const char* name, int category) {
    CLogProducer* producer = nullptr;
    try {
        // A category of 0 takes the name-only constructor, which gives flag word 1 and category 8
        // rather than category 0.
        producer = category != 0 ? new CLogProducer(name, category) : new CLogProducer(name);
    } catch (const std::bad_alloc&) {
    }
    if (!producer) {
        std::puts("Couldn't alloc CLogProducer! Out of memory??");
        return nullptr;
    }
    ComponentDescription description;
    description.componentType = QYX::Mux::Brisa::kMuxerComponentType;
    description.componentSubType = QYX::Mux::Brisa::kMuxerComponentSubType;
    description.componentManufacturer = QYX::Mux::Brisa::kMuxerComponentManufacturer;
    // If no Muxer component is found, or its refcon is 0, the producer keeps writing to standard
    // output.
    if (const Component muxer = FindNextComponent(nullptr, &description)) {
        if (const intptr_t refcon = GetComponentRefcon(muxer)) {
            producer->SetConsumer(reinterpret_cast<QYX::Mux::Brisa::Muxer*>(refcon));
        }
    }
    return producer;
}
