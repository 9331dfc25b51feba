// Wave output on the back-end's sound hooks: the blocks a program writes are queued to the
// device in order, and each is marked done once the device has played past its end. A
// program may refill from a wait of its own on an event (CALLBACK_EVENT), signalled as
// blocks are played: on a back-end whose device plays in real time, from the device's
// side whatever the program's frames do (a watcher thread where the back-end has
// soundWait, the page's own events where it has soundNotify). The headless device plays by
// the program's virtual clock, and its side is woken as that clock moves.
#include <mmsystem.h>

#include <deque>
#include <mutex>
#include <thread>

#include "core.h"

namespace {

struct Queued {
    WAVEHDR* block;
    uint64_t end;  // the frame count played once it has been heard
};

struct Device {
    bool open = false;
    bool paused = false;
    uint64_t written = 0;  // frames handed to the back-end, as played counts them
    uint64_t origin = 0;   // the played count where the position is 0
    std::deque<Queued> queue;
    HANDLE event = NULL;  // CALLBACK_EVENT's
};

// Never destroyed: the watcher may still run while the program ends.
Device& device = *new Device;
std::mutex& deviceLock = *new std::mutex;

HWAVEOUT Handle() { return reinterpret_cast<HWAVEOUT>(&device); }

// A block's flags change on the device's side while the program looks at them (WHDR_DONE), as
// a driver's do: they are read and written whole, at once. Changes are made with the device's
// lock held.
DWORD FlagsOf(const WAVEHDR* block)
{
    return __atomic_load_n(&block->dwFlags, __ATOMIC_ACQUIRE);
}

void ChangeFlags(WAVEHDR* block, DWORD off, DWORD on)
{
    __atomic_store_n(&block->dwFlags, (FlagsOf(block) & ~off) | on, __ATOMIC_RELEASE);
}

bool Valid(HWAVEOUT handle) { return device.open && handle == Handle(); }

// The device plays from the first block written, unless paused: the back-end's output runs
// only then, so that it never sends out silence before the first block.
void Run()
{
    core::Backend().soundPause(device.paused || device.written == 0);
}

// Marks every block the device has played through; whether there was one.
bool Retire()
{
    const uint64_t played = core::Backend().soundPlayed();
    bool retired = false;
    while (!device.queue.empty() && device.queue.front().end <= played) {
        WAVEHDR* block = device.queue.front().block;
        ChangeFlags(block, WHDR_INQUEUE, WHDR_DONE);
        device.queue.pop_front();
        retired = true;
    }
    return retired;
}

// The device has played more: the program is told through its event when blocks were
// played. The event is signalled with the device free: a wait may write at once.
void Played()
{
    bool retired;
    {
        std::lock_guard<std::mutex> hold(deviceLock);
        retired = device.open && Retire();
    }
    if (retired)
        SetEvent(device.event);
}

// The device's side of a device that plays in real time: runs as long as the program.
void Watch()
{
    for (;;) {
        core::Backend().soundWait();
        Played();
    }
}

}  // namespace

MMRESULT WINAPI waveOutOpen(HWAVEOUT* handle, UINT, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR,
                            DWORD flags)
{
    if (!handle || !format || (flags != CALLBACK_NULL && flags != CALLBACK_EVENT) ||
        (flags == CALLBACK_EVENT && !callback))
        return MMSYSERR_INVALPARAM;
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels != 2 || format->wBitsPerSample != 16 ||
        format->nBlockAlign != 4 || format->nSamplesPerSec < 8000 || format->nSamplesPerSec > 192000)
        return WAVERR_BADFORMAT;
    std::lock_guard<std::mutex> hold(deviceLock);
    if (device.open)
        return MMSYSERR_ALLOCATED;
    if (core::Fault(FaultPoint::WaveOutOpen) != DD_OK || !core::Backend().soundOpen((int32_t)format->nSamplesPerSec))
        return MMSYSERR_NODRIVER;
    device = Device{};
    device.open = true;
    if (flags == CALLBACK_EVENT) {
        device.event = reinterpret_cast<HANDLE>(callback);
        if (core::Backend().soundWait)
            std::thread(Watch).detach();
        else if (core::Backend().soundNotify)
            core::Backend().soundNotify(Played);
    }
    *handle = Handle();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* block, UINT size)
{
    std::lock_guard<std::mutex> hold(deviceLock);
    if (!Valid(handle))
        return MMSYSERR_INVALHANDLE;
    if (!block || size != sizeof(WAVEHDR) || !block->lpData)
        return MMSYSERR_INVALPARAM;
    ChangeFlags(block, 0, WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutWrite(HWAVEOUT handle, WAVEHDR* block, UINT size)
{
    std::lock_guard<std::mutex> hold(deviceLock);
    if (!Valid(handle))
        return MMSYSERR_INVALHANDLE;
    if (!block || size != sizeof(WAVEHDR) || (FlagsOf(block) & WHDR_INQUEUE))
        return MMSYSERR_INVALPARAM;
    if (!(FlagsOf(block) & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (core::Fault(FaultPoint::WaveOutWrite) != DD_OK)
        return MMSYSERR_NODRIVER;  // the device went away
    const int32_t frames = (int32_t)(block->dwBufferLength / 4);
    ChangeFlags(block, WHDR_DONE, WHDR_INQUEUE);
    core::Backend().soundQueue(reinterpret_cast<const int16_t*>(block->lpData), frames);
    device.written += (uint64_t)frames;
    device.queue.push_back({block, device.written});
    Run();
    Retire();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutGetPosition(HWAVEOUT handle, MMTIME* time, UINT size)
{
    std::lock_guard<std::mutex> hold(deviceLock);
    if (!Valid(handle))
        return MMSYSERR_INVALHANDLE;
    if (!time || size != sizeof(MMTIME))
        return MMSYSERR_INVALPARAM;
    Retire();
    // The device counts in a DWORD, which wraps, as Windows' does.
    time->wType = TIME_SAMPLES;
    time->u.sample = (DWORD)(core::Backend().soundPlayed() - device.origin);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutPause(HWAVEOUT handle)
{
    std::lock_guard<std::mutex> hold(deviceLock);
    if (!Valid(handle))
        return MMSYSERR_INVALHANDLE;
    device.paused = true;
    Run();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutRestart(HWAVEOUT handle)
{
    std::lock_guard<std::mutex> hold(deviceLock);
    if (!Valid(handle))
        return MMSYSERR_INVALHANDLE;
    device.paused = false;
    Run();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutReset(HWAVEOUT handle)
{
    std::lock_guard<std::mutex> hold(deviceLock);
    if (!Valid(handle))
        return MMSYSERR_INVALHANDLE;
    core::Backend().soundClear();
    for (const Queued& q : device.queue)
        ChangeFlags(q.block, WHDR_INQUEUE, WHDR_DONE);
    device.queue.clear();
    // What was dropped was never played: the next block ends where the played count is now.
    device.written = device.origin = core::Backend().soundPlayed();
    return MMSYSERR_NOERROR;
}
