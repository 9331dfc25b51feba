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
// part of the set, and the file being replaced at that instant gone.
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
                if (!(GetParam() && sig == SIGKILL)) {  // nothing can remove hidden names then
                    EXPECT_NE(name[0], '.') << "a hidden file is left: " << name;
                }
                named += name[0] != '.' && text == "new";
            }
            if (sig != SIGKILL) {
                EXPECT_EQ(after.count("f0.png"), 1u) << "the file it replaces";
                EXPECT_TRUE(named == 0 || named == kFiles) << named << " of " << kFiles << " named";
            }
            whole += named == kFiles;
            none += named == 0;
        }
        printf("signal %d: %d of 12 runs left the whole set, %d the old directory\n", sig, whole, none);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Staged, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "HiddenNames" : "Unnamed"; });

}  // namespace
