// SPDX-License-Identifier: MIT
// The desktop entry against the window it starts: a desktop ties a window to
// its entry by the window's class, so StartupWMClass must be that class.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "e2e.h"
#include "support/files.h"

namespace fs = std::filesystem;

TEST(DesktopEntry, ItsStartupWMClassIsTheWindowsClass) {
    std::ifstream entry(M13_DESKTOP_ENTRY);
    ASSERT_TRUE(entry) << M13_DESKTOP_ENTRY;
    std::string line, wmClass;
    while (std::getline(entry, line)) {
        if (line.rfind("StartupWMClass=", 0) == 0) wmClass = line.substr(15);
    }
    ASSERT_FALSE(wmClass.empty()) << "the desktop entry has no StartupWMClass";

    XDisplay x(1024, 768);
    ASSERT_TRUE(x.ok());
    fs::path dir = TestFolder("entry");
    Process app(M13_BINARY, InWindow(x, dir.string(), {"--no-record"}));
    std::string window = x.WindowOf(app.Pid());
    ASSERT_FALSE(window.empty()) << "no window";
    std::string out;
    ASSERT_TRUE(x.Run("xprop -id " + window + " WM_CLASS", &out));
    // WM_CLASS(STRING) = "instance", "class"
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("= \"([^\"]*)\", \"([^\"]*)\""))) << out;
    EXPECT_EQ(m[2].str(), wmClass) << out;
    // Sent to the focused window whole: with --window the release would go
    // to a window already gone, and Escape stay held on the server.
    Act(x, "windowactivate --sync " + window, 0);
    Act(x, "key Escape", 0);
    EXPECT_EQ(app.Wait(20), 0);
    fs::remove_all(dir);
}
