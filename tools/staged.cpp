#include "staged.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>

namespace {

// ---------------------------------------------------------------- hidden names

// Hidden names on disk, removed by the signal handler. Changed only with the
// signals blocked, so the handler never sees the list half-updated.
std::vector<std::string> hidden;

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the program had set for each signal before: a handler of its own still runs after.
void (*before[NSIG])(int);

void RemoveHiddenAndDie(int signal)
{
    for (const std::string& name : hidden)
        unlink(name.c_str());
    if (before[signal] != SIG_DFL && before[signal] != SIG_IGN && before[signal] != SIG_ERR)
        before[signal](signal);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

class SignalsBlocked {
public:
    SignalsBlocked()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kSignals)
            sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

void Remember(const std::string& name)
{
    static bool handling = false;
    SignalsBlocked blocked;
    if (!handling) {
        for (int s : kSignals)
            before[s] = signal(s, RemoveHiddenAndDie);
        handling = true;
    }
    hidden.push_back(name);
}

void Forget(const std::string& name)
{
    SignalsBlocked blocked;
    hidden.erase(std::remove(hidden.begin(), hidden.end(), name), hidden.end());
}

// A short hidden name, whatever the length of the final one.
std::string HiddenName(const std::string& dir)
{
    static std::mt19937 random{std::random_device{}()};
    char name[32];
    snprintf(name, sizeof name, "/.fxcapture-%08x", (unsigned)random());
    return dir + name;
}

// A hidden name beside a target for something make(name) creates under it: names
// already taken are tried again, and the name is remembered for the signal handler
// from before the thing exists. Empty, with errno saying why, when it cannot be made.
template <typename Make>
std::string UnderHiddenName(const std::string& dir, Make make)
{
    for (int tries = 0; tries < 100; tries++) {
        const std::string name = HiddenName(dir);
        Remember(name);
        if (make(name))
            return name;
        const int error = errno;
        Forget(name);
        errno = error;
        if (error != EEXIST)
            break;
    }
    return "";
}

// ---------------------------------------------------------------- paths

std::string DirectoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A link may be followed unless it sits in a sticky folder that anyone may write to and
// neither the folder's owner nor the one following owns it: the kernel's rule against
// links planted in shared folders (fs.protected_symlinks), kept here whatever the
// system's setting, so that a link in /tmp cannot turn a write onto another file.
bool MayFollow(const std::string& link, const struct stat& st)
{
    struct stat dir;
    if (stat(DirectoryOf(link).c_str(), &dir) != 0)
        return false;
    const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return !shared || st.st_uid == dir.st_uid || st.st_uid == geteuid();
}

// The file a path stands for: symbolic links are followed, also to a target that does not
// exist yet, as the kernel follows them when it opens one.
bool FollowLinks(std::string* path)
{
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        if (!MayFollow(*path, st)) {
            errno = EACCES;
            return false;
        }
        char target[PATH_MAX];
        const ssize_t n = readlink(path->c_str(), target, sizeof target - 1);
        if (n < 0)
            return false;
        target[n] = 0;
        *path = target[0] == '/' ? std::string(target) : DirectoryOf(*path) + "/" + target;
    }
    errno = ELOOP;
    return false;
}

// The file a path stands for, or "" with errno set.
std::string Target(const std::string& path)
{
    std::string target = path;
    return FollowLinks(&target) ? target : "";
}

bool useHiddenNames = false;

mode_t CreationMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Why a file may not be replaced: one whose mode has no write bit, or one this user may not
// write (another's, an immutable one), is its owner's to change and is left as it is. "" when
// it may.
std::string Refusal(const std::string& target, const struct stat& st)
{
    char why[96] = "";
    if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
        snprintf(why, sizeof why, "it is read-only (mode %04o), and is left as it is", (unsigned)(st.st_mode & 07777));
    else if (S_ISREG(st.st_mode) && access(target.c_str(), W_OK) != 0)
        snprintf(why, sizeof why, "%s", strerror(errno));
    return why;
}

// The new file takes the old one's mode, and its owner and group where this user may give them.
void TakeOver(int fd, const struct stat& old)
{
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Another user's file: the new one is this user's, as any file this user writes.
    }
    fchmod(fd, old.st_mode & 07777);
}

// The new file's bytes into the old file itself, for a file of several names (hard links):
// each name sees them. "" or why not.
std::string WriteInPlace(int from, const std::string& path)
{
    const int to = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (to < 0)
        return strerror(errno);
    std::string why;
    char buffer[1 << 16];
    ssize_t n;
    for (off_t at = 0; why.empty() && (n = pread(from, buffer, sizeof buffer, at)) != 0; at += n > 0 ? n : 0) {
        if (n < 0 && errno != EINTR)
            why = strerror(errno);
        for (ssize_t done = 0; why.empty() && n > 0 && done < n;) {
            const ssize_t w = write(to, buffer + done, (size_t)(n - done));
            if (w < 0 && errno != EINTR)
                why = strerror(errno);
            done += w > 0 ? w : 0;
        }
    }
    if (close(to) != 0 && why.empty())
        why = strerror(errno);
    return why;
}

}  // namespace

std::string WriteFailure(const std::string& path, const std::string& why)
{
    return "cannot write " + path + ": " + why;
}

StagedFiles::StagedFiles() = default;

StagedFiles::~StagedFiles()
{
    Discard();
}

long StagedFiles::OpenFileLimit()
{
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur == RLIM_INFINITY ? LONG_MAX : (long)limit.rlim_cur;
}

void StagedFiles::UseHiddenNames(bool on)
{
    useHiddenNames = on;
}

std::string StagedFiles::Check(const std::string& path)
{
    const std::string target = Target(path);
    if (target.empty())
        return WriteFailure(path, strerror(errno));
    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return WriteFailure(path, strerror(EISDIR));
    const std::string refused = exists ? Refusal(target, st) : "";
    if (!refused.empty())
        return WriteFailure(path, refused);
    if (access(DirectoryOf(target).c_str(), W_OK | X_OK) != 0)
        return WriteFailure(path, strerror(errno));
    return "";
}

int StagedFiles::Create(const std::string& path, std::string* error)
{
    const std::string target = Target(path);
    if (target.empty()) {
        *error = WriteFailure(path, strerror(errno));
        return -1;
    }
    const std::string dir = DirectoryOf(target);
    File file{target, "", -1, "", false};
    if (!useHiddenNames)
        file.fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, CreationMode());
    if (useHiddenNames || (file.fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))) {
        // No unnamed files here: a hidden name, removed again if anything goes wrong.
        file.temp = UnderHiddenName(dir, [&](const std::string& name) {
            file.fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, CreationMode());
            return file.fd >= 0;
        });
    }
    if (file.fd < 0) {
        *error = WriteFailure(path, strerror(errno));
        return -1;
    }
    struct stat old;
    if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        TakeOver(file.fd, old);
        file.names = old.st_nlink;
    }
    files_.push_back(file);
    return file.fd;
}

// Every target is checked before any is named, and the naming itself holds the signals
// back: it is a few system calls per file. A file it replaces is kept under a hidden name
// until the whole set is named, so that a name that cannot be taken half-way (a file made
// immutable, another user's in a sticky folder, a failing disk) puts every old file back.
std::string StagedFiles::Commit()
{
    for (const File& f : files_) {
        const std::string why = Check(f.path);
        if (!why.empty()) {
            Discard();
            return why;
        }
    }
    SignalsBlocked blocked;
    notes_.clear();
    for (size_t i = 0; i < files_.size(); i++) {
        const std::string why = files_[i].names > 1 ? "" : Name(files_[i]);
        if (!why.empty()) {
            PutBack(i);
            Discard();
            return why;
        }
    }
    for (File& f : files_)
        if (!f.aside.empty()) {
            unlink(f.aside.c_str());
            Forget(f.aside);
        }
    // A file of several names is written in place, last (it cannot be put back), so that every
    // name sees the new bytes.
    std::string why;
    for (const File& f : files_)
        if (f.names > 1 && why.empty()) {
            const std::string failed = WriteInPlace(f.fd, f.path);
            why = failed.empty() ? "" : WriteFailure(f.path, failed);
            if (why.empty())
                notes_.push_back(f.path + " has " + std::to_string(f.names) +
                                 " names (hard links): written in place, so that each of them sees it");
        }
    Discard();
    return why;
}

// The new file takes its name. Where a file has that name, the two are exchanged (or, on a
// file system that cannot, the old one is linked aside first): the old one stays under the
// hidden name until the set is named whole.
std::string StagedFiles::Name(File& f)
{
    struct stat st;
    const bool replaces = lstat(f.path.c_str(), &st) == 0;
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", f.fd);
    if (f.temp.empty() && !replaces) {
        if (linkat(AT_FDCWD, self, AT_FDCWD, f.path.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return WriteFailure(f.path, strerror(errno));
        f.created = true;
        return "";
    }
    const std::string dir = DirectoryOf(f.path);
    if (f.temp.empty()) {
        f.temp = UnderHiddenName(dir, [&](const std::string& name) {
            return linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        });
        if (f.temp.empty())
            return WriteFailure(f.path, strerror(errno));
    }
    if (!replaces) {
        if (renameat2(AT_FDCWD, f.temp.c_str(), AT_FDCWD, f.path.c_str(), RENAME_NOREPLACE) != 0)
            return WriteFailure(f.path, strerror(errno));
        Forget(f.temp);
        f.temp.clear();
        f.created = true;
        return "";
    }
    if (renameat2(AT_FDCWD, f.temp.c_str(), AT_FDCWD, f.path.c_str(), RENAME_EXCHANGE) == 0) {
        f.aside = f.temp;  // now the old file
        f.temp.clear();
        return "";
    }
    if (errno != EINVAL && errno != ENOSYS)
        return WriteFailure(f.path, strerror(errno));
    f.aside = UnderHiddenName(dir, [&](const std::string& name) { return link(f.path.c_str(), name.c_str()) == 0; });
    if (f.aside.empty() || rename(f.temp.c_str(), f.path.c_str()) != 0) {
        const std::string why = WriteFailure(f.path, strerror(errno));
        if (!f.aside.empty()) {
            unlink(f.aside.c_str());
            Forget(f.aside);
            f.aside.clear();
        }
        return why;
    }
    Forget(f.temp);
    f.temp.clear();
    return "";
}

// What the first count files replaced goes back under its name; what they added goes.
void StagedFiles::PutBack(size_t count)
{
    while (count-- > 0) {
        File& f = files_[count];
        if (!f.aside.empty()) {
            rename(f.aside.c_str(), f.path.c_str());
            Forget(f.aside);
            f.aside.clear();
        } else if (f.created) {
            unlink(f.path.c_str());
        }
    }
}

void StagedFiles::Discard()
{
    for (File& f : files_) {
        close(f.fd);
        if (!f.temp.empty()) {
            unlink(f.temp.c_str());
            Forget(f.temp);
        }
    }
    files_.clear();
}
