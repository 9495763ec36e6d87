// SPDX-License-Identifier: MIT
// What the window says to a person and where it puts what they save: the
// desktop's pictures folder, named once in the title; French words for a
// French desktop.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

// Runs the real program under the X session and checks its words as a user meets them: the window
// title after each save, standard error after it quits, and the printed list of sessions. Each
// test prepares the environment first, since the program gets it at launch, then waits for the
// window, activates it and sends keys. Titles are checked while the program runs; files and
// closing messages are checked once Escape has ended it with status 0.
class WindowWords : public InWindowTest {};

TEST_F(WindowWords, PicturesGoToTheDesktopsPicturesFolderNamedOnceInTheTitle) {
    const fs::path home = dir / "home";
    fs::create_directories(home / ".config");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program starts. The pictures line reaches disk as "$HOME/My \"Pictures\"", which must be
    // read back as My "Pictures", with $HOME expanded and the backslashes gone.
    std::ofstream(home / ".config/user-dirs.dirs") << "# written by the desktop\n"
                                                      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                      "XDG_PICTURES_DIR=\"$HOME/My \\\"Pictures\\\"\"\n";
    // Only dir is made canonical, because canonical fails on a path that does not exist and the
    // program has yet to create this folder.
    const fs::path folder = fs::canonical(dir) / "home/My \"Pictures\"/m13paint";
    // Not InWindow's run: no --save-dir, and the desktop's folder read from
    // its user-dirs file.
    RunOptions how{.args = {"--scale", "2", "--no-record"}, .dir = dir.string(), .alarmSeconds = 300};
    how.env = x.WindowEnv((dir / "data").string());
    // An inherited XDG_CONFIG_HOME would take precedence over the .config under this HOME.
    how.env.insert(how.env.end(), {"HOME=" + fs::canonical(home).string(), "-XDG_PICTURES_DIR", "-XDG_CONFIG_HOME"});
    Process app(M13_BINARY, how);
    const std::string window = x.WindowOf(app.Pid());
    ASSERT_FALSE(window.empty()) << app.Err();
    Act(x, "windowactivate --sync " + window);
    Act(x, "key F12");
    const std::string first = "m13paint - m13paint-001.png saved in " + folder.string();
    EXPECT_EQ(TitleOnceIs(x, window, first), first);
    Act(x, "key F12");
    // The second title leaves the folder out, as the first has already named it.
    EXPECT_EQ(TitleOnceIs(x, window, "m13paint - m13paint-002.png saved"), "m13paint - m13paint-002.png saved");
    Act(x, "key ctrl+F12");
    Act(x, "key ctrl+F12");
    // Two presses make one GIF, and its number starts at 001 although two PNGs exist.
    EXPECT_EQ(TitleOnceIs(x, window, "m13paint - m13paint-001.gif saved"), "m13paint - m13paint-001.gif saved");
    Act(x, "key Escape");
    ASSERT_EQ(app.Wait(10), 0) << app.Err();

    for (const char* name : {"m13paint-001.png", "m13paint-002.png", "m13paint-001.gif"}) {
        EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
        EXPECT_NE(app.Err().find((folder / name).string() + "\n"), std::string::npos) << app.Err();
    }
    struct stat made {};
    ASSERT_EQ(stat(folder.c_str(), &made), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(made.st_mode & 0777, 0755u);
    EXPECT_FALSE(fs::exists(dir / "m13paint-001.png")) << "nothing in the working folder";
}

TEST_F(WindowWords, AFrenchDesktopGetsTheTitleTheEscapeLineAndTheSessionsListInFrench) {
    RunOptions how = InWindow(x, dir.string(), {"--scale", "2"});
    // LC_ALL and LC_MESSAGES both outrank LANG, so either one left set could hide the French
    // setting.
    how.env.insert(how.env.end(), {"-LC_ALL", "-LC_MESSAGES", "LANG=fr_FR.UTF-8"});
    Process app(M13_BINARY, how);
    const std::string window = x.WindowOf(app.Pid());
    ASSERT_FALSE(window.empty()) << app.Err();
    Pause(500);
    Act(x, "windowactivate --sync " + window);
    DrawADisc(x);  // a drawing worth keeping
    Act(x, "key F12");
    const std::string saved = "m13paint - m13paint-001.png enregistré dans " + fs::canonical(dir).string();
    EXPECT_EQ(TitleOnceIs(x, window, saved), saved);
    Act(x, "key Escape");
    ASSERT_EQ(app.Wait(10), 0) << app.Err();
    const fs::path kept = KeptSession(dir);
    ASSERT_FALSE(kept.empty());
    EXPECT_NE(app.Err().find("m13paint: votre dessin est gardé dans " + kept.string() +
                             " ; m13paint --continue le reprend\n"),
              std::string::npos)
        << app.Err();

    // The copy keeps the French environment and the same data folder; only the arguments change.
    RunOptions list = how;
    list.args = {"--sessions"};
    const ProcessResult sessions = RunProcess(M13_BINARY, list, 30);
    EXPECT_EQ(sessions.status, 0) << sessions.err;
    // Only the heading and column titles are compared, not the session rows below them.
    EXPECT_TRUE(sessions.out.starts_with("Gardées dans " + (dir / "data/m13paint/sessions").string() +
                                         ", la plus récente d'abord (m13paint --continue N en reprend une) :\n"
                                         "   N  début                  dessin   ouverte   traits     taille\n"))
        << sessions.out;
}

}  // namespace
