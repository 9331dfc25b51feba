// Files that appear whole under their names or not at all. Each is written unnamed
// (O_TMPFILE) in its target's directory and only named when the whole set is committed;
// a file it replaces is kept under a hidden name until every new one has its name, and
// put back if one cannot take it. The naming holds SIGINT, SIGTERM and SIGHUP back until
// it is done, so after any of them the directory holds what it held before or the whole
// set. SIGKILL cannot be held back: inside the naming (a few system calls per file) it
// can leave part of the set named, and a replaced or a new file under a hidden name;
// it never loses an old file. Where the file system cannot make unnamed files, each is
// written under a hidden temporary name instead, removed on failure and on SIGINT,
// SIGTERM and SIGHUP (SIGKILL leaves it).
#ifndef TOOLS_STAGED_H
#define TOOLS_STAGED_H

#include <sys/types.h>

#include <string>
#include <vector>

class StagedFiles {
public:
    StagedFiles();
    ~StagedFiles();  // whatever was not committed disappears
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Whether path can take a file, for a check before the work: "" or a message naming
    // path (its directory is missing or not writable, a directory is in the way).
    // A path that is a symbolic link stands for the file it points to.
    static std::string Check(const std::string& path);

    // A new file for path, open for writing and seeking; -1 with a message naming path.
    int Create(const std::string& path, std::string* error);

    // Gives every file its name, replacing files of those names; "" or a message. The
    // names are checked first: a set that cannot be named whole is not named at all. A new
    // file takes the mode (and the owner, where it may) of the one it replaces; a read-only
    // one is refused and left as it is; one of several names (hard links) is written in place,
    // so that each name sees it (said in Notes).
    std::string Commit();
    const std::vector<std::string>& Notes() const { return notes_; }

    // How many files can be open at once here.
    static long OpenFileLimit();

    // For tests: hidden names as on a file system without unnamed files.
    static void UseHiddenNames(bool on);

private:
    struct File {
        std::string path;      // the name it gets
        std::string temp;      // its hidden name, when it has one
        int fd;
        std::string aside;     // once named: the hidden name of the file it replaced
        bool created = false;  // once named: there was no file of that name
        nlink_t names = 0;     // the names of the file it replaces (several: written in place)
    };
    void Discard();
    std::string Name(File& f);
    void PutBack(size_t count);
    std::vector<File> files_;
    std::vector<std::string> notes_;
};

// "cannot write PATH: WHY"
std::string WriteFailure(const std::string& path, const std::string& why);

#endif
