// SPDX-License-Identifier: MIT
// The window on desktops of several sizes under a window manager: its whole
// frame on the screen at the start scale and when a scale too large is asked
// for; and the seamless pointer, driven by absolute moves, under the host's
// cursor after the strokes and the editor that move it; and the captured mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "e2e.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
    bool ok = false;
};

// xwininfo's absolute geometry of `window`.
Geometry GeometryOf(const XDisplay& x, const std::string& window) {
    std::string out;
    Geometry g;
    if (!x.Run("xwininfo -id " + window, &out)) return g;
    std::smatch m;
    auto field = [&](const char* name, int& value) {
        std::regex re(std::string(name) + ":\\s+(-?[0-9]+)");
        if (!std::regex_search(out, m, re)) return false;
        value = std::stoi(m[1]);
        return true;
    };
    g.ok = field("Absolute upper-left X", g.x) && field("Absolute upper-left Y", g.y) && field("Width", g.w) &&
           field("Height", g.h);
    return g;
}

// The window manager's frame around `window`: its ancestor just below the root.
std::string FrameOf(const XDisplay& x, std::string window) {
    for (int depth = 0; depth < 8; ++depth) {
        std::string out;
        if (!x.Run("xwininfo -tree -id " + window, &out)) return "";
        std::smatch m;
        if (!std::regex_search(out, m, std::regex("Parent window id: (0x[0-9a-f]+)( \\(the root window\\))?")))
            return "";
        if (m[2].matched) return window;
        window = m[1];
    }
    return "";
}

class WindowDesktop : public testing::Test {
protected:
    void SetUp() override { dir = TestFolder("desktop"); }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(WindowDesktop, TheWholeFrameFitsTheScreenAtTheStartScaleAndWhenTooLargeAScaleIsAsked) {
    struct Screen {
        int w, h;
    };
    for (Screen screen : {Screen{1600, 1000}, Screen{1280, 1024}, Screen{1024, 768}}) {
        XDisplay x(screen.w, screen.h);
        if (x.Display().empty()) GTEST_SKIP() << "no Xvfb to run a window on";
        int startScale = 0;
        for (bool large : {false, true}) {
            SCOPED_TRACE(testing::Message() << screen.w << " x " << screen.h << (large ? " --scale 16" : ""));
            std::vector<std::string> args{"--no-record"};
            if (large) args.insert(args.end(), {"--scale", "16"});
            Process app(M13_BINARY, InWindow(x, dir.string(), args));
            std::string window = x.WindowOf(app.Pid());
            ASSERT_FALSE(window.empty()) << app.Err();
            Pause(400);
            Geometry client = GeometryOf(x, window);
            Geometry frame = GeometryOf(x, FrameOf(x, window));
            ASSERT_TRUE(client.ok && frame.ok);
            EXPECT_GE(frame.x, 0);
            EXPECT_GE(frame.y, 0);
            EXPECT_LE(frame.x + frame.w, screen.w);
            EXPECT_LE(frame.y + frame.h, screen.h);
            // A whole scale, and the largest: one more would not fit with the frame.
            int scale = client.w / 320;
            EXPECT_EQ(client.w, 320 * scale);
            EXPECT_EQ(client.h, 200 * scale);
            int decorW = frame.w - client.w, decorH = frame.h - client.h;
            EXPECT_TRUE(320 * (scale + 1) + decorW > screen.w || 200 * (scale + 1) + decorH > screen.h) << scale;
            x.Xdotool("key --window " + window + " Escape");
            EXPECT_EQ(app.Wait(10), 0);
            std::string err = app.Err();
            if (large) {
                EXPECT_EQ(scale, startScale);
                EXPECT_EQ(err, "m13paint: scale 16 does not fit this screen; the window opens at scale " +
                                   std::to_string(scale) + "\n");
            } else {
                startScale = scale;
                EXPECT_EQ(err, "");
            }
        }
    }
}

// The arrow's tip at (x, y) of a screenshot: the outline down its left
// edge and the fill inside, in the default palette's darkest and brightest.
bool ArrowAt(const Picture& p, int x, int y) {
    auto at = [&](int dx, int dy) { return p[static_cast<size_t>((y + dy) * 320 + x + dx)]; };
    if (x < 0 || y < 0 || x > 310 || y > 185) return false;
    uint8_t outline = at(0, 0), fill = at(1, 1);
    if (outline == fill) return false;
    for (int r = 0; r < 13; ++r) {
        if (at(0, r) != outline) return false;
    }
    return at(1, 2) == fill && at(2, 2) == fill && at(1, 9) == fill && at(8, 9) == fill && at(2, 1) == outline;
}

TEST_F(WindowDesktop, AbsoluteMovesMoveThePointerAndStrokesLeaveTheArrowUnderTheCursor) {
    XDisplay x(1024, 768);
    if (x.Display().empty()) GTEST_SKIP() << "no Xvfb to run a window on";
    Process app(M13_BINARY, InWindow(x, dir.string(), {"--no-record", "--scale", "2", "--clock", "12:00:00.00"}));
    std::string window = x.WindowOf(app.Pid());
    ASSERT_FALSE(window.empty()) << app.Err();
    Pause(400);
    Geometry client = GeometryOf(x, window);
    ASSERT_TRUE(client.ok);
    int shots = 0;
    // The cursor on frame pixel (fx, fy), by an absolute move.
    auto moveTo = [&](int fx, int fy) {
        Act(x, "mousemove " + std::to_string(client.x + 2 * fx + 1) + " " + std::to_string(client.y + 2 * fy + 1), 200);
    };
    auto shot = [&] {
        Act(x, "key F12", 300);
        char name[32];
        std::snprintf(name, sizeof name, "m13paint-%03d.png", ++shots);
        return ReadFrame((dir / name).string());
    };
    auto drag = [&](int rows) {  // `rows` frame rows down (two host pixels each), in four moves
        Act(x, "mousedown 1", 200);
        for (int i = 0; i < 4; ++i) Act(x, "mousemove_relative -- 0 " + std::to_string(rows / 2), 60);
        Act(x, "mouseup 1", 400);
    };
    Act(x, "windowactivate --sync " + window, 200);
    Act(x, "key Return", 200);  // a plain background: only the arrow on it
    moveTo(100, 50);
    Picture p = shot();
    EXPECT_TRUE(ArrowAt(p, 100, 50)) << "the pointer follows absolute moves";
    moveTo(200, 120);
    EXPECT_TRUE(ArrowAt(shot(), 200, 120));

    // The disc tool puts its arrow back at the centre; the host puts it under the cursor.
    moveTo(60, 40);
    drag(10);  // 10 rows down: a disc of radius 10
    p = shot();
    EXPECT_TRUE(ArrowAt(p, 60, 50)) << "after the disc";
    EXPECT_FALSE(ArrowAt(p, 60, 40));

    // The editor sets its own row; afterwards the arrow is under the cursor.
    moveTo(250, 100);
    Act(x, "mousedown 3", 300);
    for (int i = 0; i < 3; ++i) Act(x, "mousemove_relative -- 0 10", 60);
    Act(x, "mouseup 3", 400);
    EXPECT_TRUE(ArrowAt(shot(), 250, 115)) << "after the editor";

    // Back one tool (twelve on, each banner closed by a click) to the circle tool.
    for (int i = 0; i < 12; ++i) {
        Act(x, "key space", 120);
        Act(x, "click 1", 120);
    }
    moveTo(160, 60);
    drag(8);
    p = shot();
    EXPECT_TRUE(ArrowAt(p, 160, 68)) << "after the circle";

    // A banner closed by motion puts the arrow back where it was; it comes
    // under the cursor again.
    Act(x, "key space", 300);
    Act(x, "mousemove_relative -- 40 0", 600);
    EXPECT_TRUE(ArrowAt(shot(), 180, 68)) << "after a banner";

    Act(x, "key Escape", 200);
    EXPECT_EQ(app.Wait(10), 0) << app.Err();
}

TEST_F(WindowDesktop, WithMouseCaptureTheFirstClickCapturesAndDoesNotDraw) {
    XDisplay x(1024, 768);
    if (x.Display().empty()) GTEST_SKIP() << "no Xvfb to run a window on";
    Process app(M13_BINARY,
                InWindow(x, dir.string(), {"--no-record", "--mouse-capture", "--scale", "2", "--record", "rec.m13s"}));
    std::string window = x.WindowOf(app.Pid());
    ASSERT_FALSE(window.empty()) << app.Err();
    Pause(400);
    auto title = [&] {
        std::string name;
        x.Xdotool("getwindowname " + window, &name);
        return name.substr(0, name.find('\n'));
    };
    Act(x, "windowactivate --sync " + window);
    EXPECT_EQ(title(), "m13paint (click to capture the mouse)");
    Act(x, "click 1");
    EXPECT_EQ(title(), "m13paint (Ctrl+Alt releases the mouse)");
    Act(x, "key F12");
    Act(x, "click 1");  // this one draws
    Act(x, "key ctrl+alt");
    EXPECT_EQ(title(), "m13paint (click to capture the mouse)");
    Act(x, "key Escape");
    ASSERT_EQ(app.Wait(10), 0) << app.Err();
    std::string recording = ReadFile(dir / "rec.m13s");
    size_t first = recording.find("\npress left\n");
    ASSERT_NE(first, std::string::npos) << recording;
    EXPECT_EQ(recording.find("\npress left\n", first + 1), std::string::npos) << "one press only:\n" << recording;
    Png before = ReadPng((dir / "m13paint-001.png").string());
    ASSERT_TRUE(before.IsFrame());
    EXPECT_TRUE(SamePicture(before.pixels.data(), StartFrame())) << "the capturing click drew nothing";
}

}  // namespace
