// SPDX-License-Identifier: MIT
// Where the window's pictures go: the desktop's pictures folder as its
// environment and user-dirs file name it, made when the first one is saved.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "frontends/dump.h"
#include "frontends/pictures_folder.h"
#include "platform/machine.h"
#include "support/files.h"

namespace {

// Checks how the pictures folder is chosen and made, from the text of a user-dirs file up to
// pictures saved on disk. The parser is first given text and a home directly, with no environment
// involved. The whole lookup then runs against scratch directories, with a guard object swapping
// the process's environment for each case and restoring it afterwards. Last, saving two pictures
// into a folder that does not exist yet shows the directories, their modes and the file numbering.
// Environment and umask belong to the whole process, so each test must put back what it changes.
TEST(PicturesFolder, ReadFromTheUserDirsFileAsTheDesktopWritesIt) {
    struct Case {
        const char* text;
        const char* folder;
    };
    // The last usable line wins, and an unusable one does not erase an earlier one: "/one" then
    // "/two" gives "/two", but "/one" then the relative "Pictures" stays "/one".
    const Case cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/ann/Pictures"},
        {"# comment\n  XDG_PICTURES_DIR=\"$HOME/Bilder\"", "/home/ann/Bilder"},
        {"XDG_PICTURES_DIR=\"/srv/pics\"\n", "/srv/pics"},
        {"XDG_PICTURES_DIR=\"$HOME/a \\\"b\\\" \\\\c\"\n", "/home/ann/a \"b\" \\c"},
        {"XDG_PICTURES_DIR=\"$HOME\"\n", "/home/ann"},
        {"XDG_PICTURES_DIR=\"/one\"\nXDG_PICTURES_DIR=\"/two\"\n", "/two"},
        {"XDG_PICTURES_DIR=\"/one\"\nXDG_PICTURES_DIR=\"Pictures\"\n", "/one"},
        // None the desktop could mean: relative, unclosed, $HOME run on, commented.
        {"XDG_PICTURES_DIR=\"Pictures\"\n", ""},
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\n", ""},
        {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", ""},
        {"#XDG_PICTURES_DIR=\"/srv/pics\"\n", ""},
        {"XDG_PICTURES_DIR=/srv/pics\n", ""},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PicturesFolderIn(c.text, "/home/ann"), c.folder) << c.text;
    }
    EXPECT_EQ(PicturesFolderIn("XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", ""), "") << "no home to put it in";
}

// The environment of a case, set for its length and put back after.
class Environment {
public:
    // Names are kept as pointers, so they must outlive the object, as literals do. List each name
    // once: restoring runs in the order saved, so a repeated name would end on its first temporary
    // value.
    Environment(std::vector<std::pair<const char*, std::optional<std::string>>> values) {
        for (auto& [name, value] : values) {
            const char* old = std::getenv(name);
            // Copied into a string before setenv, which may invalidate what getenv returned. An
            // unset variable is kept as nullopt, distinct from an empty one.
            saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
            value ? setenv(name, value->c_str(), 1) : unsetenv(name);
        }
    }
    ~Environment() {
        for (auto& [name, value] : saved_) {
            value ? setenv(name, value->c_str(), 1) : unsetenv(name);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(PicturesFolder, TheEnvironmentFirstThenTheUserDirsFileThenPicturesAtHome) {
    ScratchDir home;
    const std::string config = home.path() + "/.config";
    ASSERT_EQ(mkdir(config.c_str(), 0755), 0);
    // "Bilder" rather than "Pictures", so that a result read from this file can't be mistaken for
    // the fallback.
    home.Write(".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    ScratchDir other;
    other.Write("user-dirs.dirs", "XDG_PICTURES_DIR=\"/srv/pics\"\n");
    const std::string h = home.path();
    struct Case {
        std::optional<std::string> pictures, configHome, homeValue;
        std::string folder;
    };
    // An absolute XDG_CONFIG_HOME replaces .config altogether: "/nowhere" has no file to read, so
    // the answer is Pictures at home, not Bilder.
    const Case cases[] = {
        {"/data/pics", std::nullopt, h, "/data/pics/m13paint"},
        {"/data/pics//", std::nullopt, h, "/data/pics/m13paint"},
        {"/", std::nullopt, h, "/m13paint"},
        {"pics", std::nullopt, h, h + "/Bilder/m13paint"},  // a relative one counts for nothing
        {std::nullopt, std::nullopt, h, h + "/Bilder/m13paint"},
        {std::nullopt, other.path(), h, "/srv/pics/m13paint"},
        {std::nullopt, "relative", h, h + "/Bilder/m13paint"},
        {std::nullopt, "/nowhere", h, h + "/Pictures/m13paint"},
        {std::nullopt, std::nullopt, std::nullopt, "."},
    };
    for (const Case& c : cases) {
        // All three variables are set or unset in every case, so nothing from the caller's
        // environment leaks in.
        Environment env({{"XDG_PICTURES_DIR", c.pictures}, {"XDG_CONFIG_HOME", c.configHome}, {"HOME", c.homeValue}});
        EXPECT_EQ(PicturesFolder(), c.folder) << c.pictures.value_or("-") << " " << c.configHome.value_or("-");
    }
}

TEST(PicturesFolder, MadeWhenTheFirstPictureIsSavedOpenToOthersWhateverTheUmask) {
    ScratchDir dir;
    const std::string folder = dir.path() + "/Pictures/m13paint";
    const std::vector<uint8_t> frame(320 * 200, 4);
    // Under this mask a plain mkdir with 0755 would leave 0700.
    const mode_t old = umask(077);
    std::string first, second, error;
    const bool saved = WriteNumberedScreenshot(folder, frame.data(), DefaultVgaPalette, first, error) &&
                       WriteNumberedScreenshot(folder, frame.data(), DefaultVgaPalette, second, error);
    // Restored before the assertion, which would leave the test early on failure.
    umask(old);
    ASSERT_TRUE(saved) << error;
    EXPECT_EQ(first, folder + "/m13paint-001.png");
    EXPECT_EQ(second, folder + "/m13paint-002.png");
    EXPECT_EQ(NamesIn(folder), (std::set<std::string>{"m13paint-001.png", "m13paint-002.png"}));
    for (const std::string& made : {dir.path() + "/Pictures", folder}) {
        struct stat st {};
        ASSERT_EQ(stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u) << made;
    }

    // A folder that cannot be made: no picture, and a reason.
    dir.Write("file", "");
    // A regular file stands where a directory is needed, so this fails even for root.
    EXPECT_FALSE(WriteNumberedScreenshot(dir.path() + "/file/m13paint", frame.data(), DefaultVgaPalette, first, error));
    EXPECT_NE(error, "");
}

}  // namespace
