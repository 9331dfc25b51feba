// Files that appear whole under their names or not at all. Each is written unnamed
// (O_TMPFILE) in its target's directory and only linked under its name when the
// whole set is committed, so an interruption, even SIGKILL, leaves nothing behind.
// Where the file system cannot make unnamed files, a hidden temporary name is used
// instead and removed on failure and on SIGINT, SIGTERM and SIGHUP.
#ifndef TOOLS_STAGED_H
#define TOOLS_STAGED_H

#include <string>
#include <vector>

class StagedFiles {
public:
    StagedFiles();
    ~StagedFiles();  // whatever was not committed disappears
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // A new file for path, open for writing and seeking; -1 with a message naming path.
    // A path that is a symbolic link stands for the file it points to.
    int Create(const std::string& path, std::string* error);

    // Gives every file its name, replacing files of those names; "" or a message.
    std::string Commit();

    // How many files can be open at once here.
    static long OpenFileLimit();

private:
    struct File {
        std::string path;  // the name it gets
        std::string temp;  // its hidden name, when it has one
        int fd;
    };
    void Discard();
    std::vector<File> files_;
};

// "cannot write PATH: WHY"
std::string WriteFailure(const std::string& path, const std::string& why);

#endif
