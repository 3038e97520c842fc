// The digitizer's module, installed in a root folder's components folder and
// loaded by a program that does not carry the digitizer.
#include <gtest/gtest.h>

#include <string>

#include "muxer/muxercomponent.h"
#include "muxer/recordingmuxer.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/components/componentmodules.h"
#include "quicktime/components/components.h"
#include "quicktime/toolbox/process.h"
#include "support/installedmodules.h"

TEST(DigitizerModule, RegistersBothSubtypesThatOpenOnTheMuxer) {
    // Clears all registrations, so only what the installed module registers can be found.
    quicktime::ResetComponentsForTests();
    quicktime::SetProcessSignature('KeyG');
    muxersim::RecordingMuxer muxer;
    // The digitizer opens on this recording Muxer, which logs each call for the check at the end.
    muxersim::RegisterMuxerComponent(&muxer);
    fnd::ScopedTestRoot root;
    testsupport::InstallComponentModules(root, {TARN_DIGITIZER_MODULE});

    const quicktime::ComponentModuleReport report = quicktime::LoadInstalledComponentModules();
    // Exactly one module loads and none fails.
    ASSERT_EQ(report.loaded.size(), 1u);
    EXPECT_TRUE(report.failed.empty());
    for (const OSType subtype : {OSType{'v210'}, OSType{'2vuy'}}) {
        ComponentDescription looking;
        looking.componentType = 'vdig';
        looking.componentSubType = subtype;
        looking.componentManufacturer = 'ZebV';
        ComponentInstance digitizer = nullptr;
        // Both subtypes must be found under type 'vdig' and manufacturer 'ZebV', and must open.
        ASSERT_EQ(OpenAComponent(FindNextComponent(nullptr, &looking), &digitizer), noErr);
        Str255 name;
        ASSERT_EQ(CallComponent(digitizer, 92, int32_t{0}, name), noErr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "525i29.97    (720x486) ");
        EXPECT_EQ(CloseComponent(digitizer), noErr);
    }
    // Each of the two digitizers closed its Muxer client once when it was closed.
    EXPECT_EQ(muxer.CallsOf("CloseClient").size(), 2u);
    // Resets again so later tests do not see this module's components.
    quicktime::ResetComponentsForTests();
    quicktime::SetProcessSignature(kUnknownProcessSignature);
}
