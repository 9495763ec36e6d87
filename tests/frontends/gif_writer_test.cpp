// SPDX-License-Identifier: MIT
// The GIF writer fed as a host feeds it, one frame at every retrace start,
// and the file read back the way a viewer shows it: each GIF frame is a
// picture the screen showed, never one it had already replaced, none kept
// for a frame's time is left out, and the delays add up to the machine time
// divided by the speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "frontends/gif/timelapse_writer.h"
#include "gif_viewer.h"
#include "platform/machine.h"
#include "support/files.h"
#include "timelapse_viewer.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t FrameBytes = 320 * 200;

// What the machine shows at a retrace: a picture number and a palette number.
struct Shown {
    int picture = 0;
    int palette = 0;
    bool operator==(const Shown&) const = default;
};

// Picture n: a 10 x 10 square whose place and colour only n gives, unlike
// any other picture in colour too.
void DrawPicture(int n, uint8_t* frame) {
    std::memset(frame, 0, FrameBytes);
    int left = n % 310, top = (n / 310) % 190;
    for (int y = top; y < top + 10; ++y) {
        std::memset(frame + y * 320 + left, 32 + n % 200, 10);  // colours no other index has
    }
}

// Palette 0 is the mode's own; palette p mixes its entries with p.
void MakePalette(int p, uint8_t* dac) {
    std::memcpy(dac, DefaultVgaPalette, 768);
    for (int i = 0; p != 0 && i < 768; ++i) {
        dac[i] = static_cast<uint8_t>((dac[i] + 7 * p + i) & 0x3F);
    }
}

// Rounded to the nearest hundredth, halves up: the GIF's clock.
uint64_t Centis(uint64_t ticks, uint64_t origin, int speed) {
    uint64_t perSecond = TicksPerSecond * static_cast<uint64_t>(speed);
    return ((ticks - origin) * 200 + perSecond) / (2 * perSecond);
}

struct Session {
    const char* name;
    int speed;
    uint64_t first, last;  // the retraces fed
    uint64_t endTicks;     // Finish's time; 0: the last retrace's start
    std::function<Shown(uint64_t retrace)> shown;
};

void PrintTo(const Session& s, std::ostream* os) { *os << s.name; }

class GifSessions : public testing::TestWithParam<Session> {
protected:
    void SetUp() override { dir = TestFolder("gif"); }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_P(GifSessions, EveryFrameIsTheRetracesPictureAndTheDelaysAddUp) {
    const Session& s = GetParam();
    const std::string path = (dir / "s.gif").string();
    std::string error;
    auto gif = TimelapseWriter::Create(path, TimelapseLook{TimelapseFormat::Gif, 1, s.speed}, error);
    ASSERT_TRUE(gif) << error;

    std::vector<Shown> shown;  // by retrace - first
    std::vector<uint8_t> frame(FrameBytes), dac(768);
    Shown drawn{-1, -1};
    for (uint64_t r = s.first; r <= s.last; ++r) {
        Shown now = s.shown(r);
        shown.push_back(now);
        if (now.picture != drawn.picture) {
            DrawPicture(now.picture, frame.data());
        }
        if (now.palette != drawn.palette) {
            MakePalette(now.palette, dac.data());
        }
        drawn = now;
        ASSERT_TRUE(gif->Frame(r * RetracePeriod, frame.data(), dac.data())) << gif->Error();
    }
    const uint64_t origin = s.first * RetracePeriod;
    const uint64_t end = s.endTicks != 0 ? s.endTicks : s.last * RetracePeriod;
    ASSERT_TRUE(gif->Finish(end, error)) << error;
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir), fs::directory_iterator()),
              std::vector<fs::path>{dir / "s.gif"});

    ViewedGif viewed = ViewGif(path);
    ASSERT_TRUE(viewed.ok) << viewed.error;
    EXPECT_EQ(viewed.version, "GIF89a");
    EXPECT_EQ(viewed.width, 320);
    EXPECT_EQ(viewed.height, 200);
    ASSERT_FALSE(viewed.frames.empty());

    // The delays: each one a viewer keeps, and all of them the session's
    // time, or until MinDelay after the last picture came when it came later.
    uint64_t lastCame = s.last;
    while (lastCame > s.first && s.shown(lastCame - 1) == s.shown(s.last)) {
        --lastCame;
    }
    const uint64_t sessionEnd = Centis(end, origin, s.speed);
    const uint64_t total = static_cast<uint64_t>(viewed.TotalDelay());
    EXPECT_GE(total, std::max(sessionEnd, TimelapseMinDelay));
    EXPECT_LE(total, std::max(sessionEnd, Centis(lastCame * RetracePeriod, origin, s.speed) + TimelapseMinDelay));
    for (const ViewedFrame& f : viewed.frames) {
        EXPECT_GE(f.delay, 2);
        EXPECT_LE(f.delay, 65535);
    }

    // Each frame is a picture of the session, and another one than the
    // frame before unless a still goes on past the longest delay; the last
    // is the session's last picture.
    std::map<std::pair<int, int>, size_t> pictureHash;
    auto hashOf = [&](Shown what) {
        auto [at, fresh] = pictureHash.try_emplace({what.picture, what.palette}, 0);
        if (fresh) {
            std::vector<uint8_t> f(FrameBytes), d(768);
            DrawPicture(what.picture, f.data());
            MakePalette(what.palette, d.data());
            at->second = HashOf(FrameRgb(f.data(), d.data()));
        }
        return at->second;
    };
    std::vector<size_t> frameHash;
    std::vector<int> delays;
    for (const ViewedFrame& f : viewed.frames) {
        frameHash.push_back(HashOf(f.picture));
        delays.push_back(f.delay);
    }
    for (size_t k = 1; k < frameHash.size(); ++k) {
        if (delays[k - 1] != 65535) {
            EXPECT_NE(frameHash[k], frameHash[k - 1]) << "frame " << k << " repeats the one before";
        }
    }
    EXPECT_EQ(frameHash.back(), hashOf(shown.back())) << "the last frame";
    std::vector<uint64_t> centis;
    for (uint64_t r = s.first; r <= s.last; ++r) {
        centis.push_back(Centis(r * RetracePeriod, origin, s.speed));
    }
    for (size_t k = 0; k < viewed.frames.size(); ++k) {
        // The first palette is the GIF's own; any other comes with its frame.
        bool ownPalette = false;
        for (const Shown& at : shown) {
            if (hashOf(at) == frameHash[k]) {
                ownPalette = at.palette != shown[0].palette;
                break;
            }
        }
        EXPECT_EQ(viewed.frames[k].local, ownPalette) << "frame " << k;
    }
    EXPECT_EQ(TimingFault(
                  centis, delays, [&](size_t i, size_t j) { return shown[i] == shown[j]; },
                  [&](size_t k, size_t i) { return frameHash[k] == hashOf(shown[i]); }, TimelapseMinDelay),
              "");
}

const Session Sessions[] = {
    {"every_retrace_new_at_speed_1", 1, 1, 300, 0,
     [](uint64_t r) {
         return Shown{int(r), 0};
     }},
    {"every_retrace_new_at_speed_2", 2, 1, 500, 0,
     [](uint64_t r) {
         return Shown{int(r), 0};
     }},
    {"every_retrace_new_at_speed_5", 5, 1, 900, 0,
     [](uint64_t r) {
         return Shown{int(r), 0};
     }},
    {"every_retrace_new_at_speed_8", 8, 1, 2000, 0,
     [](uint64_t r) {
         return Shown{int(r), 0};
     }},
    {"every_retrace_new_at_speed_64", 64, 5, 6000, 0,
     [](uint64_t r) {
         return Shown{int(r), 0};
     }},
    {"changes_now_and_then", 3, 1, 3000, 0,
     [](uint64_t r) {
         return Shown{int(r / 97 + r / 13 % 3 + (r % 211 == 0 ? 5000 : 0)), 0};
     }},
    // A still of 100,000 retraces is 142,857/100 s: three GIF delays.
    {"a_still_longer_than_a_delay", 1, 1, 100'020, 0,
     [](uint64_t r) {
         return Shown{r < 10 ? 0 : r < 100'010 ? 1 : 2, 0};
     }},
    // The last picture comes at the last retrace: it is shown from then on,
    // the one before it whole.
    {"a_change_at_the_last_retrace", 1, 1, 200, 0,
     [](uint64_t r) {
         return Shown{r < 100 ? 0 : r < 200 ? 1 : 2, 0};
     }},
    // Two changes within one frame's time of the end: the one between gives way.
    // And a picture kept 2 to 3 hundredths just before the last.
    {"two_changes_at_the_end", 8, 1, 400, 0,
     [](uint64_t r) {
         return Shown{r < 390 ? 0 : r < 397 ? 1 : 2, 0};
     }},
    {"kept_briefly_before_the_end", 1, 1, 300, 0,
     [](uint64_t r) {
         return Shown{r < 297 ? 0 : r < 299 ? 1 : 2, 0};
     }},
    {"ends_between_retraces", 1, 1, 100, 100 * RetracePeriod + 700'000,
     [](uint64_t r) {
         return Shown{int(r / 4), 0};
     }},
    {"a_single_retrace", 1, 7, 7, 0,
     [](uint64_t) {
         return Shown{3, 0};
     }},
    // The palette changes with the picture unchanged, and comes back.
    {"palettes", 1, 1, 400, 0,
     [](uint64_t r) {
         return Shown{int(r / 50), r >= 120 && r < 260 ? int(1 + r / 60 % 2) : 0};
     }},
};

// A host may give a stale frame wherever Looks says the writer will not look
// (a headless session does): the file is byte for byte the one of every
// frame given, so Looks never misses a frame the writer uses.
TEST_P(GifSessions, AFrameNotLookedAtLeavesTheFileAsItWas) {
    const Session& s = GetParam();
    std::string error;
    auto every =
        TimelapseWriter::Create((dir / "every.gif").string(), TimelapseLook{TimelapseFormat::Gif, 1, s.speed}, error);
    auto sampled =
        TimelapseWriter::Create((dir / "sampled.gif").string(), TimelapseLook{TimelapseFormat::Gif, 1, s.speed}, error);
    ASSERT_TRUE(every && sampled) << error;
    std::vector<uint8_t> frame(FrameBytes), dac(768), stale(FrameBytes, 255), staleDac(768, 63);
    uint64_t looked = 0;
    for (uint64_t r = s.first; r <= s.last; ++r) {
        Shown now = s.shown(r);
        DrawPicture(now.picture, frame.data());
        MakePalette(now.palette, dac.data());
        const uint64_t ticks = r * RetracePeriod;
        ASSERT_TRUE(every->Frame(ticks, frame.data(), dac.data()));
        const bool looks = sampled->Looks(ticks) || r == s.last;
        looked += looks ? 1 : 0;
        ASSERT_TRUE(sampled->Frame(ticks, looks ? frame.data() : stale.data(), looks ? dac.data() : staleDac.data()));
    }
    const uint64_t end = s.endTicks != 0 ? s.endTicks : s.last * RetracePeriod;
    ASSERT_TRUE(every->Finish(end, error)) << error;
    ASSERT_TRUE(sampled->Finish(end, error)) << error;
    EXPECT_EQ(ReadBytes(dir / "sampled.gif"), ReadBytes(dir / "every.gif"));
    if (s.speed >= 8 && s.last - s.first > 100) {
        EXPECT_LT(looked * 2, s.last - s.first) << "a hundredth holds several retraces";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GifSessions, testing::ValuesIn(Sessions),
                         [](const testing::TestParamInfo<Session>& info) { return std::string(info.param.name); });

class GifFiles : public GifSessions {};

TEST_F(GifFiles, EveryScaleEnlargesByWholePixels) {
    for (int scale : {2, 3, 8}) {
        const std::string path = (dir / ("x" + std::to_string(scale) + ".gif")).string();
        std::string error;
        auto gif = TimelapseWriter::Create(path, TimelapseLook{TimelapseFormat::Gif, scale, 1}, error);
        ASSERT_TRUE(gif) << error;
        std::vector<uint8_t> frame(FrameBytes), dac(768);
        std::vector<Rgb> expected;
        for (int n = 0; n < 3; ++n) {
            DrawPicture(n * 1000 + 17, frame.data());
            frame[n] = 200;  // the top row too, and a pixel of its own
            MakePalette(n == 2 ? 5 : 0, dac.data());
            expected.push_back(FrameRgb(frame.data(), dac.data(), scale));
            ASSERT_TRUE(gif->Frame(uint64_t(10 * n + 1) * RetracePeriod, frame.data(), dac.data()));
        }
        ASSERT_TRUE(gif->Finish(31 * RetracePeriod, error)) << error;
        ViewedGif viewed = ViewGif(path);
        ASSERT_TRUE(viewed.ok) << viewed.error;
        EXPECT_EQ(viewed.width, 320 * scale);
        EXPECT_EQ(viewed.height, 200 * scale);
        ASSERT_EQ(viewed.frames.size(), 3u);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(FirstDifference(viewed.frames[k].picture, expected[k], 320 * scale), "")
                << "scale " << scale << " frame " << k;
        }
        // Only the changed part goes in a frame, unless the colours changed.
        EXPECT_LT(viewed.frames[1].width * viewed.frames[1].height, 320 * 200 * scale * scale);
        EXPECT_EQ(viewed.frames[2].width, 320 * scale);
    }
}

// Frames after the first carry only what changed, what stays within their
// box in a colour drawn as transparent (a GIF) or clear (a WebP); each is
// still exactly its picture: a box wide and nearly empty, a change in the
// lowest colours (the first candidates for transparency), a change in all
// 256 colours (none is left for it), the same at scale 3, and a frame of
// noise long enough that the GIF's code table fills and starts again, and
// one whose colours' counts would make the WebP's codes too deep.
TEST_F(GifFiles, FramesDifferencedThroughTransparencyShowTheirPictureExactly) {
    for (const auto& [format, scale] : {std::pair{TimelapseFormat::Gif, 1}, std::pair{TimelapseFormat::Gif, 3},
                                        std::pair{TimelapseFormat::WebP, 1}, std::pair{TimelapseFormat::WebP, 3}}) {
        const bool webp = format == TimelapseFormat::WebP;
        const std::string path = (dir / ("t" + std::to_string(scale) + (webp ? ".webp" : ".gif"))).string();
        std::string error;
        auto gif = TimelapseWriter::Create(path, TimelapseLook{format, scale, 1}, error);
        ASSERT_TRUE(gif) << error;
        std::vector<uint8_t> frame(FrameBytes);
        std::vector<Rgb> expected;
        uint32_t noise = 12345;
        auto next = [&] { return noise = noise * 1103515245u + 12345u; };
        auto show = [&](int n) {
            expected.push_back(FrameRgb(frame.data(), DefaultVgaPalette, scale));
            ASSERT_TRUE(gif->Frame(uint64_t(10 * n + 1) * RetracePeriod, frame.data(), DefaultVgaPalette));
        };
        DrawPicture(5, frame.data());
        show(0);
        frame[3 * 320 + 2] = 1;  // a box from corner to corner, two pixels in it
        frame[190 * 320 + 300] = 0x37;
        show(1);
        for (int i = 0; i < 40; ++i) {
            frame[100 * 320 + 50 + 2 * i] = static_cast<uint8_t>(i % 3);
        }
        show(2);
        frame[5 * 320 + 5] = 0;  // in the square, where 0 was not
        for (int i = 1; i < 256; ++i) {
            frame[150 * 320 + i] = static_cast<uint8_t>(i);
        }
        show(3);
        for (size_t i = 20 * 320; i < 180 * 320; ++i) {
            frame[i] = static_cast<uint8_t>(next() >> 24);
        }
        show(4);
        // Colours as often as the Fibonacci numbers, shuffled: their best
        // code is deeper than a WebP's codes may be.
        std::vector<uint8_t> skewed;
        for (int k = 1, a = 1, b = 1; k <= 22; ++k, b += a, a = b - a) {
            skewed.insert(skewed.end(), size_t(a), static_cast<uint8_t>(100 + k));
        }
        for (size_t i = skewed.size() - 1; i > 0; --i) {
            std::swap(skewed[i], skewed[next() % (i + 1)]);
        }
        // Each unlike its left and upper neighbours where it can be, so
        // that it stays a pixel of its own.
        for (size_t i = 0; i < skewed.size(); ++i) {
            const int left = i % 320 != 0 ? skewed[i - 1] : -1, above = i >= 320 ? skewed[i - 320] : -1;
            for (size_t j = i; j < skewed.size(); ++j) {
                if (skewed[j] != left && skewed[j] != above) {
                    std::swap(skewed[i], skewed[j]);
                    break;
                }
            }
        }
        std::copy(skewed.begin(), skewed.end(), frame.begin() + 20 * 320);
        show(5);
        ASSERT_TRUE(gif->Finish(61 * RetracePeriod, error)) << error;
        ViewedGif viewed = webp ? ViewWebP(path) : ViewGif(path);
        ASSERT_TRUE(viewed.ok) << viewed.error;
        ASSERT_EQ(viewed.frames.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(FirstDifference(viewed.frames[k].picture, expected[k], 320 * scale), "")
                << path << " frame " << k;
        }
        if (webp) {
            continue;
        }
        EXPECT_EQ(viewed.frames[1].width, 299 * scale);
        EXPECT_TRUE(viewed.frames[1].transparent);
        EXPECT_TRUE(viewed.frames[2].transparent);
        EXPECT_FALSE(viewed.frames[3].transparent) << "every colour changed: none can be transparent";
    }
}

TEST_F(GifFiles, MachineTimePutBackShowsThatPictureAndTheAnimationGoesOn) {
    // Retraces 1 to 100, then the machine back at retrace 40 (an undo) and
    // on to 90: 99 + 50 retraces of time, the pictures as they came.
    const std::string path = (dir / "back.gif").string();
    std::string error;
    auto gif = TimelapseWriter::Create(path, TimelapseLook{TimelapseFormat::Gif, 1, 1}, error);
    ASSERT_TRUE(gif) << error;
    std::vector<uint8_t> frame(FrameBytes);
    auto feed = [&](uint64_t r, int picture) {
        DrawPicture(picture, frame.data());
        ASSERT_TRUE(gif->Frame(r * RetracePeriod, frame.data(), DefaultVgaPalette));
    };
    for (uint64_t r = 1; r <= 100; ++r) {
        feed(r, r < 50 ? 1 : 2);
    }
    for (uint64_t r = 40; r <= 90; ++r) {
        feed(r, 1);
    }
    ASSERT_TRUE(gif->Finish(90 * RetracePeriod, error)) << error;
    ViewedGif viewed = ViewGif(path);
    ASSERT_TRUE(viewed.ok) << viewed.error;
    ASSERT_EQ(viewed.frames.size(), 3u);
    EXPECT_EQ(viewed.TotalDelay(), int(Centis(149 * RetracePeriod, 0, 1)));
    std::vector<int> delays{viewed.frames[0].delay, viewed.frames[1].delay, viewed.frames[2].delay};
    EXPECT_EQ(delays, (std::vector<int>{70, 71, 72}));  // 49 retraces, 50 to the jump back, 50 after
    DrawPicture(1, frame.data());
    EXPECT_EQ(FirstDifference(viewed.frames[2].picture, FrameRgb(frame.data(), DefaultVgaPalette), 320), "");
}

TEST_F(GifFiles, AClipsNumberedNameIsItsOwnFromTheStartAndNeverAnotherFilesName) {
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    std::ofstream("m13paint-001.gif") << "mine";
    std::string error;
    // The run's GIF has no file yet, by any spelling of its name.
    auto run = TimelapseWriter::Create("./m13paint-002.gif", TimelapseLook{TimelapseFormat::Gif, 1, 1}, error);
    ASSERT_TRUE(run) << error;
    auto clip = TimelapseWriter::CreateNumbered(".", run.get(), TimelapseLook{}, error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->Path(), "m13paint-003.gif");

    std::vector<uint8_t> frame(FrameBytes);
    for (uint64_t r = 1; r <= 5; ++r) {
        DrawPicture(int(r), frame.data());
        for (TimelapseWriter* gif : {run.get(), clip.get()}) {
            ASSERT_TRUE(gif->Frame(r * RetracePeriod, frame.data(), DefaultVgaPalette));
        }
    }
    // Meanwhile a file of someone else's takes the clip's name.
    std::ofstream("theirs") << "theirs";
    fs::rename("theirs", "m13paint-003.gif");
    for (TimelapseWriter* gif : {clip.get(), run.get()}) {
        ASSERT_TRUE(gif->Finish(6 * RetracePeriod, error)) << error;
    }
    EXPECT_EQ(clip->Path(), "m13paint-004.gif");  // the next free one, past the run's
    EXPECT_EQ(ReadFile(dir / "m13paint-001.gif"), "mine");
    EXPECT_EQ(ReadFile(dir / "m13paint-003.gif"), "theirs");
    for (const char* name : {"m13paint-002.gif", "m13paint-004.gif"}) {
        ViewedGif viewed = ViewGif(name);
        EXPECT_TRUE(viewed.ok) << name << ": " << viewed.error;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4);
    fs::current_path(old);
}

TEST_F(GifFiles, AGifOfNothingOrLeftUnfinishedLeavesNoFile) {
    std::string error;
    auto empty =
        TimelapseWriter::Create((dir / "empty.gif").string(), TimelapseLook{TimelapseFormat::Gif, 1, 1}, error);
    ASSERT_TRUE(empty) << error;
    EXPECT_FALSE(empty->Finish(100 * RetracePeriod, error));
    EXPECT_EQ(error, "nothing was shown");

    auto dropped =
        TimelapseWriter::Create((dir / "dropped.gif").string(), TimelapseLook{TimelapseFormat::Gif, 1, 1}, error);
    ASSERT_TRUE(dropped) << error;
    std::vector<uint8_t> frame(FrameBytes);
    for (uint64_t r = 1; r < 300; ++r) {
        DrawPicture(int(r), frame.data());
        ASSERT_TRUE(dropped->Frame(r * RetracePeriod, frame.data(), DefaultVgaPalette));
    }
    dropped.reset();
    EXPECT_TRUE(fs::is_empty(dir));

    // A process that ends halfway through a GIF takes its temporary file along.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            TimelapseWriter* left =
                TimelapseWriter::Create((dir / "left.gif").string(), TimelapseLook{TimelapseFormat::Gif, 1, 1}, error)
                    .release();
            for (uint64_t r = 1; left != nullptr && r < 300; ++r) {
                DrawPicture(int(r), frame.data());
                left->Frame(r * RetracePeriod, frame.data(), DefaultVgaPalette);
            }
            std::exit(fs::is_empty(dir) ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
