// Files that appear whole or not at all, in both ways of writing them: unnamed files,
// and hidden names as on a file system without them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "staged.h"

namespace fs = std::filesystem;

namespace {

// File names and contents ("<dir>" for a directory).
using Entries = std::map<std::string, std::string>;

class Staged : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        StagedFiles::UseHiddenNames(GetParam());
        dir = fs::temp_directory_path() / ("staged_test_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        StagedFiles::UseHiddenNames(false);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }

    // Creates name in files and writes text into it.
    void Write(StagedFiles& files, const std::string& name, const std::string& text)
    {
        std::string why;
        const int fd = files.Create(Path(name), &why);
        ASSERT_GE(fd, 0) << why;
        ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
    }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The directory's entries, hidden ones included, with their contents.
    Entries Listing() const
    {
        Entries entries;
        for (const auto& e : fs::directory_iterator(dir))
            entries[e.path().filename().string()] = e.is_directory() ? "<dir>" : Read(e.path());
        return entries;
    }
    fs::path dir;
};

TEST_P(Staged, NamesAppearAtCommitInPlaceOfTheOldFiles)
{
    std::ofstream(Path("b.png")) << "old";
    StagedFiles files;
    Write(files, "a.png", "new a");
    Write(files, "b.png", "new b");
    if (!GetParam()) {
        EXPECT_EQ(Listing(), (Entries{{"b.png", "old"}}));
    }
    EXPECT_EQ(Read(dir / "b.png"), "old");
    EXPECT_EQ(files.Commit(), "");
    EXPECT_EQ(Listing(), (Entries{{"a.png", "new a"}, {"b.png", "new b"}}));
}

TEST_P(Staged, WhatIsNotCommittedLeavesTheDirectoryAsItWas)
{
    std::ofstream(Path("b.png")) << "old";
    {
        StagedFiles files;
        Write(files, "a.png", "new a");
        Write(files, "b.png", "new b");
    }
    EXPECT_EQ(Listing(), (Entries{{"b.png", "old"}}));
}

TEST_P(Staged, ATargetThatCannotBeNamedNamesNoneOfTheSet)
{
    std::ofstream(Path("a.png")) << "old";
    StagedFiles files;
    Write(files, "a.png", "new a");
    Write(files, "b.png", "new b");
    Write(files, "c.png", "new c");
    fs::create_directory(dir / "b.png");  // in the way since Create
    const std::string why = files.Commit();
    EXPECT_NE(why.find("b.png: Is a directory"), std::string::npos) << why;
    EXPECT_EQ(Listing(), (Entries{{"a.png", "old"}, {"b.png", "<dir>"}}));
}

TEST_P(Staged, NewFilesTakeTheUsualModeLessTheUmask)
{
    const struct {
        mode_t umask, mode;
    } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        fs::remove(dir / "m.png");
        const mode_t old = umask(c.umask);
        StagedFiles files;
        Write(files, "m.png", "x");
        umask(old);
        ASSERT_EQ(files.Commit(), "");
        struct stat st;
        ASSERT_EQ(stat(Path("m.png").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
}

// A file replaced is as its owner left it: its mode kept (a private file stays private), a
// read-only one refused and left as it is, one of two names (a hard link) written in place so
// that both names see it, said.
TEST_P(Staged, AReplacedFileKeepsItsModeAReadOnlyOneIsLeftAndOneOfTwoNamesIsWrittenInPlace)
{
    const struct {
        const char* name;
        mode_t mode;
        bool linked;
        const char* refused;  // "" when it is written
        const char* after;    // the file's text after the commit
    } cases[] = {
        {"private", 0600, false, "", "new"},
        {"shared", 0664, false, "", "new"},
        {"read-only", 0444, false, "it is read-only (mode 0444), and is left as it is", "old"},
        {"linked", 0640, true, "", "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        std::ofstream(path) << "old";
        chmod(path.c_str(), c.mode);
        if (c.linked)
            fs::create_hard_link(path, Path(std::string(c.name) + ".other"));
        struct stat before;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        StagedFiles files;
        Write(files, c.name, "new");
        const std::string why = files.Commit();
        EXPECT_NE(why.find(c.refused), std::string::npos) << why;
        EXPECT_EQ(why.empty(), c.refused[0] == 0) << why;
        EXPECT_EQ(Read(path), c.after);
        struct stat after;
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        if (c.linked) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, written in place";
            EXPECT_EQ(Read(Path(std::string(c.name) + ".other")), "new") << "its other name sees it";
            ASSERT_EQ(files.Notes().size(), 1u);
            EXPECT_NE(files.Notes()[0].find("has 2 names (hard links): written in place"), std::string::npos);
        }
    }
}

TEST_P(Staged, CheckNamesWhatCannotTakeAFile)
{
    fs::create_directory(dir / "folder");
    fs::create_symlink("folder", dir / "link");
    const struct {
        const char* path;
        const char* why;  // "" for none
    } cases[] = {
        {"new.png", ""},
        {"folder/new.png", ""},
        {"folder", "folder: Is a directory"},
        {"link", "link: Is a directory"},
        {"missing/new.png", "missing/new.png: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string why = StagedFiles::Check(Path(c.path));
        if (*c.why == 0) {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
    EXPECT_EQ(Listing().size(), 2u);
}

// A child writes a set of files, one of them in place of an old one, and names them;
// the signal comes at a random moment from just before the naming to its end. What the
// directory holds after must be the directory as it was or the whole set, and never a
// file without its name. SIGKILL cannot be held back: inside the naming it may leave
// part of the set, and a file under a hidden name, but never loses the file it replaces.
TEST_P(Staged, AnInterruptionLeavesTheOldDirectoryOrTheWholeSet)
{
    const int kFiles = 200;
    std::mt19937 random(7);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        int whole = 0, none = 0;
        for (int run = 0; run < 12; run++) {
            SCOPED_TRACE("signal " + std::to_string(sig) + ", run " + std::to_string(run));
            fs::remove_all(dir);
            fs::create_directories(dir);
            std::ofstream(Path("f0.png")) << "old";
            int ready[2];
            ASSERT_EQ(pipe(ready), 0);
            const pid_t child = fork();
            if (child == 0) {
                if (!GetParam())  // hidden names come with the writer's own handler
                    signal(sig, SIG_DFL);
                StagedFiles files;
                for (int i = 0; i < kFiles; i++) {
                    char name[32];
                    snprintf(name, sizeof name, "f%d.png", i);
                    Write(files, name, "new");
                }
                (void)!write(ready[1], "r", 1);
                files.Commit();
                pause();  // the signal ends it, after the naming if it came during it
                _exit(0);
            }
            close(ready[1]);
            char byte;
            ASSERT_EQ(read(ready[0], &byte, 1), 1);
            close(ready[0]);
            usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
            kill(child, sig);
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status));

            const Entries after = Listing();
            int named = 0;
            for (const auto& [name, text] : after) {
                if (sig != SIGKILL) {  // nothing can remove hidden names then
                    EXPECT_NE(name[0], '.') << "a hidden file is left: " << name;
                }
                named += name[0] != '.' && text == "new";
            }
            if (sig != SIGKILL) {
                EXPECT_TRUE(named == 0 || named == kFiles) << named << " of " << kFiles << " named";
            }
            // The file it replaces is never lost before the set is whole: under its name, or
            // (SIGKILL) under a hidden one.
            bool oldKept = false;
            for (const auto& [name, text] : after)
                oldKept |= text == "old";
            EXPECT_TRUE(oldKept || named == kFiles) << "the old f0.png is gone with " << named << " named";
            whole += named == kFiles;
            none += named == 0;
        }
        printf("signal %d: %d of 12 runs left the whole set, %d the old directory\n", sig, whole, none);
    }
}

// A set whose 150th name cannot be taken (the file there is immutable) leaves every old
// file of the set as it was, and says which name could not be taken.
TEST_P(Staged, ANameThatCannotBeTakenHalfWayKeepsTheWholeOldSet)
{
    const int kFiles = 300;
    for (int i = 1; i <= kFiles; i++) {
        char name[32];
        snprintf(name, sizeof name, "s%04d.png", i);
        std::ofstream(Path(name)) << "old";
    }
    if (system(("chattr +i '" + Path("s0150.png") + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no immutable files here (it needs root and a file system that has them)";
    StagedFiles files;
    for (int i = 1; i <= kFiles; i++) {
        char name[32];
        snprintf(name, sizeof name, "s%04d.png", i);
        Write(files, name, "new");
    }
    const std::string why = files.Commit();
    (void)!system(("chattr -i '" + Path("s0150.png") + "'").c_str());
    EXPECT_EQ(why, "cannot write " + Path("s0150.png") + ": Operation not permitted");
    const Entries after = Listing();
    EXPECT_EQ(after.size(), (size_t)kFiles) << "no file added, none hidden left";
    for (const auto& [name, text] : after)
        EXPECT_EQ(text, "old") << name;
}

// A link planted in a shared sticky folder by another user is not followed: a write to it
// cannot reach the file it points to. Links of one's own, or of the folder's owner, are.
TEST_P(Staged, ALinkPlantedInASharedStickyFolderIsNotFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "it needs root, to plant a link owned by another user";
    fs::create_directories(dir / "shared");
    ASSERT_EQ(chmod((dir / "shared").c_str(), 01777), 0);
    std::ofstream(Path("victim")) << "precious";
    fs::create_symlink(Path("victim"), dir / "shared" / "planted.png");
    ASSERT_EQ(lchown((dir / "shared" / "planted.png").c_str(), 65534, 65534), 0);
    EXPECT_EQ(StagedFiles::Check(Path("shared/planted.png")),
              "cannot write " + Path("shared/planted.png") + ": Permission denied");
    StagedFiles files;
    std::string why;
    EXPECT_LT(files.Create(Path("shared/planted.png"), &why), 0);
    EXPECT_EQ(Read(dir / "victim"), "precious");

    fs::create_symlink(Path("mine.png"), dir / "shared" / "own.png");  // the follower's own link
    EXPECT_EQ(StagedFiles::Check(Path("shared/own.png")), "");
}

INSTANTIATE_TEST_SUITE_P(Files, Staged, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "HiddenNames" : "Unnamed"; });

}  // namespace
