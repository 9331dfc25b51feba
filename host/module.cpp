// A program whose music is a tracker module: its rows and notes as the build rendered them
// (tools/module.cpp: FX_module...), read at the frame time (fxsync.h), and the rows for
// tracks keyed on them.
#include <stdio.h>

#include <algorithm>
#include <memory>

#include "fx.h"
#include "fxsync.h"
#include "modulerows.h"
#include "tracks.h"

extern "C" const int32_t FX_moduleRate;
extern "C" const int32_t FX_moduleHighlight;
extern "C" const int32_t FX_moduleRowCount;
extern "C" const int64_t FX_moduleRowFrame[];
extern "C" const int32_t FX_moduleRowPlace[];
extern "C" const int32_t FX_moduleChannelCount;
extern "C" const int32_t FX_moduleNoteFirst[];
extern "C" const int64_t FX_moduleNoteFrame[];

static const float kNoHit = 1000000.0f;

float SYNC_Row(void)
{
    return (float)MODULE_RowAt(FX_moduleRowFrame, FX_moduleRowCount, MODULE_FrameAt(FX_frameTime, FX_moduleRate));
}

// Says once each channel asked for that the module lacks (the first 64 of them).
static void MODULE_SayMissing(int channel)
{
    static int said[64], count;
    for (int i = 0; i < count; i++)
        if (said[i] == channel)
            return;
    if (count == 64)
        return;
    said[count++] = channel;
    fprintf(stderr, "SYNC_Hit(%d): the module has channels 0 to %d; it reads %.0f\n", channel,
            FX_moduleChannelCount - 1, (double)kNoHit);
}

float SYNC_Hit(int channel)
{
    if (channel < 0 || channel >= FX_moduleChannelCount) {
        MODULE_SayMissing(channel);
        return kNoHit;
    }
    const int64_t frame = MODULE_FrameAt(FX_frameTime, FX_moduleRate);
    const int64_t* first = FX_moduleNoteFrame + FX_moduleNoteFirst[channel];
    const int64_t* after = std::upper_bound(first, FX_moduleNoteFrame + FX_moduleNoteFirst[channel + 1], frame);
    if (after == first)
        return kNoHit;
    return (float)(frame - after[-1]) / (float)FX_moduleRate;  // since the last note at or before the frame
}

std::shared_ptr<const TRACKS_ModuleRows> MODULE_TrackRows(void)
{
    static std::shared_ptr<const TRACKS_ModuleRows> rows;
    if (!rows) {
        auto made = std::make_shared<TRACKS_ModuleRows>();
        made->rate = FX_moduleRate;
        made->highlight = FX_moduleHighlight;
        made->starts.assign(FX_moduleRowFrame, FX_moduleRowFrame + FX_moduleRowCount + 1);
        made->places.assign(FX_moduleRowPlace, FX_moduleRowPlace + FX_moduleRowCount);
        rows = made;
    }
    return rows;
}
