// The live runner's drawing over the picture, per frame: the status line alone (a frame as it
// is without the tracks), and with the tracks shown (T) over it: a demo's eight tracks of a
// key every beat for ten minutes, the music's level beside the rows, the time moving a
// frame each iteration.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "grid.h"
#include "overlay.h"

namespace {

const int kWidth = 320, kHeight = 240;

struct Frame {
    std::vector<uint32_t> pixels = std::vector<uint32_t>((size_t)kWidth * kHeight, 0x406080);
    core::SurfaceView front{(uint8_t*)pixels.data(), kWidth * 4, kWidth, kHeight};
};

live::TrackFile DemoTracks()
{
    live::TrackFile tracks;
    const char* names[] = {"flash", "cam:zoom", "cam:pan", "cam:spin", "fade", "tunnel:speed", "tunnel:hue", "text"};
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

void BM_LiveOverlay(benchmark::State& state)
{
    Frame frame;
    live::Overlay overlay;
    for (auto _ : state) {
        live::OVERLAY_Draw(overlay, frame.front, "t 12.34 s  x1  paused", "");
        benchmark::ClobberMemory();
    }
}

void BM_LiveTracksShown(benchmark::State& state)
{
    Frame frame;
    live::Overlay overlay;
    live::Grid grid;
    live::Edit edit;
    edit.track = 2;
    const live::TrackFile tracks = DemoTracks();
    const live::Music music = TestMusic();
    double seconds = 0;
    for (auto _ : state) {
        live::GRID_Draw(&grid, music, tracks, {"shake"}, edit, seconds, frame.front);
        live::OVERLAY_Draw(overlay, frame.front, "t 12.34 s  x1  paused", "");
        benchmark::ClobberMemory();
        seconds = seconds < 60 ? seconds + 1.0 / 60 : 0;
    }
}

}  // namespace

void RegisterLiveBenchmarks()
{
    benchmark::RegisterBenchmark("BM_LiveOverlay", BM_LiveOverlay);
    benchmark::RegisterBenchmark("BM_LiveTracksShown", BM_LiveTracksShown);
}
