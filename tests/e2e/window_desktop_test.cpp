// SPDX-License-Identifier: MIT
// The window on desktops of several sizes under a window manager: its whole
// frame on the screen at the start scale and when a scale too large is asked
// for; and the seamless pointer, driven by absolute moves, under the host's
// cursor after the strokes and the editor that move it; and the captured mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>

#include "e2e.h"
#include "graphics/line.h"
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

// Every pixel of `frame` (a screenshot the window saved) on `screen`, at the
// largest whole scale that fits the picture area `client`, centred in it.
testing::AssertionResult WholePictureShown(const Png& screen, const Png& frame, const Geometry& client) {
    if (!screen.ok) return testing::AssertionFailure() << "no screenshot: " << screen.error;
    if (!frame.IsFrame()) return testing::AssertionFailure() << "no frame saved: " << frame.error;
    const int scale = std::min(client.w / 320, client.h / 200);
    if (scale < 1) return testing::AssertionFailure() << "a client of " << client.w << " x " << client.h;
    const int left = client.x + (client.w - 320 * scale) / 2, top = client.y + (client.h - 200 * scale) / 2;
    if (left < 0 || top < 0 || left + 320 * scale > int(screen.width) || top + 200 * scale > int(screen.height)) {
        return testing::AssertionFailure()
               << "the picture at scale " << scale << " lies at " << left << ", " << top << ", partly off the screen";
    }
    int wrong = 0;
    std::string first;
    for (int fy = 0; fy < 200; ++fy) {
        for (int fx = 0; fx < 320; ++fx) {
            // Each frame pixel's block, at two opposite corners.
            const uint8_t* want = &frame.palette[frame.pixels[size_t(fy * 320 + fx)] * 3u];
            for (int corner : {0, scale - 1}) {
                const size_t at =
                    (size_t(top + fy * scale + corner) * screen.width + size_t(left + fx * scale + corner)) * 4;
                if (std::memcmp(&screen.pixels[at], want, 3) != 0 && wrong++ == 0) {
                    first = std::to_string(fx) + ", " + std::to_string(fy);
                }
            }
        }
    }
    if (wrong > 0) {
        return testing::AssertionFailure() << wrong << " samples of the picture at scale " << scale
                                           << " differ on screen, the first at frame pixel " << first;
    }
    return testing::AssertionSuccess() << "scale " << scale;
}

// The screens the window is tried on: wider than tall, nearly square, small.
struct Screen {
    int w, h;
};
const Screen Desktops[] = {{1600, 1000}, {1280, 1024}, {1024, 768}};

class WindowDesktop : public testing::Test {
protected:
    void SetUp() override { dir = TestFolder("desktop"); }
    // A screen's run starts in an empty folder: its F12 pictures are
    // numbered from 1 again.
    void EmptyFolder() {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(WindowDesktop, TheWholeFrameFitsTheScreenAtTheStartScaleAndWhenTooLargeAScaleIsAsked) {
    for (Screen screen : Desktops) {
        XDisplay x(screen.w, screen.h);
        ASSERT_TRUE(x.ok());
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
            // Both halves of the key through the server's own input: xdotool
            // sends each half to a window it names only while that window
            // has the focus, and otherwise as an event to it. The program
            // ends on the press, so the release would go to a window gone,
            // and Escape stay held on this server, repeating into the next.
            Act(x, "windowactivate --sync " + window, 0);
            Act(x, "key Escape", 0);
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

// The geometry of `window` once `ready` holds for it (waited for up to 10 s),
// or as it is then.
Geometry GeometryOnce(const XDisplay& x, const std::string& window, const std::function<bool(const Geometry&)>& ready) {
    Geometry g;
    for (int i = 0; i < 100; ++i) {
        g = GeometryOf(x, window);
        if (g.ok && ready(g)) break;
        Pause(100);
    }
    return g;
}

// F12 in the window, and the frame it saved once it is there.
Png SavedFrame(const XDisplay& x, const fs::path& dir, int& shots) {
    Act(x, "key F12", 100);
    char name[32];
    std::snprintf(name, sizeof name, "m13paint-%03d.png", ++shots);
    for (int i = 0; i < 100 && !fs::exists(dir / name); ++i) Pause(100);
    Pause(100);
    return ReadPng((dir / name).string());
}

// F12 until the frame saved is one `wanted` takes (up to ten times: a busy
// machine may not have drawn yet); the last one saved.
Png FrameOnceIs(const XDisplay& x, const fs::path& dir, int& shots, const std::function<bool(const Png&)>& wanted) {
    Png frame;
    for (int i = 0; i < 10; ++i) {
        frame = SavedFrame(x, dir, shots);
        if (frame.IsFrame() && wanted(frame)) break;
        Pause(300);
    }
    return frame;
}

// Whether the screen shows `frame` whole in `client`, looked at again for a
// while until it does (the window may not have painted yet).
testing::AssertionResult ShownOnce(const XDisplay& x, const fs::path& dir, const Png& frame, const Geometry& client) {
    testing::AssertionResult shown = testing::AssertionFailure();
    for (int i = 0; i < 15 && !shown; ++i) {
        if (i > 0) Pause(200);
        shown = WholePictureShown(x.ScreenShot((dir / "screen.png").string()), frame, client);
    }
    return shown;
}

// Leaving fullscreen, a window shrunk by hand below the picture, and
// Ctrl+Plus on a window larger than what fits with its frame: each ends
// with every frame pixel on screen at the largest whole scale that fits.
TEST_F(WindowDesktop, EveryChangeOfSizeEndsWithTheWholePictureAtTheLargestScaleThatFits) {
    for (Screen screen : Desktops) {
        SCOPED_TRACE(testing::Message() << screen.w << " x " << screen.h);
        XDisplay x(screen.w, screen.h);
        ASSERT_TRUE(x.ok());
        EmptyFolder();
        int shots = 0;
        Process app(M13_BINARY, InWindow(x, dir.string(), {"--no-record", "--fullscreen", "--clock", "12:00:00.00"}));
        std::string window = x.WindowOf(app.Pid());
        ASSERT_FALSE(window.empty()) << app.Err();
        Act(x, "windowactivate --sync " + window);
        auto shownWhole = [&](const char* what) {
            Geometry client = GeometryOf(x, window);
            Png frame = SavedFrame(x, dir, shots);
            EXPECT_TRUE(ShownOnce(x, dir, frame, client)) << what;
            return client;
        };
        GeometryOnce(x, window, [&](const Geometry& g) { return g.w == screen.w && g.h == screen.h; });
        shownWhole("fullscreen");

        Act(x, "key alt+Return");
        Geometry client = GeometryOnce(x, window, [&](const Geometry& g) { return g.w < screen.w && g.w % 320 == 0; });
        Geometry frame = GeometryOf(x, FrameOf(x, window));
        ASSERT_TRUE(client.ok && frame.ok);
        EXPECT_GE(frame.x, 0);
        EXPECT_GE(frame.y, 0);
        EXPECT_LE(frame.x + frame.w, screen.w);
        EXPECT_LE(frame.y + frame.h, screen.h);
        const int scale = client.w / 320;
        EXPECT_EQ(client.h, 200 * scale);
        EXPECT_TRUE(320 * (scale + 1) + frame.w - client.w > screen.w ||
                    200 * (scale + 1) + frame.h - client.h > screen.h)
            << "scale " << scale << " is not the largest that fits";
        shownWhole("left fullscreen");

        Act(x, "windowsize " + window + " 700 500");
        GeometryOnce(x, window, [](const Geometry& g) { return g.w == 700 && g.h == 500; });
        shownWhole("shrunk to 700 x 500");

        // As wide as the screen, nearly as tall: past what fits with the
        // frame on some desktops (1280 x 990 at scale 4 on 1280 x 1024).
        const int wide = std::min(screen.w / 320, screen.h / 200) * 320;
        Act(x, "windowsize " + window + " " + std::to_string(wide) + " " + std::to_string(screen.h - 34));
        client = GeometryOnce(x, window, [&](const Geometry& g) { return g.w == wide; });
        const int before = std::min(client.w / 320, client.h / 200);
        Act(x, "key ctrl+KP_Add", 600);
        client = shownWhole("after Ctrl+Plus");
        EXPECT_GE(std::min(client.w / 320, client.h / 200), before) << "Ctrl+Plus never makes the picture smaller";

        Act(x, "key Escape");
        EXPECT_EQ(app.Wait(10), 0) << app.Err();
    }
}

// A scale asked for whose picture fits the screen is kept, even where the
// frame's border would stick out; the whole picture is on screen.
TEST_F(WindowDesktop, AScaleAskedForWhosePictureFitsTheScreenIsKept) {
    for (Screen screen : Desktops) {
        SCOPED_TRACE(testing::Message() << screen.w << " x " << screen.h);
        XDisplay x(screen.w, screen.h);
        ASSERT_TRUE(x.ok());
        EmptyFolder();
        int shots = 0;
        const int scale = std::min(screen.w / 320, screen.h / 200);
        Process app(M13_BINARY, InWindow(x, dir.string(), {"--no-record", "--scale", std::to_string(scale)}));
        std::string window = x.WindowOf(app.Pid());
        ASSERT_FALSE(window.empty()) << app.Err();
        Act(x, "windowactivate --sync " + window);
        Geometry client = GeometryOnce(x, window, [&](const Geometry& g) { return g.w == 320 * scale; });
        EXPECT_EQ(client.w, 320 * scale);
        EXPECT_EQ(client.h, 200 * scale);
        Png frame = SavedFrame(x, dir, shots);
        EXPECT_TRUE(ShownOnce(x, dir, frame, client));
        Act(x, "key Escape");
        EXPECT_EQ(app.Wait(10), 0);
        EXPECT_EQ(app.Err(), "m13paint-001.png\n") << "no note: the scale was kept";
    }
}

// The arrow's tip at (x, y) of a screenshot: the outline down its left
// edge and the fill inside, in the default palette's darkest and brightest.
bool ArrowAt(const Picture& p, int x, int y) {
    auto at = [&](int dx, int dy) { return p[static_cast<size_t>((y + dy) * 320 + x + dx)]; };
    if (p.size() != 320 * 200 || x < 0 || y < 0 || x > 310 || y > 185) return false;
    uint8_t outline = at(0, 0), fill = at(1, 1);
    if (outline == fill) return false;
    for (int r = 0; r < 13; ++r) {
        if (at(0, r) != outline) return false;
    }
    return at(1, 2) == fill && at(2, 2) == fill && at(1, 9) == fill && at(8, 9) == fill && at(2, 1) == outline;
}

TEST_F(WindowDesktop, AbsoluteMovesMoveThePointerAndStrokesLeaveTheArrowUnderTheCursor) {
    XDisplay x(1024, 768);
    ASSERT_TRUE(x.ok());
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
    // The frame saved once the arrow is at frame pixel (fx, fy), or the last
    // one tried: a busy machine may not have drawn the move yet.
    auto withArrowAt = [&](int fx, int fy) {
        return FrameOnceIs(x, dir, shots, [&](const Png& frame) { return ArrowAt(frame.pixels, fx, fy); }).pixels;
    };
    auto drag = [&](int rows) {  // `rows` frame rows down (two host pixels each), in four moves
        Act(x, "mousedown 1", 200);
        for (int i = 0; i < 4; ++i) Act(x, "mousemove_relative -- 0 " + std::to_string(rows / 2), 60);
        Act(x, "mouseup 1", 400);
    };
    Act(x, "windowactivate --sync " + window, 200);
    Act(x, "key Return", 200);  // a plain background: only the arrow on it
    moveTo(100, 50);
    EXPECT_TRUE(ArrowAt(withArrowAt(100, 50), 100, 50)) << "the pointer follows absolute moves";
    moveTo(200, 120);
    EXPECT_TRUE(ArrowAt(withArrowAt(200, 120), 200, 120));

    // The disc tool puts its arrow back at the centre; the host puts it under the cursor.
    moveTo(60, 40);
    drag(10);  // 10 rows down: a disc of radius 10
    Picture p = withArrowAt(60, 50);
    EXPECT_TRUE(ArrowAt(p, 60, 50)) << "after the disc";
    EXPECT_FALSE(ArrowAt(p, 60, 40));

    // The editor sets its own row; afterwards the arrow is under the cursor.
    moveTo(250, 100);
    Act(x, "mousedown 3", 300);
    for (int i = 0; i < 3; ++i) Act(x, "mousemove_relative -- 0 10", 60);
    Act(x, "mouseup 3", 400);
    EXPECT_TRUE(ArrowAt(withArrowAt(250, 115), 250, 115)) << "after the editor";

    // Back one tool (twelve on, each banner closed by a click) to the circle tool.
    for (int i = 0; i < 12; ++i) {
        Act(x, "key space", 120);
        Act(x, "click 1", 120);
    }
    moveTo(160, 60);
    drag(8);
    EXPECT_TRUE(ArrowAt(withArrowAt(160, 68), 160, 68)) << "after the circle";

    // A banner closed by motion puts the arrow back where it was; it comes
    // under the cursor again.
    Act(x, "key space", 300);
    Act(x, "mousemove_relative -- 40 0", 600);
    EXPECT_TRUE(ArrowAt(withArrowAt(180, 68), 180, 68)) << "after a banner";

    Act(x, "key Escape", 200);
    EXPECT_EQ(app.Wait(10), 0) << app.Err();
}

// The line tool dragged from (40, 60) to (280, 140), by absolute moves (as a
// pen tablet, a remote desktop or a virtual machine's pointer sends them)
// and by relative ones: each draws the whole line, and leaves the desktop's
// cursor and the arrow where the stroke ended.
TEST_F(WindowDesktop, EveryKindOfMotionWithAButtonHeldDraws) {
    for (bool absolute : {true, false}) {
        SCOPED_TRACE(absolute ? "absolute moves" : "relative moves");
        XDisplay x(1024, 768);
        ASSERT_TRUE(x.ok());
        EmptyFolder();
        Process app(M13_BINARY, InWindow(x, dir.string(), {"--no-record", "--scale", "2", "--clock", "12:00:00.00"}));
        std::string window = x.WindowOf(app.Pid());
        ASSERT_FALSE(window.empty()) << app.Err();
        Pause(400);
        Geometry client = GeometryOf(x, window);
        ASSERT_TRUE(client.ok);
        int shots = 0;
        auto place = [&](int fx, int fy) {
            return std::to_string(client.x + 2 * fx + 1) + " " + std::to_string(client.y + 2 * fy + 1);
        };
        Act(x, "windowactivate --sync " + window, 200);
        for (int i = 0; i < ToolSteps(11, 9); ++i) {  // to the line tool, each banner closed by a click
            Act(x, "key space", 120);
            Act(x, "click 1", 120);
        }
        Act(x, "key Return", 200);  // a plain background
        Act(x, "mousemove " + place(40, 60), 300);
        Act(x, "mousedown 1", 200);
        for (int i = 1; i <= 8; ++i) {
            Act(x, absolute ? "mousemove " + place(40 + 30 * i, 60 + 10 * i) : "mousemove_relative -- 60 20", 60);
        }
        Act(x, "mouseup 1", 400);
        Png frame = FrameOnceIs(x, dir, shots, [](const Png& f) { return ArrowAt(f.pixels, 280, 140); });
        ASSERT_TRUE(frame.IsFrame());
        EXPECT_TRUE(ArrowAt(frame.pixels, 280, 140)) << "the arrow where the stroke ended";
        Picture line = BlankPicture();
        DrawWith(line, [] { DrawLine(40, 60, 280, 140, 1); });
        const uint8_t background = frame.pixels[0], color = frame.pixels[60 * 320 + 40];
        EXPECT_NE(color, background);
        int drawn = 0, missing = 0;
        for (int fy = 0; fy < 140; ++fy) {  // above the arrow
            for (int fx = 0; fx < 320; ++fx) {
                if (line[size_t(fy * 320 + fx)] != 0) {
                    ++(frame.pixels[size_t(fy * 320 + fx)] == color ? drawn : missing);
                }
            }
        }
        EXPECT_EQ(missing, 0) << drawn << " pixels of the line drawn";
        std::string where;
        x.Xdotool("getmouselocation --shell", &where);
        EXPECT_NE(where.find("X=" + std::to_string(client.x + 2 * 280 + 1) + "\n"), std::string::npos) << where;
        Act(x, "key Escape");
        EXPECT_EQ(app.Wait(10), 0) << app.Err();
    }
}

// The eraser's editor opened at row 190, near the screen's bottom edge:
// while the button is held the motion goes on past the edge, so both ends
// of its range are reached; on release the desktop's pointer is where the
// motion took it, within the screen, and the arrow follows it again.
TEST_F(WindowDesktop, TheEditorsWholeRangeIsReachedFromNearTheScreensEdge) {
    for (Screen screen : Desktops) {
        SCOPED_TRACE(testing::Message() << screen.w << " x " << screen.h);
        XDisplay x(screen.w, screen.h);
        ASSERT_TRUE(x.ok());
        EmptyFolder();
        int shots = 0;
        Process app(M13_BINARY, InWindow(x, dir.string(), {"--no-record"}));
        std::string window = x.WindowOf(app.Pid());
        ASSERT_FALSE(window.empty()) << app.Err();
        Act(x, "windowactivate --sync " + window);
        Geometry client = GeometryOnce(x, window, [](const Geometry& g) { return g.w % 320 == 0 && g.w >= 640; });
        const int scale = client.w / 320;
        auto at = [&](int fx, int fy) {
            return std::to_string(client.x + scale * fx + scale / 2) + " " +
                   std::to_string(client.y + scale * fy + scale / 2);
        };
        Act(x, "mousemove " + at(160, 100), 200);
        for (int i = 0; i < ToolSteps(11, 7); ++i) {  // to the eraser, each banner closed by a click
            Act(x, "key space", 120);
            Act(x, "click 1", 120);
        }
        Act(x, "mousemove " + at(160, 190), 300);
        Act(x, "mousedown 3", 400);
        // Down, in steps, twice as far as the screen has room for.
        for (int i = 0; i < 20; ++i) Act(x, "mousemove_relative -- 0 " + std::to_string(screen.h / 10), 40);
        const Picture largest = EditorFrame(7, 400, 150), smallest = EditorFrame(7, 1, 0);
        auto is = [](const Picture& picture) {
            return [&picture](const Png& frame) { return SamePixels(frame.pixels.data(), picture); };
        };
        Png bottom = FrameOnceIs(x, dir, shots, is(largest));
        ASSERT_TRUE(bottom.IsFrame());
        EXPECT_TRUE(SamePicture(bottom.pixels.data(), largest)) << "the largest value";
        for (int i = 0; i < 30; ++i) Act(x, "mousemove_relative -- 0 -" + std::to_string(screen.h / 10), 40);
        Png top = FrameOnceIs(x, dir, shots, is(smallest));
        ASSERT_TRUE(top.IsFrame());
        EXPECT_TRUE(SamePicture(top.pixels.data(), smallest)) << "the smallest value";
        Act(x, "mouseup 3", 300);
        std::string where;
        for (int i = 0; i < 50 && where.find("\nY=0\n") == std::string::npos; ++i) {
            Pause(100);
            x.Xdotool("getmouselocation --shell", &where);
        }
        EXPECT_NE(where.find("\nY=0\n"), std::string::npos) << "the pointer at the screen's top edge:\n" << where;
        // The seamless pointer again: the arrow under the cursor.
        Act(x, "mousemove " + at(100, 80), 300);
        Png after = FrameOnceIs(x, dir, shots, [](const Png& frame) { return ArrowAt(frame.pixels, 100, 80); });
        ASSERT_TRUE(after.IsFrame());
        EXPECT_TRUE(ArrowAt(after.pixels, 100, 80));
        Act(x, "key Escape");
        EXPECT_EQ(app.Wait(10), 0) << app.Err();
    }
}

TEST_F(WindowDesktop, WithMouseCaptureTheFirstClickCapturesAndDoesNotDraw) {
    XDisplay x(1024, 768);
    ASSERT_TRUE(x.ok());
    Process app(M13_BINARY,
                InWindow(x, dir.string(), {"--no-record", "--mouse-capture", "--scale", "2", "--record", "rec.m13s"}));
    std::string window = x.WindowOf(app.Pid());
    ASSERT_FALSE(window.empty()) << app.Err();
    Pause(400);
    auto title = [&] {  // what it says of the mouse, whatever else it says
        std::string name;
        x.Xdotool("getwindowname " + window, &name);
        name = name.substr(0, name.find('\n'));
        return name.substr(0, name.find(" - "));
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
