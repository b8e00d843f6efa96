// The desktop player's folders: where its pictures and states go, from the environment, the
// desktop's user-dirs.dirs file and the home folder.
#include "host/files/folders.h"
#include "tests/support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One text of a user-dirs file and the folder it must yield; an empty folder means the text gives
// no usable entry.
struct UserDirCase {
    const char *text;
    const char *folder;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UserDirCase; failures then show the text itself.
void PrintTo(const UserDirCase &c, std::ostream *out) {
    *out << "'" << c.text << "'";
}

class UserDirs : public ::testing::TestWithParam<UserDirCase> {};

TEST_P(UserDirs, AreReadAsTheDesktopWritesThem) {
    EXPECT_EQ(host::userDirFrom(GetParam().text, "XDG_PICTURES_DIR", "/home/ana"),
              GetParam().folder);
}

// A later entry beats an earlier one, a trailing slash is dropped, and spaces around the key and a
// carriage return are tolerated. The home folder itself, a relative path, an unquoted value, a
// longer key and a commented line all yield the empty string.
INSTANTIATE_TEST_SUITE_P(
    Lines, UserDirs,
    ::testing::Values(
        UserDirCase{"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                    "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
                    "/home/ana/Bilder"},
        UserDirCase{"XDG_PICTURES_DIR=\"/data/Fotos/\"", "/data/Fotos"},
        UserDirCase{"  XDG_PICTURES_DIR = \"$HOME/Images\"  \r\n", "/home/ana/Images"},
        UserDirCase{"XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", "/home/ana/b"},
        UserDirCase{"XDG_PICTURES_DIR=\"$HOME/\"\n", ""},
        UserDirCase{"XDG_PICTURES_DIR=\"$HOME\"\n", ""},
        UserDirCase{"XDG_PICTURES_DIR=\"Bilder\"\n", ""},
        UserDirCase{"XDG_PICTURES_DIRS=\"$HOME/Bilder\"\n", ""},
        UserDirCase{"# XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", ""},
        UserDirCase{"XDG_PICTURES_DIR=$HOME/Bilder\n", ""}, UserDirCase{"", ""}),
    test::namedBy<UserDirCase>([](const UserDirCase &c) { return c.folder; }));

// The environment first, then the desktop's file, then the home folder's own name.
class Folders : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = test::freshFolder("folders");
        for (const char *name : {"HOME", "XDG_PICTURES_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char *value = std::getenv(name);
            saved.emplace_back(name, value == nullptr ? std::string() : value, value != nullptr);
            unsetenv(name);
        }
        setenv("HOME", dir.c_str(), 1);
    }
    void TearDown() override {
        for (const auto &[name, value, set] : saved) {
            if (set) {
                setenv(name.c_str(), value.c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    std::string pictures() {
        std::string folder;
        std::string error;
        EXPECT_TRUE(host::userFolder("XDG_PICTURES_DIR", "Pictures", folder, error)) << error;
        return folder;
    }
    std::string dir;
    std::vector<std::tuple<std::string, std::string, bool>> saved;
};

// Each step adds a source that outranks those before it and leaves them in place, so the order of
// the steps is what proves the precedence.
TEST_F(Folders, ThePicturesFolderComesFromTheEnvironmentThenTheDesktopThenHome) {
    EXPECT_EQ(pictures(), dir + "/Pictures/bubblefish");
    fs::create_directories(dir + "/.config");
    // The unnamed stream closes at the end of the statement, so the text is on disk before
    // pictures() looks for it.
    std::ofstream(dir + "/.config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(pictures(), dir + "/Bilder/bubblefish");
    fs::create_directories(dir + "/elsewhere");
    std::ofstream(dir + "/elsewhere/user-dirs.dirs") << "XDG_PICTURES_DIR=\"/srv/pics\"\n";
    // Both user-dirs files now exist, and the one under XDG_CONFIG_HOME must win over the one in
    // .config.
    setenv("XDG_CONFIG_HOME", (dir + "/elsewhere").c_str(), 1);
    EXPECT_EQ(pictures(), "/srv/pics/bubblefish");
    setenv("XDG_PICTURES_DIR", "/media/shots", 1);
    EXPECT_EQ(pictures(), "/media/shots/bubblefish");
}

// The data folder that the player's states and the board's database share: the environment's,
// else the home's, and with no HOME the home the passwd file gives (as for the pictures).
TEST_F(Folders, TheDataFolderComesFromTheEnvironmentThenHomeThenThePasswdFile) {
    std::string folder;
    std::string error;
    ASSERT_TRUE(host::dataFolder(folder, error)) << error;
    EXPECT_EQ(folder, dir + "/.local/share/bubblefish");
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    ASSERT_TRUE(host::dataFolder(folder, error)) << error;
    EXPECT_EQ(folder, dir + "/data/bubblefish");
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    const passwd *entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(host::dataFolder(folder, error)) << error;
    EXPECT_EQ(folder, std::string(entry->pw_dir) + "/.local/share/bubblefish");
}

// Folders made for the user alone are the user's alone, each one made on the way; a part of the
// way that is a file is refused by name.
TEST_F(Folders, FoldersAreMadeOnTheWayWithTheirMode) {
    std::string error;
    const std::string deep = dir + "/made/for/the/board";
    ASSERT_TRUE(host::makeFolders(deep, error, 0700)) << error;
    for (const std::string &folder : {dir + "/made", deep}) {
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    std::ofstream(dir + "/afile") << "x";
    EXPECT_FALSE(host::makeFolders(dir + "/afile/below", error));
    EXPECT_NE(error.find("afile' is not a folder"), std::string::npos) << error;
}

} // namespace
