// A named log source of a component. Its lines go to the Muxer, the log
// consumer of the whole suite, or to standard output when it has none.
#pragma once

#include <cstdint>
#include <string>

namespace QYX::Mux::Brisa {
class Muxer;
}

class CLogProducer {
public:
    // Flag word 1, category 8.
    explicit CLogProducer(const char* name);
    // Flag word 0.
    CLogProducer(const char* name, int category);
    virtual ~CLogProducer() = default;
    CLogProducer(const CLogProducer&) = delete;
    CLogProducer& operator=(const CLogProducer&) = delete;

    // One line: "name: ", the stamps that are on, then the message (cut to
    // 1022 characters) without a trailing newline.
    virtual void LogMsg(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Whether a message of that level would be logged; an empty or null name
    // asks about this producer's own.
    virtual bool WillPrint(int level, const char* name);

    // The consumer is borrowed, never released here.
    void SetConsumer(QYX::Mux::Brisa::Muxer* consumer) { consumer_ = consumer; }
    void SetMicrosecondStamps(bool on) { microsecondStamps_ = on; }
    void SetMillisecondStamps(bool on) { millisecondStamps_ = on; }

private:
    void InitMemberVariables(const char* name);

    QYX::Mux::Brisa::Muxer* consumer_ = nullptr;
    std::string name_;
    bool microsecondStamps_ = false;
    bool millisecondStamps_ = false;
    int32_t flagWord_;
    int32_t category_;
};

// A producer (with the category when it is nonzero) attached to the Muxer
// found through the component manager, when there is one. Null, after a
// message on standard output, when it cannot be created.
CLogProducer* AllocCLogProducer(const char* name, int category);
