// SPDX-License-Identifier: MIT
// --gif on the real program, headless: the GIF that a viewer shows against
// the screenshots of the same run, retrace by retrace; the paths refused at
// start; and a GIF that stops fitting on the disk halfway through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gif_viewer.h"
#include "platform/machine.h"
#include "support/files.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

class GifRun : public testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(M13_BINARY)) {
            GTEST_SKIP() << "m13paint is not built";
        }
        dir = TestFolder("gifrun");
    }
    void TearDown() override {
        if (!dir.empty()) {
            fs::remove_all(dir);
        }
    }

    // m13paint `args` in `dir`, standard error kept aside; with `fileLimit`,
    // no file it writes may grow past that many bytes (as on a full disk:
    // the write fails, the process goes on).
    ProcessResult Start(const std::vector<std::string>& args, long fileLimit = -1) {
        RunOptions how;
        how.args = args;
        how.dir = dir.string();
        how.output = "/dev/null";
        how.fileSizeLimit = fileLimit;
        how.ignoreFileSizeSignal = true;
        how.alarmSeconds = 300;  // hundreds of screenshots, slower under the sanitizer
        return RunProcess(M13_BINARY, how, 300);
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

uint64_t Centis(uint64_t retraces, int speed) { return (retraces * 200 + 70 * speed) / (140 * speed); }

// A session that changes the picture in every way a person does: the
// pointer moving, a disc dragged, a tool's banner, a clear to a random
// colour, and stills; with a screenshot at every retrace from the first.
std::string Session(int retraces, bool escapeAtEnd) {
    std::string s = "clock 10:00:00.00\n";
    char line[64];
    for (int r = 1; r <= retraces; ++r) {
        s += "wait 1\n";
        std::snprintf(line, sizeof line, "screenshot shot-%04d.png\n", r);
        s += line;
        int phase = r % 140;
        if (phase < 30 && r % 3 == 0) {
            s += "move 3 -2\n";
        } else if (phase == 40) {
            s += "press left\n";
        } else if (phase > 40 && phase < 70) {
            s += "move 0 1\n";
        } else if (phase == 70) {
            s += "release left\n";
        } else if (phase == 90 || phase == 95) {
            s += "key space\n";
        } else if (phase == 120 && r > 140) {
            s += "key enter\n";
        }
    }
    if (escapeAtEnd) {
        s += "key esc\n";
        for (int r = retraces + 1; r <= retraces + 3; ++r) {
            std::snprintf(line, sizeof line, "wait 1\nscreenshot shot-%04d.png\n", r);
            s += line;
        }
    }
    return s;
}

struct Case {
    const char* name;
    int speed, scale, retraces;
    bool escape;  // ends with Escape (status 0) rather than running out (3)
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class GifAgainstScreenshots : public GifRun, public testing::WithParamInterface<Case> {};

TEST_P(GifAgainstScreenshots, EachFrameIsTheScreenshotOfItsRetrace) {
    const Case& c = GetParam();
    std::ofstream(dir / "s.m13s") << Session(c.retraces, c.escape);
    ProcessResult run = Start({"--headless", "--script", "s.m13s", "--gif", "s.gif", "--speed", std::to_string(c.speed),
                               "--gif-scale", std::to_string(c.scale)});
    ASSERT_EQ(run.status, c.escape ? 0 : 3) << run.err;

    // The screenshots, scaled as the GIF is: shots[i] is retrace i + 1.
    // Indices tell a change that colours cannot (index 16 is black too).
    std::vector<Rgb> shots;
    std::vector<std::vector<uint8_t>> indices;
    for (int r = 1;; ++r) {
        char name[32];
        std::snprintf(name, sizeof name, "shot-%04d.png", r);
        if (!fs::exists(dir / name)) {
            break;
        }
        shots.emplace_back();
        indices.emplace_back();
        ASSERT_TRUE(ReadScreenshot((dir / name).string(), indices.back(), shots.back(), c.scale)) << name;
    }
    ASSERT_GE(shots.size(), size_t(c.retraces));

    ViewedGif gif = ViewGif((dir / "s.gif").string());
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(gif.width, 320 * c.scale);
    EXPECT_EQ(gif.height, 200 * c.scale);
    EXPECT_FALSE(gif.loops);  // a timelapse ends on the finished picture
    ASSERT_GE(gif.frames.size(), 4u);

    // The run ended within the retrace after the last screenshot: the
    // animation lasts that long, to the hundredth.
    const uint64_t last = shots.size();  // the last retrace begun, from 1
    uint64_t total = static_cast<uint64_t>(gif.TotalDelay());
    EXPECT_GE(total, Centis(last - 1, c.speed));
    EXPECT_LE(total, Centis(last, c.speed));

    // Frame by frame: a screenshot of the run, never one the screen had
    // already replaced, none kept for a frame's time left out; the last
    // frame, the last screenshot.
    std::vector<size_t> shotHash, frameHash;
    std::vector<uint64_t> centis;
    std::vector<int> delays;
    for (size_t i = 0; i < shots.size(); ++i) {
        shotHash.push_back(HashOf(shots[i]));
        centis.push_back(Centis(i, c.speed));
    }
    for (const ViewedFrame& f : gif.frames) {
        EXPECT_GE(f.delay, 2);
        frameHash.push_back(HashOf(f.picture));
        delays.push_back(f.delay);
    }
    EXPECT_EQ(FirstDifference(gif.frames.back().picture, shots.back(), 320 * c.scale), "");
    EXPECT_EQ(TimingFault(
                  centis, delays, [&](size_t i, size_t j) { return indices[i] == indices[j]; },
                  [&](size_t k, size_t i) { return frameHash[k] == shotHash[i]; }, 2),
              "");
    EXPECT_EQ(Names().size(), shots.size() + 2) << "the script, the screenshots and the GIF, no more";
}

const Case Cases[] = {
    {"speed_1_running_out", 1, 1, 300, false},
    {"speed_8_scale_2_to_escape", 8, 2, 700, true},
};

INSTANTIATE_TEST_SUITE_P(Runs, GifAgainstScreenshots, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(GifRun, APathThatCannotBeWrittenIsRefusedAtStart) {
    std::ofstream(dir / "s.m13s") << "wait 5\nat-exit screenshot end.png\n";
    fs::create_directory(dir / "folder");
    struct Bad {
        const char* gif;
        const char* why;
    };
    const Bad cases[] = {
        {"missing/s.gif", "No such file or directory"},
        {"folder", "Is a directory"},
        {"folder/", "Is a directory"},
        {"s.m13s/s.gif", "Not a directory"},
    };
    for (const Bad& b : cases) {
        ProcessResult run = Start({"--headless", "--script", "s.m13s", "--gif", b.gif});
        EXPECT_EQ(run.status, 2) << b.gif;
        EXPECT_EQ(run.err,
                  std::string("m13paint: option --gif: cannot write ") + b.gif + ": " + b.why + " (see --help)\n");
        EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "s.m13s"})) << b.gif;
        EXPECT_TRUE(fs::is_empty(dir / "folder")) << b.gif;
    }
    // A bad script with a good GIF path leaves no GIF either.
    std::ofstream(dir / "bad.m13s") << "wait 0\n";
    ProcessResult run = Start({"--headless", "--script", "bad.m13s", "--gif", "s.gif"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(Names(), (std::vector<std::string>{"bad.m13s", "folder", "s.m13s"}));
}

TEST_F(GifRun, AWriteThatFailsLaterStopsTheGifOnceAndTheRunGoesOn) {
    // At eight times the size the GIF soon outgrows 20,000 bytes; the text
    // page written at the end (4,000 bytes) still fits.
    std::ofstream(dir / "s.m13s") << Session(300, false) + "at-exit textpage end.txt\n";
    ProcessResult run = Start({"--headless", "--script", "s.m13s", "--gif", "s.gif", "--gif-scale", "8"}, 20'000);
    EXPECT_EQ(run.status, 2) << run.err;  // the run went well but for the GIF
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    EXPECT_NE(run.err.find("m13paint: cannot write s.gif: File too large; the GIF stops here and the run goes on\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("script s.m13s ended"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "s.gif"));
    EXPECT_EQ(fs::file_size(dir / "end.txt"), 4000u);  // the run reached its end
    EXPECT_TRUE(fs::exists(dir / "shot-0300.png"));
    for (const std::string& name : Names()) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

TEST_F(GifRun, APictureShownForLessThanAFrameGivesWayToTheNext) {
    // The first retrace shows the screen black, the program's picture comes
    // at the second and stays: the GIF is that picture from its start.
    std::ofstream(dir / "s.m13s") << "wait 30\nat-exit screenshot end.png\n";
    ProcessResult run = Start({"--headless", "--script", "s.m13s", "--gif", "s.gif"});
    ASSERT_EQ(run.status, 3) << run.err;
    std::vector<uint8_t> indices;
    Rgb end;
    ASSERT_TRUE(ReadScreenshot((dir / "end.png").string(), indices, end));
    ViewedGif gif = ViewGif((dir / "s.gif").string());
    ASSERT_TRUE(gif.ok) << gif.error;
    ASSERT_EQ(gif.frames.size(), 1u);
    EXPECT_EQ(gif.frames[0].delay, int(Centis(29, 1)));  // from retrace 1 to the 30th
    EXPECT_EQ(FirstDifference(gif.frames[0].picture, end, 320), "");
}

TEST_F(GifRun, ARunThatNeverShowsItsPictureWritesNoGif) {
    // Too little memory: the program reports it in text mode and ends.
    std::ofstream(dir / "s.m13s") << "heap 1000\nwait 5\n";
    ProcessResult run = Start({"--headless", "--script", "s.m13s", "--gif", "s.gif"});
    EXPECT_EQ(run.status, 8);  // the program's own status stays
    EXPECT_EQ(run.err, "m13paint: cannot write s.gif: nothing was shown\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"s.m13s"});
}

}  // namespace

// A recorded window session holds the moves that put the arrow back under
// the cursor after a stroke: a pin at 0,0, then the cursor's place. The
// person never saw the arrow at 0,0, and neither does the GIF.
TEST_F(GifRun, TheArrowsWayBackUnderTheCursorNeverShows) {
    std::ofstream(dir / "s.m13s") << "clock 11:00:00.00\nwait 30\nmove -40 -30\nwait 5\n"
                                     "press left\nwait 3\nmove 0 12\nwait 3\nrelease left\nwait 2\n"
                                     "move -320 -200\nwait 1\nmove 150 90\nwait 20\n"
                                     "press left\nwait 2\nrelease left\nwait 2\n"
                                     "move -320 -200\nwait 2\nmove 20 180\nwait 20\n";
    const ProcessResult run = Start({"--headless", "--script", "s.m13s", "--gif", "s.gif"});
    ASSERT_EQ(run.status, 3) << run.err;
    ViewedGif gif = ViewGif((dir / "s.gif").string());
    ASSERT_TRUE(gif.ok) << gif.error;
    ASSERT_GE(gif.frames.size(), 3u);
    // The top left corner is black on the start screen; the arrow there
    // would light it.
    for (size_t k = 0; k < gif.frames.size(); ++k) {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const uint8_t* p = &gif.frames[k].picture[(static_cast<size_t>(y) * 320 + x) * 3];
                ASSERT_EQ(p[0] | p[1] | p[2], 0)
                    << "frame " << k << " shows the arrow at 0,0 (" << x << "," << y << ")";
            }
        }
    }
}
