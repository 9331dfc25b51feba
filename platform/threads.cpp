// Events, waits and critical sections over the C++ library's. A handle is an event of ours,
// freed once its handle is closed and no wait holds it. A registered wait is a thread that
// waits on the event for as long as the program runs; the page, built without threads, runs
// a wait's callback at the signal instead (its device signals from its own events, never
// from inside the program's code).
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Event {
    explicit Event(bool manualReset) : manualReset(manualReset) {}
    const bool manualReset;
    bool signalled = false;
    std::atomic<int> holders{1};  // the handle, and each wait on it
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<WAITORTIMERCALLBACK, PVOID>> waits;  // without threads: run at the signal
};

Event* EventOf(HANDLE handle) { return static_cast<Event*>(handle); }

void Release(Event* event)
{
    if (event->holders.fetch_sub(1) == 1)
        delete event;
}

}  // namespace

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR)
{
    Event* event = new Event(manualReset != 0);
    event->signalled = initialState != 0;
    return event;
}

// Without threads, an auto-reset event's signal goes to the waits registered on it.
BOOL WINAPI SetEvent(HANDLE handle)
{
    if (!handle)
        return FALSE;
    Event* event = EventOf(handle);
    for (const auto& wait : event->waits)
        wait.first(wait.second, FALSE);
    if (!event->waits.empty() && !event->manualReset)
        return TRUE;
    std::lock_guard<std::mutex> hold(event->lock);
    event->signalled = true;
    event->changed.notify_all();
    return TRUE;
}

// An auto-reset event lets one waiter through a signal and is reset by it.
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    if (!handle)
        return WAIT_FAILED;
    Event* event = EventOf(handle);
    std::unique_lock<std::mutex> hold(event->lock);
    const auto signalled = [event] { return event->signalled; };
    if (milliseconds == INFINITE)
        event->changed.wait(hold, signalled);
    else if (!event->changed.wait_for(hold, std::chrono::milliseconds(milliseconds), signalled))
        return WAIT_TIMEOUT;
    if (!event->manualReset)
        event->signalled = false;
    return WAIT_OBJECT_0;
}

// Waits without end only; the wait's handle is its event's, not to be closed.
BOOL WINAPI RegisterWaitForSingleObject(HANDLE* wait, HANDLE handle, WAITORTIMERCALLBACK callback, PVOID context,
                                        ULONG milliseconds, ULONG flags)
{
    if (!wait || !handle || !callback || milliseconds != INFINITE || flags != WT_EXECUTEDEFAULT)
        return FALSE;
    Event* event = EventOf(handle);
    event->holders++;
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    event->waits.emplace_back(callback, context);
#else
    std::thread([event, callback, context] {
        for (;;) {
            WaitForSingleObject(event, INFINITE);
            callback(context, FALSE);
        }
    }).detach();
#endif
    *wait = handle;
    return TRUE;
}

// As on Windows, nobody may still wait on what is closed.
BOOL WINAPI CloseHandle(HANDLE object)
{
    if (!object)
        return FALSE;
    Release(EventOf(object));
    return TRUE;
}

void WINAPI InitializeCriticalSection(CRITICAL_SECTION* section)
{
    section->lock = new std::recursive_mutex;
}

void WINAPI EnterCriticalSection(CRITICAL_SECTION* section)
{
    static_cast<std::recursive_mutex*>(section->lock)->lock();
}

void WINAPI LeaveCriticalSection(CRITICAL_SECTION* section)
{
    static_cast<std::recursive_mutex*>(section->lock)->unlock();
}

void WINAPI DeleteCriticalSection(CRITICAL_SECTION* section)
{
    delete static_cast<std::recursive_mutex*>(section->lock);
    section->lock = nullptr;
}

void WINAPI Sleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
