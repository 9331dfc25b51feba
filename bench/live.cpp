// The live runner's panels, per frame: the layer at 1920 x 1080 with the tracks shown (T)
// beside the picture, a demo's sixteen tracks of a key every beat for ten minutes, the music's
// level beside the rows, the status line, the time moving a frame each iteration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "edit.h"
#include "grid.h"
#include "layout.h"
#include "overlay.h"

namespace {

const int kWidth = 1920, kHeight = 1080;

struct Layer {
    std::vector<uint32_t> pixels = std::vector<uint32_t>((size_t)kWidth * kHeight, 0);
    core::SurfaceView view{(uint8_t*)pixels.data(), kWidth * 4, kWidth, kHeight};
};

live::TrackFile DemoTracks()
{
    live::TrackFile tracks;
    const char* names[] = {"flash", "cam:zoom", "cam:pan", "cam:spin", "fade", "tunnel:speed", "tunnel:hue", "text",
                           "bass", "snare", "glow", "blur:size", "blur:mix", "logo:x", "logo:y", "end"};
    for (const char* name : names) {
        TRACKS_Track track{name, {}};
        for (int32_t row = 0; row < 8 * 600; row += 4)
            track.keys.push_back({row, (float)(row % 7) * 0.25f, (TRACKS_Type)(row / 4 % 4)});
        tracks.set.tracks.push_back(track);
    }
    return tracks;
}

live::Music TestMusic()
{
#ifdef FXBENCH_MUSIC
    std::ifstream in(FXBENCH_MUSIC, std::ios::binary);
    if (in)
        return std::make_shared<const std::vector<unsigned char>>(std::istreambuf_iterator<char>(in),
                                                                 std::istreambuf_iterator<char>());
#endif
    return nullptr;
}

void BM_StudioLayer(benchmark::State& state)
{
    Layer layer;
    live::Overlay overlay;
    live::Grid grid;
    grid.shown = true;
    live::Edit edit;
    edit.track = 2;
    const live::TrackFile tracks = DemoTracks();
    const live::Music music = TestMusic();
    const live::StudioLayout layout = live::STUDIO_Layout(kWidth, kHeight, 320, 240, true);
    const live::Paint paint{layer.view, layout.scale};
    double seconds = 0;
    for (auto _ : state) {
        live::PAINT_Fill(paint, layout.text, live::kStudioPanel);
        live::GRID_Draw(&grid, music, tracks, {"shake"}, edit, seconds, paint, layout.grid, layout.rows,
                        (size_t)layout.columns);
        live::OVERLAY_Draw(overlay, paint, layout.text, "t 12.34 s  x1  paused", false);
        benchmark::ClobberMemory();
        seconds = seconds < 60 ? seconds + 1.0 / 60 : 0;
    }
    state.counters["tracks"] = (double)std::min<int>(layout.columns, 16);
    state.counters["rows"] = layout.rows;
}

// One nudge of a key, as held keys make them, and what the effect's process is then given (the
// change, for a process at the version before): in a set of that many keys, tracks of 50 each.
void BM_LiveNudge(benchmark::State& state)
{
    live::TrackFile tracks;
    for (int64_t t = 0; t < state.range(0) / 50; t++) {
        TRACKS_Track track{"track" + std::to_string(t), {}};
        for (int32_t row = 0; row < 50 * 4; row += 4)
            track.keys.push_back({row, 1.0f, TRACKS_LINEAR});
        tracks.set.tracks.push_back(std::move(track));
    }
    live::TRACKFILE_Replaced(&tracks);
    live::Edit edit;
    edit.track = tracks.set.tracks.size() / 2;
    live::Editor editor;
    live::Clock clock;
    const live::EditPlace at{&tracks, &editor, &clock, {}};
    int direction = 1;
    for (auto _ : state) {
        live::EDIT_Nudge(&edit, at, direction, false);
        uint32_t base;
        benchmark::DoNotOptimize(live::TRACKFILE_Since(&tracks, tracks.version - 1, &base));
        direction = -direction;
    }
}

}  // namespace

void RegisterLiveBenchmarks()
{
    benchmark::RegisterBenchmark("BM_StudioLayer", BM_StudioLayer);
    benchmark::RegisterBenchmark("BM_LiveNudge", BM_LiveNudge)->Arg(1000)->Arg(100000)->Arg(500000);
}
