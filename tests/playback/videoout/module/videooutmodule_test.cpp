// The video output's and the clock's modules, installed in a root folder's
// components folder and loaded by a program that carries neither.
#include <gtest/gtest.h>


#include "muxer/muxercomponent.h"
#include "muxer/recordingmuxer.h"
#include "quicktime/toolbox/atoms.h"
#include "quicktime/time/clockcomponent.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/components/componentmodules.h"
#include "quicktime/components/components.h"
#include "quicktime/toolbox/process.h"
#include "quicktime/play/videooutput.h"
#include "support/installedmodules.h"

// Loads only the clock and video output modules, after the muxer, the base output and the
// microsecond clock are registered in-process.
TEST(VideoOutModule, TheOutputOpensOnTheMuxerWithItsClock) {
    quicktime::ResetComponentsForTests();
    quicktime::SetProcessSignature('TVOD');
    muxersim::RecordingMuxer muxer;
    muxersim::RegisterMuxerComponent(&muxer);
    ASSERT_NE(quicktime::RegisterBaseVideoOutput(), nullptr);
    quicktime::RegisterMicrosecondClock();
    fnd::ScopedTestRoot root;
    testsupport::InstallComponentModules(root, {TARN_CLOCK_MODULE, TARN_VIDEOOUT_MODULE});

    const quicktime::ComponentModuleReport report = quicktime::LoadInstalledComponentModules();
    // Both modules must load, and none may fail.
    ASSERT_EQ(report.loaded.size(), 2u);
    EXPECT_TRUE(report.failed.empty());
    ComponentDescription looking{QTVideoOutputComponentType, 'TarX', 'ZebV'};
    ComponentInstance output = nullptr;
    ASSERT_EQ(OpenAComponent(FindNextComponent(nullptr, &looking), &output), noErr);

    QTAtomContainer modes = nullptr;
    // The display mode list comes back as an atom container with 59 'qdmi' children, and the
    // caller disposes of it.
    ASSERT_EQ(CallComponent(output, kQTVideoOutputGetDisplayModeListSelect, &modes), noErr);
    EXPECT_EQ(QTCountChildrenOfType(modes, kParentAtomIsContainer, 'qdmi'), 59);
    QTDisposeAtomContainer(modes);
    // The output hands QuickTime the card's clock, from the other module.
    ComponentInstance clock = nullptr;
    ASSERT_EQ(CallComponent(output, kQTVideoOutputGetClockSelect, &clock), noErr);
    ASSERT_NE(clock, nullptr);
    ComponentDescription clockDescription;
    // The clock's description is read back so its subtype can be checked against the output's.
    ASSERT_EQ(GetComponentInfo(clock, &clockDescription, nullptr, nullptr, nullptr), noErr);
    EXPECT_EQ(clockDescription.componentSubType, 'TarX');
    // Begin and End go through raw selectors, as QuickTime calls them.
    EXPECT_EQ(CallComponent(output, kQTVideoOutputBeginSelect), noErr);
    EXPECT_EQ(CallComponent(output, kQTVideoOutputEndSelect), noErr);
    EXPECT_EQ(CloseComponent(output), noErr);
    // Closing the output closes its muxer client exactly once.
    EXPECT_EQ(muxer.CallsOf("CloseClient").size(), 1u);
    quicktime::ResetComponentsForTests();
    // The unknown signature is restored so later tests start as before.
    quicktime::SetProcessSignature(kUnknownProcessSignature);
}
