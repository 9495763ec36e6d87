// SPDX-License-Identifier: MIT
// --gif and --timelapse on the real program, headless: the GIF, WebP or
// video that a viewer shows against the screenshots of the same run,
// retrace by retrace; the paths and names refused at start; and a file that
// stops fitting on the disk halfway through.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "gif_viewer.h"
#include "platform/machine.h"
#include "support/files.h"
#include "support/png.h"
#include "support/process.h"
#include "timelapse_viewer.h"

namespace fs = std::filesystem;

namespace {

// The arrow where its way back stands it, at 0,0: the pixels of the
// corner it covers and their indices.
struct ArrowAtOrigin {
    std::vector<size_t> at;
    std::vector<uint8_t> index;
    bool In(const std::vector<uint8_t>& shot) const {
        for (size_t k = 0; k < at.size(); ++k) {
            if (shot[at[k]] != index[k]) {
                return false;
            }
        }
        return !at.empty();
    }
};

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

    // The arrow at 0,0, from a run of its own: where that screenshot
    // differs from one with the arrow elsewhere.
    ArrowAtOrigin LearnArrow() {
        const fs::path own = dir / "arrow";
        fs::create_directory(own);
        std::ofstream(own / "a.m13s") << "wait 10\nmove -320 -200\nwait 10\nscreenshot at.png\n"
                                         "move 100 100\nwait 10\nscreenshot away.png\n";
        RunOptions how;
        how.args = {"--headless", "--script", "a.m13s"};
        how.dir = own.string();
        how.output = "/dev/null";
        RunProcess(M13_BINARY, how, 300);
        std::vector<uint8_t> at, away;
        Rgb rgb;
        ArrowAtOrigin arrow;
        if (ReadScreenshot((own / "at.png").string(), at, rgb) &&
            ReadScreenshot((own / "away.png").string(), away, rgb)) {
            for (size_t y = 0; y < 16; ++y) {
                for (size_t x = 0; x < 16; ++x) {
                    if (at[y * 320 + x] != away[y * 320 + x]) {
                        arrow.at.push_back(y * 320 + x);
                        arrow.index.push_back(at[y * 320 + x]);
                    }
                }
            }
        }
        fs::remove_all(own);
        return arrow;
    }

    fs::path dir;
};

uint64_t Centis(uint64_t retraces, int speed) { return (retraces * 200 + 70 * speed) / (140 * speed); }

// A session that changes the picture in every way a person does: the
// pointer moving, a disc dragged, the arrow's way back under the cursor
// after it (a pin at 0,0, then the offset), tool banners closed by a motion
// and the arrow placed twice after it, a clear to a random colour, and
// stills; with a screenshot at every retrace from the first. Each placing
// comes once the program has read the move before, as a host sends them,
// and the gaps change from one cycle to the next, so that a way back meets
// the pictures before and after it at several distances.
std::string Session(int retraces, bool escapeAtEnd) {
    std::string s = "clock 10:00:00.00\n";
    char line[64];
    for (int r = 1; r <= retraces; ++r) {
        s += "wait 1\n";
        std::snprintf(line, sizeof line, "screenshot shot-%04d.png\n", r);
        s += line;
        const int phase = r % 140, cycle = r / 140;
        const int offset = 75 + cycle % 3, moved = offset + 1 + cycle % 4;
        const int closed = 97 + cycle % 3, pin = closed + 3 + cycle % 2, place = pin + 2 + cycle / 2 % 2,
                  pinAgain = place + 1 + cycle % 3, placeAgain = pinAgain + 2 + cycle / 3 % 2,
                  after = placeAgain + 1 + cycle % 5;
        if (phase < 30 && r % 3 == 0) {
            s += "move 3 -2\n";
        } else if (phase == 40) {
            s += "press left\n";
        } else if (phase > 40 && phase < 70) {
            s += "move 0 1\n";
        } else if (phase == 70) {
            s += "release left\n";
        } else if (phase == 74 || phase == pin || phase == pinAgain) {
            s += "move -320 -200\n";
        } else if (phase == offset) {
            s += "move 100 60\n";
        } else if (phase == moved || phase == moved + 2 + cycle % 2 || phase == after) {
            s += "move 2 1\n";
        } else if (phase == 90 || phase == 95) {
            s += "key space\n";
        } else if (phase == closed) {
            s += "move 3 2\n";
        } else if (phase == place || phase == placeAgain) {
            s += "move 120 70\n";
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

// The run ended at the last screenshot's retrace: the animation lasts from
// the first to that one, to the hundredth, or until 2 hundredths after the
// last picture came where it came later.
std::string TotalFault(const std::vector<std::vector<uint8_t>>& indices, int speed, int total) {
    size_t lastCame = indices.size() - 1;
    while (lastCame > 0 && indices[lastCame - 1] == indices.back()) {
        --lastCame;
    }
    const uint64_t end = Centis(indices.size() - 1, speed);
    const uint64_t longest = std::max(end, Centis(lastCame, speed) + 2);
    if (uint64_t(total) < end || uint64_t(total) > longest) {
        return "the animation lasts " + std::to_string(total) + "/100 s, not " + std::to_string(end) + " to " +
               std::to_string(longest);
    }
    return "";
}

// The screen as the person saw it: while the arrow stands at 0,0 on its
// way back, the picture before it stays.
template <class Picture>
void HoldWayBack(const ArrowAtOrigin& arrow, const std::vector<std::vector<uint8_t>>& indices,
                 std::vector<Picture>& shots) {
    for (size_t i = 1; i < shots.size(); ++i) {
        if (arrow.In(indices[i])) {
            shots[i] = shots[i - 1];
        }
    }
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
    const ArrowAtOrigin arrow = LearnArrow();
    ASSERT_GE(arrow.at.size(), 8u);
    HoldWayBack(arrow, indices, shots);
    HoldWayBack(arrow, std::vector<std::vector<uint8_t>>(indices), indices);

    ViewedGif gif = ViewGif((dir / "s.gif").string());
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(gif.width, 320 * c.scale);
    EXPECT_EQ(gif.height, 200 * c.scale);
    EXPECT_FALSE(gif.loops);  // a timelapse ends on the finished picture
    ASSERT_GE(gif.frames.size(), 4u);

    EXPECT_EQ(TotalFault(indices, c.speed, gif.TotalDelay()), "");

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
    {"speed_1_running_out", 1, 1, 300, false},    {"speed_2_running_out", 2, 1, 500, false},
    {"speed_5_to_escape", 5, 1, 700, true},       {"speed_8_scale_2_to_escape", 8, 2, 700, true},
    {"speed_64_running_out", 64, 1, 3000, false},
};

INSTANTIATE_TEST_SUITE_P(Runs, GifAgainstScreenshots, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The screenshots of a run of Session: shots[i] is retrace i + 1, at
// `scale`, with their indices (which tell a change that colours cannot:
// index 16 is black too).
void ReadShots(const fs::path& dir, int scale, std::vector<Rgb>& shots, std::vector<std::vector<uint8_t>>& indices) {
    for (int r = 1;; ++r) {
        char name[32];
        std::snprintf(name, sizeof name, "shot-%04d.png", r);
        if (!fs::exists(dir / name)) {
            return;
        }
        shots.emplace_back();
        indices.emplace_back();
        ASSERT_TRUE(ReadScreenshot((dir / name).string(), indices.back(), shots.back(), scale)) << name;
    }
}

struct FormatCase {
    const char* name;
    const char* file;
    int speed, scale;  // scale 0: not given
    int retraces;
    bool escape;
    int shownScale;  // the scale the file has
    bool lossless;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class TimelapseAgainstScreenshots : public GifRun, public testing::WithParamInterface<FormatCase> {};

// The same rule as the GIF's, in each format: every frame a screenshot of
// the run at its time (exactly, or within 45 dB for a video), none kept for
// a frame's time left out, and the whole as long as the run.
TEST_P(TimelapseAgainstScreenshots, EachFrameIsTheScreenshotOfItsRetrace) {
    const FormatCase& c = GetParam();
    std::ofstream(dir / "s.m13s") << Session(c.retraces, c.escape);
    std::vector<std::string> args{"--headless",           "--script", "s.m13s", "--timelapse", c.file, "--speed",
                                  std::to_string(c.speed)};
    if (c.scale != 0) {
        args.insert(args.end(), {"--gif-scale", std::to_string(c.scale)});
    }
    ProcessResult run = Start(args);
    ASSERT_EQ(run.status, c.escape ? 0 : 3) << run.err;
    std::vector<Rgb> shots, small;
    std::vector<std::vector<uint8_t>> indices;
    ReadShots(dir, c.shownScale, shots, indices);
    ReadShots(dir, 1, small, indices);
    ASSERT_GE(shots.size(), size_t(c.retraces));
    indices.resize(shots.size());
    const ArrowAtOrigin arrow = LearnArrow();
    ASSERT_GE(arrow.at.size(), 8u);
    HoldWayBack(arrow, indices, shots);
    HoldWayBack(arrow, indices, small);
    HoldWayBack(arrow, std::vector<std::vector<uint8_t>>(indices), indices);

    ViewedGif viewed = c.lossless ? ViewWebP((dir / c.file).string()) : ViewVideo((dir / c.file).string());
    ASSERT_TRUE(viewed.ok) << viewed.error;
    EXPECT_EQ(viewed.width, 320 * c.shownScale);
    EXPECT_EQ(viewed.height, 200 * c.shownScale);
    EXPECT_FALSE(viewed.loops);
    ASSERT_GE(viewed.frames.size(), 4u);
    EXPECT_EQ(TotalFault(indices, c.speed, viewed.TotalDelay()), "");

    // Each frame, the screenshot it is (a video's: the one nearest, sampled
    // at the middle of each frame pixel), by its colours' hash.
    std::vector<size_t> shotHash, frameHash;
    std::map<size_t, size_t> firstOfHash;
    for (size_t i = 0; i < shots.size(); ++i) {
        shotHash.push_back(HashOf(shots[i]));
        firstOfHash.try_emplace(shotHash.back(), i);
    }
    std::vector<int> delays;
    const int s = c.shownScale;
    for (size_t k = 0; k < viewed.frames.size(); ++k) {
        const Rgb& picture = viewed.frames[k].picture;
        delays.push_back(viewed.frames[k].delay);
        EXPECT_GE(viewed.frames[k].delay, 2) << "frame " << k;
        if (c.lossless) {
            frameHash.push_back(HashOf(picture));
            EXPECT_TRUE(firstOfHash.count(frameHash.back())) << "frame " << k << " is no screenshot of the run";
            continue;
        }
        Rgb sampled(320 * 200 * 3);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const size_t from = (size_t(y * s + s / 2) * size_t(320 * s) + size_t(x * s + s / 2)) * 3;
                std::copy(&picture[from], &picture[from] + 3, &sampled[size_t(y * 320 + x) * 3]);
            }
        }
        double best = -1;
        size_t nearest = 0;
        for (const auto& [hash, i] : firstOfHash) {
            const double psnr = Psnr(sampled, small[i]);
            if (psnr > best) {
                best = psnr;
                nearest = i;
            }
        }
        frameHash.push_back(shotHash[nearest]);
        EXPECT_GE(Psnr(picture, shots[nearest]), 45.0) << "frame " << k;
    }
    std::vector<uint64_t> centis;
    for (size_t i = 0; i < shots.size(); ++i) {
        centis.push_back(Centis(i, c.speed));
    }
    EXPECT_EQ(frameHash.back(), shotHash.back()) << "the last frame";
    EXPECT_EQ(TimingFault(
                  centis, delays, [&](size_t i, size_t j) { return indices[i] == indices[j]; },
                  [&](size_t k, size_t i) { return frameHash[k] == shotHash[i]; }, 2),
              "");
    EXPECT_EQ(Names().size(), shots.size() + 2) << "the script, the screenshots and the file, no more";
}

const FormatCase FormatCases[] = {
    {"webp_speed_1_running_out", "s.webp", 1, 0, 200, false, 1, true},
    {"webp_speed_8_scale_2_to_escape", "s.webp", 8, 2, 700, true, 2, true},
    {"mp4_speed_1_at_4x_by_default", "s.mp4", 1, 0, 200, false, 4, false},
    {"webm_speed_5_at_4x_by_default", "s.WEBM", 5, 0, 400, true, 4, false},
};

INSTANTIATE_TEST_SUITE_P(Formats, TimelapseAgainstScreenshots, testing::ValuesIn(FormatCases),
                         [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(GifRun, WithAspectAWebPOrAVideoIsThePicture4To3AsAPngIs) {
    std::ofstream(dir / "s.m13s") << Session(60, false) + "at-exit screenshot end.png\n";
    for (const char* file : {"s.webp", "s.mp4"}) {
        ProcessResult run = Start({"--headless", "--script", "s.m13s", "--timelapse", file, "--aspect", "--gif-scale",
                                   "2", "--png-scale", "2"});
        ASSERT_EQ(run.status, 3) << run.err;
        const Png png = ReadPng((dir / "end.png").string(), PngAs::Rgba);
        ASSERT_TRUE(png.ok) << png.error;
        ASSERT_EQ(png.width * 1000 + png.height, 640u * 1000 + 480u);
        Rgb end;
        for (size_t i = 0; i < png.pixels.size(); i += 4) {
            end.insert(end.end(), &png.pixels[i], &png.pixels[i] + 3);
        }
        const bool webp = std::string(file) == "s.webp";
        ViewedGif viewed = webp ? ViewWebP((dir / file).string()) : ViewVideo((dir / file).string());
        ASSERT_TRUE(viewed.ok) << file << ": " << viewed.error;
        EXPECT_EQ(viewed.width, 640) << file;
        EXPECT_EQ(viewed.height, 480) << file;
        if (webp) {
            EXPECT_EQ(FirstDifference(viewed.frames.back().picture, end, 640), "");
        } else {
            // At twice the size 4:2:0 colours bleed a little at the edges.
            EXPECT_GE(Psnr(viewed.frames.back().picture, end), 35.0);
        }
    }
}

TEST_F(GifRun, AVideoIntoAPipeIsWholeWhereItStands) {
    // A FIFO cannot be gone back over: an MP4 is written in fragments, the
    // reader's copy a video that plays.
    std::ofstream(dir / "s.m13s") << Session(100, false);
    ASSERT_EQ(mkfifo((dir / "s.mp4").c_str(), 0600), 0);
    std::vector<uint8_t> copied;
    std::thread reader([&] { copied = ReadBytes(dir / "s.mp4"); });
    ProcessResult run = Start({"--headless", "--script", "s.m13s", "--timelapse", "s.mp4"});
    // A run that never opened the FIFO leaves the reader waiting for a
    // writer: one that opens and closes it at once ends that wait.
    const int release = open((dir / "s.mp4").c_str(), O_WRONLY | O_NONBLOCK);
    if (release >= 0) {
        close(release);
    }
    reader.join();
    ASSERT_EQ(run.status, 3) << run.err;
    std::ofstream(dir / "copy.mp4", std::ios::binary)
        .write(reinterpret_cast<const char*>(copied.data()), std::streamsize(copied.size()));
    ViewedGif viewed = ViewVideo((dir / "copy.mp4").string());
    ASSERT_TRUE(viewed.ok) << viewed.error;
    EXPECT_GE(viewed.frames.size(), 3u);
    EXPECT_EQ(viewed.width, 1280);
}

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

TEST_F(GifRun, AWriteThatFailsLaterStopsTheFileOnceAndTheRunGoesOn) {
    // At eight times the size each soon outgrows its limit; the text page
    // written at the end (4,000 bytes) still fits. A GIF is written as it
    // goes, and stops then; a WebP at the end, and a video in between.
    std::ofstream(dir / "s.m13s") << Session(300, false) + "at-exit textpage end.txt\n";
    struct Case {
        const char* file;
        long limit;
        const char* says;
    };
    for (const Case& c : {Case{"s.gif", 20'000,
                               "m13paint: cannot write s.gif: File too large; the timelapse stops "
                               "here and the run goes on\n"},
                          Case{"s.mp4", 5'000, "m13paint: cannot write s.mp4: File too large"},
                          Case{"s.webm", 5'000, "m13paint: cannot write s.webm: File too large"},
                          Case{"s.webp", 5'000, "m13paint: cannot write s.webp: File too large\n"}}) {
        ProcessResult run =
            Start({"--headless", "--script", "s.m13s", "--timelapse", c.file, "--gif-scale", "8"}, c.limit);
        EXPECT_EQ(run.status, 2) << run.err;  // the run went well but for the file
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("script s.m13s ended"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir / c.file));
        EXPECT_EQ(fs::file_size(dir / "end.txt"), 4000u);  // the run reached its end
        EXPECT_TRUE(fs::exists(dir / "shot-0300.png"));
        for (const std::string& name : Names()) {
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
        fs::remove(dir / "end.txt");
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
