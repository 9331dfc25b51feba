#include "crash.h"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <initializer_list>

namespace {

CrashReport report;
CrashStart start;
uintptr_t guardBegin, guardEnd;
char addr2line[256];  // empty: not installed
char program[256];    // this executable's path, for frames in it

// A line under construction, from inside the handler: appends without allocating.
struct Text {
    char text[768];
    size_t length = 0;
    void Add(const char* s, size_t n = SIZE_MAX)
    {
        for (size_t i = 0; i < n && s[i] && length + 1 < sizeof text; i++)
            text[length++] = s[i];
        text[length] = 0;
    }
    void Hex(uintptr_t value)
    {
        char digits[2 + 2 * sizeof value + 1] = "0x";
        size_t n = 2;
        for (int shift = (int)(8 * sizeof value) - 4; shift >= 0; shift -= 4)
            if (value >> shift || n > 2 || shift == 0)
                digits[n++] = "0123456789abcdef"[(value >> shift) & 15];
        digits[n] = 0;
        Add(digits);
    }
};

bool StartsWith(const char* s, const char* prefix)
{
    return strncmp(s, prefix, strlen(prefix)) == 0;
}

// The C and C++ libraries, the loader, the sanitizers: a frame there is not the place.
bool SystemObject(const char* path)
{
    return StartsWith(path, "/lib/") || StartsWith(path, "/lib64/") || StartsWith(path, "/usr/lib/") ||
           StartsWith(path, "/usr/lib64/") || StartsWith(path, "linux-");
}

void FindTools()
{
    const ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
    program[n > 0 ? n : 0] = 0;
    const char* path = getenv("PATH");
    const char* folders = path && *path ? path : "/usr/bin:/bin";
    for (const char* p = folders; *p;) {
        const char* end = strchr(p, ':');
        const size_t length = end ? (size_t)(end - p) : strlen(p);
        Text candidate;
        candidate.Add(p, length);
        candidate.Add("/addr2line");
        if (length > 0 && candidate.text[0] == '/' && access(candidate.text, X_OK) == 0) {
            memcpy(addr2line, candidate.text, candidate.length + 1);
            return;
        }
        p += length + (end ? 1 : 0);
    }
}

// addr2line's two first lines for that address in that file: the function and file:line.
// False when it cannot run or knows nothing.
bool AskAddr2line(const char* file, uintptr_t address, char* out, size_t size)
{
    if (!addr2line[0])
        return false;
    Text hex;
    hex.Hex(address);
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0)
        return false;
    const pid_t child = _Fork();
    if (child == 0) {
        dup2(pipe[1], 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        const char* argv[] = {addr2line, "-f", "-C", "-i", "-e", file, hex.text, nullptr};
        const char* env[] = {"LC_ALL=C", nullptr};
        execve(addr2line, const_cast<char**>(argv), const_cast<char**>(env));
        _exit(127);
    }
    close(pipe[1]);
    size_t got = 0;
    for (ssize_t n = 1; child > 0 && n > 0 && got + 1 < size; got += (size_t)(n > 0 ? n : 0))
        n = read(pipe[0], out + got, size - 1 - got);
    out[got] = 0;
    close(pipe[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && got > 0 && !StartsWith(out, "??\n??");
}

// " in FUNCTION, FILE:LINE" from addr2line's answer ("FUNCTION(PARAMETERS)\n/path/FILE:LINE
// (discriminator N)\n..."), leaving out what it does not know ("??").
void AddAnswer(Text* line, const char* answer)
{
    const char* function = answer;
    const char* functionEnd = strpbrk(function, "(\n");
    const char* place = strchr(answer, '\n');
    place = place ? place + 1 : "";
    const char* placeEnd = strpbrk(place, " \n");
    if (!placeEnd)
        placeEnd = place + strlen(place);
    const char* fileName = place;
    for (const char* p = place; p < placeEnd; p++)
        if (*p == '/')
            fileName = p + 1;
    const bool knowsFunction = !StartsWith(function, "??");
    if (knowsFunction) {
        line->Add(" in ");
        line->Add(function, functionEnd ? (size_t)(functionEnd - function) : SIZE_MAX);
    }
    if (!StartsWith(fileName, "??")) {
        line->Add(knowsFunction ? ", " : " in ");
        line->Add(fileName, (size_t)(placeEnd - fileName));
    }
}

// " in FUNCTION, FILE:LINE" (or what of it is known) for an address of an object.
void AddPlace(Text* line, uintptr_t address, const Dl_info& object)
{
    const char* file = object.dli_fname && object.dli_fname[0] ? object.dli_fname : program;
    if (strcmp(file, program) != 0 && access(file, R_OK) != 0)
        file = program;  // the executable, named as it was started
    // A position-independent object is read at its offset, a fixed one at the address itself.
    const uintptr_t base = (uintptr_t)object.dli_fbase;
    const bool fixed = base && ((const ElfW(Ehdr)*)base)->e_type == ET_EXEC;
    const uintptr_t at = fixed ? address : address - base;
    char answer[1024];
    if (!AskAddr2line(file, at, answer, sizeof answer)) {
        const char* slash = strrchr(file, '/');
        line->Add(" at ");
        line->Add(slash ? slash + 1 : file);
        line->Add("+");
        line->Hex(at);
        return;
    }
    AddAnswer(line, answer);
}

uintptr_t InterruptedAt(const void* context)
{
    const mcontext_t& m = ((const ucontext_t*)context)->uc_mcontext;
#if defined(__x86_64__)
    return (uintptr_t)m.gregs[REG_RIP];
#elif defined(__i386__)
    return (uintptr_t)m.gregs[REG_EIP];
#elif defined(__aarch64__)
    return (uintptr_t)m.pc;
#else
    (void)m;
    return 0;
#endif
}

// Whether the fault was a write (where the processor says).
bool Wrote(const void* context)
{
#if defined(__x86_64__) || defined(__i386__)
    return (((const ucontext_t*)context)->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
    (void)context;
    return true;
#endif
}

// The first frame, from the interrupted one on, in the program's own code (one call back
// for an abort in the C library).
void AddFirstOwnFrame(Text* line, const void* context)
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    const uintptr_t interrupted = InterruptedAt(context);
    int first = 0;
    while (first < count && (uintptr_t)frames[first] != interrupted)
        first++;
    if (first == count) {  // the unwinder did not pass the signal's frame: the interrupted one alone
        frames[0] = (void*)interrupted;
        first = 0;
    }
    for (int i = first; i < count; i++) {
        // A return address is the instruction after the call: the call's line is one back.
        const uintptr_t address = (uintptr_t)frames[i] - (i > first ? 1 : 0);
        Dl_info object{};
        if (!address || !dladdr((void*)address, &object) || (object.dli_fname && SystemObject(object.dli_fname)))
            continue;
        AddPlace(line, address, object);
        return;
    }
}

void Handle(int signal, siginfo_t* info, void* context)
{
    alarm(10);  // should the report itself hang, the process still ends
    if (start)
        start(signal);
    Text line;
    const uintptr_t address = (uintptr_t)info->si_addr;
    const bool pastFrame = signal == SIGSEGV && address >= guardBegin && address < guardEnd;
    if (pastFrame)
        line.Add(Wrote(context) ? "wrote past the end of the frame buffer" : "read past the end of the frame buffer");
    else
        line.Add(CRASH_SignalName(signal));
    AddFirstOwnFrame(&line, context);
    if (report)
        report(signal, pastFrame, line.text);
    ::signal(signal, SIG_DFL);
    raise(signal);  // delivered on return, whatever raised this one
}

}  // namespace

void CRASH_Catch(CrashReport reportWith, CrashStart startWith)
{
    report = reportWith;
    start = startWith;
    FindTools();
    void* warm[1];
    backtrace(warm, 1);  // loads the unwinder now, not in the handler
    static char stack[64 * 1024];
    const stack_t alternate{stack, 0, sizeof stack};
    sigaltstack(&alternate, nullptr);
    struct sigaction crash{};
    crash.sa_sigaction = Handle;
    crash.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&crash.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(s, &crash, nullptr);
}

void CRASH_Guard(const void* begin, size_t bytes)
{
    guardBegin = (uintptr_t)begin;
    guardEnd = guardBegin + bytes;
}

void* CRASH_GuardedBuffer(size_t bytes)
{
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    const size_t pages = (bytes + 15 + page - 1) / page;
    void* region = mmap(nullptr, (pages + 1) * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
        return nullptr;
    uint8_t* guard = (uint8_t*)region + pages * page;
    mprotect(guard, page, PROT_NONE);
    CRASH_Guard(guard, page);
    return (void*)((uintptr_t)(guard - bytes) & ~(uintptr_t)15);
}

const char* CRASH_SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGKILL: return "SIGKILL";
    }
    return "a signal";
}

void CRASH_ReportAndExit(int signal, bool pastFrame, const char* line)
{
    Text text;
    text.Add(program_invocation_short_name);
    text.Add(pastFrame ? ": " : ": crashed: ");
    text.Add(line);
    text.Add("\n");
    const ssize_t written = write(2, text.text, text.length);
    (void)written;
    _exit(128 + signal);
}
