/*
 * Exercises the component manager: registration, search by description, opening and closing
 * instances, the layout of call parameter blocks, typed dispatch routines, delegation, strings and
 * resources, the register message, reset and use from many threads. The test entry points record
 * each call they receive through Record into gJournal and gLastBlock, and the tests read the order
 * of selectors back with Selectors. The fixture resets the registry and the steering globals
 * gOpenResult and gRegisterAnswer before each test, so every test starts with no components and
 * both answers at noErr.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/byteorder.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/components/components.h"
#include "quicktime/toolbox/memory.h"

namespace {

// What the test components were asked, in order.
struct Call {
    // The selector the entry point received, taken from the block's what field.
    int16_t selector;
    void* storage;
    // The instance the call was made on, read from the word just past the caller's arguments.
    ComponentInstance self;
};

// Guards gJournal and gLastBlock while Record writes them and while Selectors copies the journal.
std::mutex gJournalLock;
std::vector<Call> gJournal;
// What PlainEntry answers to open; a nonzero value makes the open fail.
ComponentResult gOpenResult = noErr;
// What PlainEntry answers to the register selector; nonzero declines registration.
ComponentResult gRegisterAnswer = noErr;
// A copy of the last block any recording entry point saw, read back with ParamWord.
ComponentParameters gLastBlock;

// The instance follows the arguments, at params[paramSize / 4]. With three argument words,
// paramSize is 12 and the instance sits in params[3].
void Record(ComponentParameters* params, void* storage) {
    std::lock_guard guard(gJournalLock);
    gJournal.push_back({params->what, storage,
                        reinterpret_cast<ComponentInstance>(params->params[params->paramSize / 4])});
    gLastBlock = *params;
}

std::vector<int16_t> Selectors() {
    std::lock_guard guard(gJournalLock);
    std::vector<int16_t> selectors;
    for (const Call& c : gJournal) selectors.push_back(c.selector);
    return selectors;
}

// A plain component: keeps a storage word of its own, answers open with
// gOpenResult, can do selector 7, takes any target, and answers any other
// selector with 1000 + selector.
ComponentResult PlainEntry(ComponentParameters* params, void* storage) {
    Record(params, storage);
    switch (params->what) {
    case kComponentOpenSelect: {
        // Open passes the new instance in word 0. The storage set here is what every later call on
        // that instance receives, close included.
        const auto self = ParamWord<ComponentInstance>(params, 0);
        SetComponentInstanceStorage(self, new int(42));
        return gOpenResult;
    }
    case kComponentCloseSelect:
        // Frees the int made at open, so an instance that opened and then closed leaks nothing.
        delete static_cast<int*>(storage);
        return noErr;
    case kComponentCanDoSelect:
        // Can-do asks about the selector in word 0, and only selector 7 answers 1.
        return ParamWord<int16_t>(params, 0) == 7 ? 1 : 0;
    case kComponentRegisterSelect:
        return gRegisterAnswer;
    case kComponentTargetSelect:
        return noErr;
    default:
        // The offset shows which selector reached this entry: selector 18 comes back as 1018.
        return 1000 + params->what;
    }
}

// Flags and mask default to 0, and a zero type, subtype or maker matches any value in a search.
ComponentDescription Describe(OSType type, OSType subtype, OSType manufacturer, uint32_t flags = 0,
                              uint32_t mask = 0) {
    ComponentDescription d;
    d.componentType = type;
    d.componentSubType = subtype;
    d.componentManufacturer = manufacturer;
    d.componentFlags = flags;
    d.componentFlagsMask = mask;
    return d;
}

class ComponentManager : public ::testing::Test {
protected:
    void SetUp() override {
        quicktime::ResetComponentsForTests();
        gJournal.clear();
        gOpenResult = noErr;
        gRegisterAnswer = noErr;
    }
    void TearDown() override { quicktime::ResetComponentsForTests(); }
};

}  // namespace

TEST_F(ComponentManager, FindsByWildcardsAndFlagsInRegistrationOrder) {
    const Component imdc2vuy = RegisterComponent(Describe('imdc', '2vuy', 'ZebV', 0x1), PlainEntry, "a");
    const Component imco2vuy = RegisterComponent(Describe('imco', '2vuy', 'KeyG', 0x3), PlainEntry, "b");
    const Component imdcV210 = RegisterComponent(Describe('imdc', 'v210', 'ZebV', 0x2), PlainEntry, "c");
    const Component clock = RegisterComponent(Describe('clok', 'micr', 'appl', 0x3), PlainEntry, "d");
    ASSERT_TRUE(imdc2vuy && imco2vuy && imdcV210 && clock);

    struct Case {
        const char* what;
        ComponentDescription looking;
        std::vector<Component> found;
    };
    // Flags are compared only under the mask. With 0x3 under mask 0x3, only flags with both low
    // bits set match, which here means the two 0x3 components. With 0x0 under mask 0x2, only flags
    // with bit 1 clear match, which leaves just 0x1.
    const Case cases[] = {
        {"everything", Describe(0, 0, 0), {imdc2vuy, imco2vuy, imdcV210, clock}},
        {"by type", Describe('imdc', 0, 0), {imdc2vuy, imdcV210}},
        {"by subtype", Describe(0, '2vuy', 0), {imdc2vuy, imco2vuy}},
        {"by maker", Describe(0, 0, 'ZebV'), {imdc2vuy, imdcV210}},
        {"all three", Describe('imdc', 'v210', 'ZebV'), {imdcV210}},
        {"none", Describe('vout', 0, 0), {}},
        {"flags under a mask", Describe(0, 0, 0, 0x3, 0x3), {imco2vuy, clock}},
        {"one flag bit", Describe(0, 0, 0, 0x2, 0x2), {imco2vuy, imdcV210, clock}},
        {"flag bit clear", Describe(0, 0, 0, 0x0, 0x2), {imdc2vuy}},
        {"flags outside the mask ignored", Describe('clok', 0, 0, 0xFF00, 0), {clock}},
    };
    for (const Case& c : cases) {
        std::vector<Component> found;
        // Passing the last match back continues the search after it, in registration order, until
        // null.
        for (Component at = FindNextComponent(nullptr, &c.looking); at; at = FindNextComponent(at, &c.looking)) {
            found.push_back(at);
        }
        EXPECT_EQ(found, c.found) << c.what;
    }
    // A null description finds nothing.
    EXPECT_EQ(FindNextComponent(nullptr, nullptr), nullptr);
}

TEST_F(ComponentManager, IdentifiersFitFourBytes) {
    const Component c = RegisterComponent(Describe('imdc', '2vuy', 'ZebV'), PlainEntry, "codec");
    ComponentInstance ci = OpenComponent(c);
    ASSERT_NE(ci, nullptr);
    EXPECT_LE(reinterpret_cast<uintptr_t>(c), UINT32_MAX);
    EXPECT_LE(reinterpret_cast<uintptr_t>(ci), UINT32_MAX);

    // Stored in four bytes (as a 'cmpt' atom holds it) and read back.
    uint8_t stored[4];
    // Writes the identifier big-endian into four bytes and reads it back. The round trip only
    // works because identifiers fit in 32 bits.
    store_be32(stored, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c)));
    const auto readBack = reinterpret_cast<Component>(static_cast<uintptr_t>(load_be32(stored)));
    // The refcon was never set, so it is 0, and the one open instance is counted.
    EXPECT_EQ(GetComponentRefcon(readBack), 0);
    EXPECT_EQ(CountComponentInstances(readBack), 1);
    CloseComponent(ci);
}

TEST_F(ComponentManager, RefconIsSharedAndStorageIsPerInstance) {
    const Component c = RegisterComponent(Describe('vout', 'TarX', 'ZebV'), PlainEntry, "video out");
    ComponentInstance first = nullptr;
    ComponentInstance second = nullptr;
    ASSERT_EQ(OpenAComponent(c, &first), noErr);
    ASSERT_EQ(OpenAComponent(c, &second), noErr);
    EXPECT_EQ(CountComponentInstances(c), 2);

    int shared = 0;
    // Setting the refcon through one instance changes it for the component and for every instance
    // of it.
    SetComponentRefcon(first, reinterpret_cast<intptr_t>(&shared));
    EXPECT_EQ(GetComponentRefcon(second), reinterpret_cast<intptr_t>(&shared));
    EXPECT_EQ(GetComponentRefcon(c), reinterpret_cast<intptr_t>(&shared));

    // Each open ran PlainEntry's open, which allocates its own int, so the two storage pointers
    // differ.
    EXPECT_NE(GetComponentInstanceStorage(first), GetComponentInstanceStorage(second));
    EXPECT_EQ(*static_cast<int*>(GetComponentInstanceStorage(first)), 42);

    ASSERT_EQ(CloseComponent(first), noErr);
    EXPECT_EQ(CountComponentInstances(c), 1);
    // Closing one instance leaves the shared refcon in place.
    EXPECT_EQ(GetComponentRefcon(second), reinterpret_cast<intptr_t>(&shared));
    ASSERT_EQ(CloseComponent(second), noErr);
    EXPECT_EQ(CountComponentInstances(c), 0);
}

TEST_F(ComponentManager, FailedOpenIsClosedAndDisposedOf) {
    struct Case {
        ComponentResult answer;
        OSErr reported;
    };
    // The reported error comes from the low 16 bits of the 32-bit answer. -2004 and -1 pass
    // through, and 0xE00002C0 reports 0x02C0. 0x80000000 has a zero low half, so it is reported as
    // -1 rather than noErr.
    const Case cases[] = {
        {-2004, -2004},
        {-1, -1},
        {static_cast<int32_t>(0xE00002C0), 0x02C0},
        {static_cast<int32_t>(0x80000000), -1},  // low half 0 must not read as success
    };
    const Component c = RegisterComponent(Describe('clok', 'TarX', 'ZebV'), PlainEntry, "clock");
    for (const Case& test : cases) {
        gJournal.clear();
        gOpenResult = test.answer;
        // Pre-filled with a nonzero value to prove that a failed open writes null back.
        ComponentInstance ci = reinterpret_cast<ComponentInstance>(uintptr_t{1});
        EXPECT_EQ(OpenAComponent(c, &ci), test.reported) << test.answer;
        EXPECT_EQ(ci, nullptr);
        // Close saw the storage the open had made, so nothing leaks.
        ASSERT_EQ(Selectors(), (std::vector<int16_t>{kComponentOpenSelect, kComponentCloseSelect}));
        // Close received the int that open had stored.
        EXPECT_NE(gJournal[1].storage, nullptr);
        EXPECT_EQ(CountComponentInstances(c), 0);
        // The instance made during the failed open, recorded in the first journal entry, is
        // already invalid.
        EXPECT_EQ(CloseComponent(gJournal[0].self), static_cast<OSErr>(badComponentInstance));
    }
    gOpenResult = -2004;
    // OpenComponent signals the same failure by returning null.
    EXPECT_EQ(OpenComponent(c), nullptr);
}

TEST_F(ComponentManager, NullAndStaleValuesAreRefused) {
    const Component c = RegisterComponent(Describe('muxr', 'TarX', 'ZebV'), PlainEntry, "muxer");
    EXPECT_EQ(OpenComponent(nullptr), nullptr);
    EXPECT_EQ(GetComponentRefcon(static_cast<Component>(nullptr)), 0);
    EXPECT_EQ(CloseComponent(nullptr), static_cast<OSErr>(badComponentInstance));

    ComponentInstance ci = OpenComponent(c);
    ASSERT_NE(ci, nullptr);
    SetComponentRefcon(c, 77);
    ASSERT_EQ(CloseComponent(ci), noErr);
    // After close, the instance is stale: closing it again, calling it, and reading its refcon,
    // storage or info are all refused.
    EXPECT_EQ(CloseComponent(ci), static_cast<OSErr>(badComponentInstance));
    EXPECT_EQ(CallComponent(ci, 3), badComponentInstance);
    // The component's refcon is 77, but a stale instance reads back 0.
    EXPECT_EQ(GetComponentRefcon(ci), 0);
    EXPECT_EQ(GetComponentInstanceStorage(ci), nullptr);
    ComponentDescription cd;
    EXPECT_EQ(GetComponentInfo(ci, &cd, nullptr, nullptr, nullptr), static_cast<OSErr>(badComponentInstance));

    // An instance handed to a call that wants a component is not one.
    ComponentInstance reopened = OpenComponent(c);
    ComponentInstance none = nullptr;
    // Instance and component identifiers are checked separately, so an instance value is rejected
    // where a component is wanted.
    EXPECT_EQ(OpenAComponent(reinterpret_cast<Component>(reopened), &none), invalidComponentID);
    EXPECT_EQ(FindNextComponent(reinterpret_cast<Component>(reopened), &cd), nullptr);
    CloseComponent(reopened);
}

namespace {

// The storage TypedEntry makes at open. Its value is TypedRoutine's result.
struct Globals {
    int value = 0;
};

// What TypedRoutine last received, for the test to compare against the call's arguments.
int16_t gSeenShort = 0;
uint32_t gSeenWord = 0;
const void* gSeenPointer = nullptr;

// Gets the instance storage as its first parameter and the block's words as the rest. It returns
// 31 from the storage made at open, or -1 with no storage.
ComponentResult TypedRoutine(Globals* globals, int16_t shortArg, const void* pointer, uint32_t word) {
    gSeenShort = shortArg;
    gSeenPointer = pointer;
    gSeenWord = word;
    return globals ? globals->value : -1;
}

ComponentResult TypedEntry(ComponentParameters* params, void* storage) {
    Record(params, storage);
    switch (params->what) {
    case kComponentOpenSelect:
        SetComponentInstanceStorage(ParamWord<ComponentInstance>(params, 0), new Globals{31});
        return noErr;
    case kComponentCloseSelect:
        delete static_cast<Globals*>(storage);
        return noErr;
    case 9:
        // Unpacks the block's words into TypedRoutine's arguments and passes the storage ahead of
        // them.
        return CallComponentFunctionWithStorage(storage, params, ComponentFunction<TypedRoutine>);
    default:
        return badComponentSelector;
    }
}

}  // namespace

TEST_F(ComponentManager, CallsLayTheLastArgumentInWordZero) {
    const Component c = RegisterComponent(Describe('vout', 'TarX', 'ZebV'), PlainEntry, "video out");
    ComponentInstance ci = OpenComponent(c);
    int target = 0;
    // The arguments are laid out in reverse: the last one, -3, is word 0, &target is word 1, 1 is
    // word 2 and the instance is word 3. paramSize counts four bytes per word, giving 12. Selector
    // 7 falls to the default, so the answer is 1007.
    EXPECT_EQ(CallComponent(ci, 7, int32_t{1}, &target, int16_t{-3}), 1007);
    EXPECT_EQ(gLastBlock.what, 7);
    EXPECT_EQ(gLastBlock.paramSize, 12);
    EXPECT_EQ(ParamWord<int16_t>(&gLastBlock, 0), -3);
    EXPECT_EQ(ParamWord<int*>(&gLastBlock, 1), &target);
    EXPECT_EQ(ParamWord<int32_t>(&gLastBlock, 2), 1);
    EXPECT_EQ(ParamWord<ComponentInstance>(&gLastBlock, 3), ci);
    CloseComponent(ci);
}

TEST_F(ComponentManager, DispatchTableRoutinesReadTheirArguments) {
    const Component c = RegisterComponent(Describe('imdc', 'v210', 'Zebv'), TypedEntry, "codec");
    ComponentInstance ci = OpenComponent(c);
    ASSERT_NE(ci, nullptr);
    const char text[] = "x";
    // All three values reach TypedRoutine unchanged, including a word with the high bit set. The
    // result 31 comes from the Globals made at open.
    EXPECT_EQ(CallComponent(ci, 9, int16_t{-300}, static_cast<const void*>(text), uint32_t{0xFFFFFFF0}), 31);
    EXPECT_EQ(gSeenShort, -300);
    EXPECT_EQ(gSeenPointer, text);
    EXPECT_EQ(gSeenWord, 0xFFFFFFF0u);
    // A block with fewer words than the routine reads is refused.
    EXPECT_EQ(CallComponent(ci, 9, int16_t{1}), paramErr);
    // TypedEntry has no case for selector 10.
    EXPECT_EQ(CallComponent(ci, 10), badComponentSelector);
    // A null routine is refused rather than called.
    EXPECT_EQ(CallComponentFunctionWithStorage(nullptr, &gLastBlock, nullptr), badComponentSelector);
    CloseComponent(ci);
}

TEST_F(ComponentManager, CanDoAndMalformedBlocks) {
    const Component c = RegisterComponent(Describe('vout', 'TarX', 'ZebV'), PlainEntry, "video out");
    ComponentInstance ci = OpenComponent(c);
    // Can-do reaches PlainEntry, which answers 1 only for 7, so 8 gives 0.
    EXPECT_EQ(CallComponentCanDo(ci, 7), 1);
    EXPECT_EQ(ComponentFunctionImplemented(ci, 8), 0);

    ComponentParameters block;
    block.what = 7;
    // A size that is not a multiple of four is refused.
    block.paramSize = 6;  // not whole words
    EXPECT_EQ(CallComponentDispatch(&block), paramErr);
    // One word more than kMaxComponentParamWords is refused.
    block.paramSize = 4 * (kMaxComponentParamWords + 1);
    EXPECT_EQ(CallComponentDispatch(&block), paramErr);
    EXPECT_EQ(CallComponentDispatch(nullptr), paramErr);
    // With no argument words, the instance is read from word 0, and an all-ones value matches no
    // instance.
    block.paramSize = 0;
    block.params[0] = ~uintptr_t{0};  // no instance can have this value
    EXPECT_EQ(CallComponentDispatch(&block), badComponentInstance);
    CloseComponent(ci);
}

namespace {

// A component that delegates what it does not handle to an instance of the
// plain component, which it opens itself and makes its target.
struct DelegatorGlobals {
    // The plain instance that DelegatorEntry opens for itself and forwards unhandled selectors to.
    ComponentInstance delegate = nullptr;
};

ComponentResult DelegatorEntry(ComponentParameters* params, void* storage) {
    auto* globals = static_cast<DelegatorGlobals*>(storage);
    switch (params->what) {
    case kComponentOpenSelect: {
        const auto self = ParamWord<ComponentInstance>(params, 0);
        // The storage is set before the delegate is opened, so close still finds it when the open
        // fails. CloseComponent(nullptr) is then refused with badComponentInstance.
        auto* made = new DelegatorGlobals;
        SetComponentInstanceStorage(self, made);
        const OSErr err = OpenADefaultComponent('vout', 'base', &made->delegate);
        if (err != noErr) return err;
        // Makes the outer instance the delegate's target, and the open's result is that call's
        // result.
        return ComponentSetTarget(made->delegate, self);
    }
    case kComponentCloseSelect:
        if (globals) CloseComponent(globals->delegate);
        delete globals;
        return noErr;
    case 16:
        // Calls itself, as the video output's echo port does with selector 18.
        return CallComponent(reinterpret_cast<ComponentInstance>(params->params[params->paramSize / 4]), 18,
                             ParamWord<int32_t>(params, 0));
    default:
        // Forwards the caller's block unchanged to the delegate instance.
        return DelegateComponentCall(params, globals->delegate);
    }
}

}  // namespace

TEST_F(ComponentManager, DelegationTargetsAndReentrantCalls) {
    RegisterComponent(Describe('vout', 'base', 'appl'), PlainEntry, "base video output");
    const Component outer = RegisterComponent(Describe('vout', 'TarX', 'ZebV'), DelegatorEntry, "video out");
    ComponentInstance ci = nullptr;
    ASSERT_EQ(OpenAComponent(outer, &ci), noErr);
    // DelegatorEntry does not record calls, so the journal holds only the delegate's open and
    // target calls.
    const ComponentInstance delegate = static_cast<DelegatorGlobals*>(GetComponentInstanceStorage(ci))->delegate;

    // The target call reached the delegate with the outer instance.
    ASSERT_EQ(Selectors(), (std::vector<int16_t>{kComponentOpenSelect, kComponentTargetSelect}));
    EXPECT_EQ(gJournal[1].self, delegate);
    // The target call carried the outer instance in word 0.
    EXPECT_EQ(ParamWord<ComponentInstance>(&gLastBlock, 0), ci);

    // Selector 16 re-enters the component with 18, which is delegated.
    gJournal.clear();
    EXPECT_EQ(CallComponent(ci, 16, int32_t{-7}), 1018);
    ASSERT_EQ(Selectors(), std::vector<int16_t>{18});
    EXPECT_EQ(gJournal[0].self, delegate);
    // The delegated call ran with the delegate's storage, not the outer instance's.
    EXPECT_EQ(gJournal[0].storage, GetComponentInstanceStorage(delegate));
    EXPECT_EQ(ParamWord<int32_t>(&gLastBlock, 0), -7);

    // The delegate sees the caller's words unchanged.
    int target = 0;
    // With arguments (&target, 5), word 0 is 5 and word 1 is &target, as the delegate saw them.
    EXPECT_EQ(CallComponent(ci, 2, &target, int32_t{5}), 1002);
    EXPECT_EQ(ParamWord<int32_t>(&gLastBlock, 0), 5);
    EXPECT_EQ(ParamWord<int*>(&gLastBlock, 1), &target);

    const ComponentDescription base = Describe('vout', 'base', 0);
    EXPECT_EQ(CountComponentInstances(FindNextComponent(nullptr, &base)), 1);
    ASSERT_EQ(CloseComponent(ci), noErr);
    // Closing the outer instance also closed its delegate.
    EXPECT_EQ(CountComponentInstances(FindNextComponent(nullptr, &base)), 0);
    // Delegating to a null instance is refused.
    EXPECT_EQ(DelegateComponentCall(&gLastBlock, nullptr), badComponentInstance);
}

TEST_F(ComponentManager, NamesAndResources) {
    ComponentResources resources;
    // The second list holds a 300-character string, to show it is cut down to fit a Str255.
    resources.stringLists = {{2030, {"ZEB Tarn", "ZEB Tarn 10-bit 4:2:2"}}, {2032, {std::string(300, 'n')}}};
    resources.resources = {{'cdci', 128, {1, 2, 3}}, {'cdci', 129, {}}};
    const Component c =
        RegisterComponent(Describe('vdig', 'v210', 'ZebV', 0x10, 0xFF), PlainEntry, "ZEB Tarn Digitizer", resources);
    ComponentInstance ci = OpenComponent(c);

    Str255 text;
    struct StringCase {
        int16_t list;
        int16_t index;
        OSErr err;
        std::string text;
    };
    // String indexes start at 1. Index 0, an index past the end or a missing list gives
    // resNotFound with a zero length byte. The 300-character entry comes back as 255 characters.
    const StringCase strings[] = {
        {2030, 1, noErr, "ZEB Tarn"},
        {2030, 2, noErr, "ZEB Tarn 10-bit 4:2:2"},
        {2030, 3, resNotFound, ""},
        {2030, 0, resNotFound, ""},
        {2031, 1, resNotFound, ""},
        {2032, 1, noErr, std::string(255, 'n')},
    };
    for (const StringCase& s : strings) {
        EXPECT_EQ(GetComponentIndString(ci, text, s.list, s.index), s.err) << s.list << "/" << s.index;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), s.text) << s.list << "/" << s.index;
    }

    Handle resource = nullptr;
    // The resource is copied into a new handle that the caller disposes. An empty resource gives a
    // handle of size 0.
    ASSERT_EQ(GetComponentResource(ci, 'cdci', 128, &resource), noErr);
    ASSERT_EQ(GetHandleSize(resource), 3);
    EXPECT_EQ((*resource)[2], 3);
    DisposeHandle(resource);
    // Resources can be looked up through the component as well as through an instance.
    ASSERT_EQ(GetComponentResource(c, 'cdci', 129, &resource), noErr);
    EXPECT_EQ(GetHandleSize(resource), 0);
    DisposeHandle(resource);
    EXPECT_EQ(GetComponentResource(ci, 'cdci', 130, &resource), resNotFound);
    // A missing resource gives resNotFound and sets the handle to null.
    EXPECT_EQ(resource, nullptr);
    EXPECT_EQ(GetComponentResource(ci, 'DITL', 128, &resource), resNotFound);

    ComponentDescription cd;
    Handle name = NewHandle(0);
    Handle info = NewHandle(5);
    // Fills the handles the caller passes in. The name is sized to a length byte plus 18
    // characters, which is 19, and info shrinks to 0 because none was registered.
    ASSERT_EQ(GetComponentInfo(ci, &cd, name, info, nullptr), noErr);
    EXPECT_EQ(cd.componentType, OSType('vdig'));
    EXPECT_EQ(cd.componentSubType, OSType('v210'));
    EXPECT_EQ(cd.componentManufacturer, OSType('ZebV'));
    EXPECT_EQ(cd.componentFlags, 0x10u);
    // The flags are reported as registered, but the mask reads back as 0 even though 0xFF was
    // registered.
    EXPECT_EQ(cd.componentFlagsMask, 0u);
    ASSERT_EQ(GetHandleSize(name), 19);
    EXPECT_EQ(std::string(*name + 1, static_cast<size_t>((*name)[0])), "ZEB Tarn Digitizer");
    EXPECT_EQ(GetHandleSize(info), 0);
    DisposeHandle(name);
    DisposeHandle(info);
    CloseComponent(ci);
    // A number that was never registered is refused.
    EXPECT_EQ(GetComponentInfo(reinterpret_cast<Component>(uintptr_t{12345}), &cd, nullptr, nullptr, nullptr),
              invalidComponentID);
}

TEST_F(ComponentManager, RegisterMessageCanDecline) {
    // With cmpWantsRegisterMessage set, registering opens an instance, sends the register selector
    // and closes it. A nonzero answer leaves nothing registered.
    gRegisterAnswer = -8973;
    const ComponentDescription wants = Describe('imdc', '2vuy', 'Zebv', cmpWantsRegisterMessage);
    EXPECT_EQ(RegisterComponent(wants, PlainEntry, "declines"), nullptr);
    EXPECT_EQ(Selectors(),
              (std::vector<int16_t>{kComponentOpenSelect, kComponentRegisterSelect, kComponentCloseSelect}));
    const ComponentDescription any = Describe(0, 0, 0);
    EXPECT_EQ(FindNextComponent(nullptr, &any), nullptr);

    gRegisterAnswer = noErr;
    const Component kept = RegisterComponent(wants, PlainEntry, "stays");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(FindNextComponent(nullptr, &any), kept);
    // The instance opened for the register message is closed again.
    EXPECT_EQ(CountComponentInstances(kept), 0);

    // If the instance cannot even be opened, nothing is registered.
    gOpenResult = -108;  // cannot even open: not registered either
    EXPECT_EQ(RegisterComponent(wants, PlainEntry, "fails to open"), nullptr);
    // A null entry point is refused.
    EXPECT_EQ(RegisterComponent(Describe('x', 0, 0), nullptr, "no entry"), nullptr);
}

TEST_F(ComponentManager, OpenADefaultComponentTakesTheFirstOfTypeAndSubtype) {
    RegisterComponent(Describe('clok', 'TarX', 'ZebV'), PlainEntry, "card clock");
    const Component micro = RegisterComponent(Describe('clok', 'micr', 'appl'), PlainEntry, "first");
    RegisterComponent(Describe('clok', 'micr', 'othr'), PlainEntry, "second");
    ComponentInstance ci = nullptr;
    // Picks the first registered component with this type and subtype, whatever its maker, so the
    // later 'othr' one is skipped.
    ASSERT_EQ(OpenADefaultComponent('clok', 'micr', &ci), noErr);
    ComponentDescription cd;
    GetComponentInfo(ci, &cd, nullptr, nullptr, nullptr);
    EXPECT_EQ(cd.componentManufacturer, OSType('appl'));
    EXPECT_EQ(CountComponentInstances(micro), 1);
    CloseComponent(ci);
    EXPECT_EQ(OpenADefaultComponent('imdc', 'base', &ci), invalidComponentID);
    // With no match, the call returns invalidComponentID and writes null back.
    EXPECT_EQ(ci, nullptr);
}

TEST_F(ComponentManager, ResetClosesWhatIsLeftOpen) {
    const Component c = RegisterComponent(Describe('vdig', '2vuy', 'ZebV'), PlainEntry, "digitizer");
    ComponentInstance first = OpenComponent(c);
    ComponentInstance second = OpenComponent(c);
    gJournal.clear();
    // Reset closes every instance still open, newest first, and each close receives its own
    // storage. It then empties the registry.
    quicktime::ResetComponentsForTests();
    // Newest first, and the storage each made is released by its close.
    ASSERT_EQ(Selectors(), (std::vector<int16_t>{kComponentCloseSelect, kComponentCloseSelect}));
    EXPECT_EQ(gJournal[0].self, second);
    EXPECT_EQ(gJournal[1].self, first);
    const ComponentDescription any = Describe(0, 0, 0);
    EXPECT_EQ(FindNextComponent(nullptr, &any), nullptr);
    EXPECT_EQ(CloseComponent(first), static_cast<OSErr>(badComponentInstance));
    // Identifiers are not reused after a reset.
    EXPECT_NE(RegisterComponent(Describe('vdig', '2vuy', 'ZebV'), PlainEntry, "again"), c);
}

namespace {

// Answers open and close with noErr and any other selector with the selector itself. It keeps no
// storage and records nothing.
ComponentResult QuietEntry(ComponentParameters* params, void*) {
    return params->what == kComponentOpenSelect || params->what == kComponentCloseSelect ? noErr
                                                                                          : params->what;
}

}  // namespace

TEST_F(ComponentManager, RegistryIsSafeAcrossThreads) {
    const Component shared = RegisterComponent(Describe('muxr', 'TarX', 'ZebV'), QuietEntry, "muxer");
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Registering the same description again adds a new component each time, so 8
                // threads of 200 rounds should leave 1600 with type 'thrd'.
                RegisterComponent(Describe('thrd', static_cast<OSType>(t), 0), QuietEntry, "per thread");
                ComponentInstance ci = OpenComponent(shared);
                if (!ci || CallComponent(ci, 5) != 5 || CloseComponent(ci) != noErr) ++failures;
                // Refcon writes from all threads race with the opens and calls on the same
                // component.
                SetComponentRefcon(shared, t);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Every instance opened by the threads was closed.
    EXPECT_EQ(CountComponentInstances(shared), 0);
    int registered = 0;
    const ComponentDescription perThread = Describe('thrd', 0, 0);
    for (Component at = FindNextComponent(nullptr, &perThread); at; at = FindNextComponent(at, &perThread)) {
        ++registered;
    }
    EXPECT_EQ(registered, kThreads * kRounds);
}
