// The video output component's entry and registration.
#include "videoout/vodispatch.h"
#include "videoout/videooutput.h"

namespace QYX::VO::Brisa {

ComponentResult Entry(ComponentParameters* params, VideoOutput* storage) { return Dispatch(params, storage); }

namespace {

// Adapts the untyped storage passed by the registration to the typed entry; that storage is the
// shared object Open stored for the instance.
ComponentResult RegisteredEntry(ComponentParameters* params, void* storage) {
    return Entry(params, static_cast<VideoOutput*>(storage));
}

}  // namespace

// Registers RegisteredEntry under the video output type, subtype and manufacturer, and returns
// what RegisterComponent returns.
Component RegisterVideoOutput() {
    ComponentDescription description;
    description.componentType = QTVideoOutputComponentType;
    description.componentSubType = kVideoOutputSubType;
    description.componentManufacturer = kVideoOutputManufacturer;
    return RegisterComponent(description, RegisteredEntry, "ZEB Tarn");
}

}  // namespace QYX::VO::Brisa
