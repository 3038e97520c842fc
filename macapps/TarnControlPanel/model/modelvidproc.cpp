// The mixer, keyer and wipe, driven as a whole from the stored settings.
#include "model/cardcall.h"
#include "model/cmodel.h"

// Reads the stored video-processing settings and writes them to the card as a whole, returning 0
// without touching anything when no board is open. With processing disabled it turns processing
// off and still sets the channel-2 output mode. Otherwise it sets the four crosspoints, channel-2
// output and split mode, then the channel-1 mode and only the parameters that mode uses. The
// result is what CardCall returns for the last write.
int CModel::SetupVidProcHardware() {
    if (!BoardOpened()) return 0;
    const bool enabled = GetVidProcEnable();
    const auto ch2OutputMode = GetCh2OutputMode(false);
    if (!enabled) {
        return CardCall([&] {
            DisableVidProc();
            return CMAVKVidProc::SetCh2OutputMode(ch2OutputMode);
        });
    }
    const auto foregroundVideo = GetForegroundVideoCrosspoint(false);
    const auto backgroundVideo = GetBackgroundVideoCrosspoint(false);
    const auto foregroundKey = GetForegroundKeyCrosspoint(false);
    const auto backgroundKey = GetBackgroundKeyCrosspoint(false);
    const auto splitMode = GetSplitMode(false);
    const auto mode = GetVidProcMode(false);
    return CardCall([&] {
        CMAVKVidProc::SetForegroundVideoCrosspoint(foregroundVideo);
        CMAVKVidProc::SetBackgroundVideoCrosspoint(backgroundVideo);
        CMAVKVidProc::SetForegroundKeyCrosspoint(foregroundKey);
        CMAVKVidProc::SetBackgroundKeyCrosspoint(backgroundKey);
        CMAVKVidProc::SetCh2OutputMode(ch2OutputMode);
        CMAVKVidProc::SetSplitMode(splitMode);
        // Only the last card write decides the result: mix and the four split shapes replace this
        // value with their parameter write.
        bool written = SetCh1VidProcMode(mode);
        if (mode == MAVK_CH1VIDPROC_MIX) {
            written = CMAVKVidProc::SetMixCoefficient(GetMixCoefficient(false));
        } else if (mode == MAVK_CH1VIDPROC_SPLIT) {
            switch (splitMode) {
                case MAVK_SPLIT_ALONG_LINE:
                case MAVK_SPLIT_DOWN_FRAME:
                    written = SetSplitParameters(GetWipePosition(false), GetWipeSoftness(false));
                    break;
                case MAVK_SLIT_ALONG_LINE:
                case MAVK_SLIT_DOWN_FRAME:
                    written = SetSlitParameters(GetSlitStart(false), GetSlitWidth(false));
                    break;
            }
        }
        return written;
    });
}
