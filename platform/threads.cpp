// Threads, events and critical sections over the C++ library's. A handle is an object of
// ours: an event, or a thread (signalled once it has ended), freed when the handle is
// closed and, for a thread, it has ended. The page, built without threads, has none:
// CreateThread fails there, and a program keeps to its one thread.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct Object {
    enum class Kind { Event, Thread };
    Object(Kind kind, bool manualReset) : kind(kind), manualReset(manualReset) {}
    const Kind kind;
    const bool manualReset;
    bool signalled = false;
    std::atomic<int> holders{1};  // the handle, and a thread while it runs
    std::mutex lock;
    std::condition_variable changed;
};

Object* ObjectOf(HANDLE handle) { return static_cast<Object*>(handle); }

void Signal(Object* object)
{
    std::lock_guard<std::mutex> hold(object->lock);
    object->signalled = true;
    object->changed.notify_all();
}

void Release(Object* object)
{
    if (object->holders.fetch_sub(1) == 1)
        delete object;
}

}  // namespace

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, size_t, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags,
                           DWORD* id)
{
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    (void)start, (void)param, (void)flags, (void)id;
    return NULL;
#else
    if (!start || flags != 0)
        return NULL;
    Object* thread = new Object(Object::Kind::Thread, true);
    thread->holders = 2;
    std::thread([thread, start, param] {
        start(param);
        Signal(thread);
        Release(thread);
    }).detach();
    if (id)
        *id = 0;
    return thread;
#endif
}

BOOL WINAPI SetThreadPriority(HANDLE thread, int)
{
    return thread && ObjectOf(thread)->kind == Object::Kind::Thread;
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR)
{
    Object* event = new Object(Object::Kind::Event, manualReset != 0);
    event->signalled = initialState != 0;
    return event;
}

BOOL WINAPI SetEvent(HANDLE event)
{
    if (!event || ObjectOf(event)->kind != Object::Kind::Event)
        return FALSE;
    Signal(ObjectOf(event));
    return TRUE;
}

// An auto-reset event lets one waiter through a signal and is reset by it.
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    if (!handle)
        return WAIT_FAILED;
    Object* object = ObjectOf(handle);
    std::unique_lock<std::mutex> hold(object->lock);
    const auto signalled = [object] { return object->signalled; };
    if (milliseconds == INFINITE)
        object->changed.wait(hold, signalled);
    else if (!object->changed.wait_for(hold, std::chrono::milliseconds(milliseconds), signalled))
        return WAIT_TIMEOUT;
    if (!object->manualReset)
        object->signalled = false;
    return WAIT_OBJECT_0;
}

// As on Windows, nobody may still wait on what is closed.
BOOL WINAPI CloseHandle(HANDLE object)
{
    if (!object)
        return FALSE;
    Release(ObjectOf(object));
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
