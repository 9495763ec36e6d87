// SPDX-License-Identifier: MIT
// The soak: the real program on a machine of our own, driven for a given
// number of frames by seeded random input, and checked as it goes.
//
// Input comes in episodes, each started only while the program is idle in
// its main loop: motion in bursts, strokes with whatever tool is current
// (kept or cancelled, some of them long), editor sessions, banners closed
// every way they can be, Enter, other keys, pauses. Escape comes only at
// the end. Checked at every retrace:
//   - the pointer is on the screen, and while the program is idle its arrow
//     is drawn where the pointer is;
//   - the tool settings stay in their ranges;
//   - after a cancelled stroke, an editor session or a banner, the picture
//     (the back buffer without the arrow) is byte for byte what it was;
//   - the final Escape ends the program with status 0, in text mode.
// At the end one line reports the counts and the peak memory (VmHWM).
//
//   m13paint-soak [--frames N] [--seed S]   (SOAK_TRACE=1 lists the episodes)
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/lifecycle.h"
#include "app/program.h"
#include "app/tools.h"
#include "frontends/session/session.h"
#include "input/pointer.h"
#include "platform/machine.h"

namespace {

uint64_t FramesWanted = 1'000'000;

const char* EpisodeUnderWay = "start-up";

[[noreturn]] void Fail(uint64_t frame, const char* what) {
    std::fprintf(stderr, "m13paint-soak: frame %" PRIu64 " (%s): %s\n", frame, EpisodeUnderWay, what);
    std::exit(1);
}

// The driver's own generator (splitmix64), so a seed gives the same run on
// every machine.
struct Generator {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // 0..n-1
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
    bool Chance(int percent) { return Below(100) < percent; }
};

uint64_t PeakMemoryKiB() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) {
        return 0;
    }
    char line[256];
    uint64_t kib = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            kib = std::strtoull(line + 6, nullptr, 10);
        }
    }
    std::fclose(f);
    return kib;
}

enum class Episode : uint8_t { None, Motion, Stroke, Editor, Banner, Key, Pause, Ending };

struct Counts {
    uint64_t strokes = 0, cancelled = 0, editors = 0, banners = 0, enters = 0, keys = 0;
    uint64_t restoresChecked = 0;
    uint64_t strokesByTool[14] = {};
};

class SoakMachine {
public:
    explicit SoakMachine(uint64_t seed) : random_{seed} {}

    // At each retrace start, before the program sees it.
    void Retrace() {
        // The main loop reads a key only after KeyPressed; waiting for one
        // means something else is reading the keyboard.
        if (MachineKeyWaitRetraces() > 1000) {
            Fail(Frame(), "the program waits for a key no one sends");
        }
        OnRetrace();
    }

    [[noreturn]] void Finished(int code) {
        if (episode_ != Episode::Ending || !escapeSent_) {
            Fail(Frame(), "the program ended before the final Escape");
        }
        if (code != 0) {
            Fail(Frame(), "the final Escape did not end the program with status 0");
        }
        if (CurrentVideoMode() != 0x03) {
            Fail(Frame(), "the program ended outside text mode 3");
        }
        for (int tool = 1; tool <= 13 && FramesWanted >= 20000; ++tool) {
            if (counts_.strokesByTool[tool] == 0) {
                std::fprintf(stderr, "m13paint-soak: tool %d was never used\n", tool);
                std::exit(1);
            }
        }
        std::printf("frames %" PRIu64 " strokes %" PRIu64 " (cancelled %" PRIu64 ") editors %" PRIu64
                    " banners %" PRIu64 " enters %" PRIu64 " keys %" PRIu64 " restores-checked %" PRIu64
                    " exit %d VmHWM-kB %" PRIu64 "\n",
                    Frame(), counts_.strokes, counts_.cancelled, counts_.editors, counts_.banners, counts_.enters,
                    counts_.keys, counts_.restoresChecked, code, PeakMemoryKiB());
        std::printf("strokes by tool:");
        for (int tool = 1; tool <= 13; ++tool) {
            std::printf(" %" PRIu64, counts_.strokesByTool[tool]);
        }
        std::printf("\n");
        std::fflush(stdout);
        std::exit(0);
    }

    uint64_t Frame() const { return MachineRetraces(); }

    // The picture as the program means it: the back buffer with the pixels
    // under a drawn arrow put back.
    void TakePicture(uint8_t* picture) const {
        std::memcpy(picture, BackBuffer, SurfaceSize);
        if (!PointerShown) {
            return;
        }
        const uint16_t w = PointerX <= 303 ? 16 : static_cast<uint16_t>(320 - PointerX);
        const uint16_t h = PointerY <= 183 ? 16 : static_cast<uint16_t>(200 - PointerY);
        for (uint16_t r = 0; r < h; ++r) {
            std::memcpy(picture + (PointerY + r) * 320 + PointerX, SaveUnder + r * 16, w);
        }
    }

    void CheckArrowDrawn() const {
        const uint16_t w = PointerX <= 303 ? 16 : static_cast<uint16_t>(320 - PointerX);
        const uint16_t h = PointerY <= 183 ? 16 : static_cast<uint16_t>(200 - PointerY);
        for (uint16_t r = 0; r < h; ++r) {
            for (uint16_t c = 0; c < w; ++c) {
                if (PointerOpacity[r * 16 + c] != 0 &&
                    BackBuffer[(PointerY + r) * 320 + PointerX + c] != PointerColors[r * 16 + c]) {
                    Fail(Frame(), "the idle program's arrow is not drawn at the pointer");
                }
            }
        }
    }

    void CheckState() {
        if (PointerX > 319 || PointerY > 199) {
            Fail(Frame(), "the pointer left the screen");
        }
        if (ToolSettings.CurrentTool < 1 || ToolSettings.CurrentTool > 13) {
            Fail(Frame(), "the current tool is no tool");
        }
        for (uint16_t tool = 1; tool <= 13; ++tool) {
            const ToolFacts& facts = ToolCatalogue(tool);
            if (facts.limit != nullptr &&
                (ToolSettings.*facts.limit < facts.minimum || ToolSettings.*facts.limit > facts.maximum)) {
                Fail(Frame(), "a tool setting left its range");
            }
        }
    }

    bool KeysWaiting() const { return BiosReadWord(BiosKeyboardHead) != BiosReadWord(BiosKeyboardTail); }

    void Move(int dx, int dy) { MouseAddMotion(dx, dy); }

    // Motion in bursts: a direction kept for a while, small steps, now and
    // then a throw far past an edge.
    void BurstMotion(bool downOnly = false) {
        if (random_.Chance(8)) {
            burstX_ = random_.Between(-6, 6);
            burstY_ = random_.Between(downOnly ? 0 : -6, 6);
        }
        int dx = burstX_, dy = burstY_;
        if (random_.Chance(2)) {
            dx = random_.Between(-400, 400);
            dy = random_.Between(downOnly ? 0 : -300, 300);
        }
        if (dx != 0 || dy != 0) {
            Move(dx, dy);
        }
    }

    void OnRetrace() {
        if (BackBuffer == nullptr || SnapshotBuffer == nullptr) {
            return;  // still starting up
        }
        CheckState();
        const bool idle = PointerShown;
        if (idle) {
            CheckArrowDrawn();
        }
        if (Frame() > FramesWanted + 20000) {
            Fail(Frame(), "the run did not end after the final Escape");
        }
        if (!idle) {
            busy_ = true;  // the episode under way took the program out of its main loop
        }
        if (episode_ != Episode::None && ++sinceStart_ > 5000) {
            Fail(Frame(), "an episode of input never came to an end");
        }
        Step(idle);
        if (idle && !busy_) {
            TakePicture(idlePicture_);
        }
    }

    void Begin(Episode e, bool expectRestore) {
        static const char* const names[] = {"idle", "motion", "stroke", "editor", "banner", "key", "pause", "ending"};
        EpisodeUnderWay = names[static_cast<int>(e)];
        if (std::getenv("SOAK_TRACE") != nullptr) {
            std::fprintf(stderr, "%" PRIu64 " %s tool %u pointer %u,%u\n", Frame(), EpisodeUnderWay,
                         ToolSettings.CurrentTool, PointerX, PointerY);
        }
        episode_ = e;
        left_ = 0;
        expectRestore_ = expectRestore;
        busy_ = false;
        sinceStart_ = 0;
    }

    // An episode that leaves the main loop is over once the program is
    // idle again with nothing held; then the picture is compared.
    bool Settled(bool idle) {
        if (!busy_) {
            if (sinceStart_ > 10) {
                Fail(Frame(), "the program did not take up the input");
            }
            return false;
        }
        if (!idle || MouseButtonsHeld() != 0) {
            return false;
        }
        busy_ = false;
        if (expectRestore_) {
            TakePicture(picture_);
            if (std::memcmp(picture_, idlePicture_, SurfaceSize) != 0) {
                int left = 320, top = 200, right = -1, bottom = -1, n = 0;
                for (int i = 0; i < SurfaceSize; ++i) {
                    if (picture_[i] != idlePicture_[i]) {
                        ++n;
                        left = std::min(left, i % 320);
                        right = std::max(right, i % 320);
                        top = std::min(top, i / 320);
                        bottom = std::max(bottom, i / 320);
                    }
                }
                std::fprintf(stderr, "m13paint-soak: %d pixels differ, within columns %d-%d, rows %d-%d\n", n, left,
                             right, top, bottom);
                Fail(Frame(), "the picture is not what it was before the cancelled stroke, editor or banner");
            }
            ++counts_.restoresChecked;
        }
        return true;
    }

    void Step(bool idle) {
        switch (episode_) {
            case Episode::None:
                if (!idle || MouseButtonsHeld() != 0 || KeysWaiting()) {
                    return;  // still closing the last one
                }
                if (Frame() >= FramesWanted) {
                    Begin(Episode::Ending, false);
                    return;
                }
                Choose();
                return;
            case Episode::Motion:
                BurstMotion();
                if (--left_ <= 0) {
                    episode_ = Episode::None;
                }
                return;
            case Episode::Pause:
                if (--left_ <= 0) {
                    episode_ = Episode::None;
                }
                return;
            case Episode::Key:
                if (!KeysWaiting()) {
                    episode_ = Episode::None;
                }
                return;
            case Episode::Stroke: StrokeStep(idle); return;
            case Episode::Editor: EditorStep(idle); return;
            case Episode::Banner: BannerStep(idle); return;
            case Episode::Ending: EndingStep(idle); return;
        }
    }

    void Choose() {
        const int pick = random_.Below(100);
        if (pick < 20) {
            Begin(Episode::Motion, false);
            left_ = random_.Between(1, 40);
        } else if (pick < 50) {
            const uint16_t tool = ToolSettings.CurrentTool;
            const bool cancel = random_.Chance(30);
            Begin(Episode::Stroke, cancel);
            ++counts_.strokes;
            counts_.cancelled += cancel;
            ++counts_.strokesByTool[tool];
            // Long strokes now and then; the rubber-band circles and discs
            // take their radius from downward motion.
            // A press must outlast a frame that spans two retraces, or the
            // program, which reads the buttons once a frame, never sees it.
            left_ = random_.Chance(15) ? random_.Between(200, 600) : random_.Between(2, 60);
            radiusTool_ = tool == CircleTool || tool == DiscTool;
            MouseSetButton(0, true);
        } else if (pick < 60) {
            Begin(Episode::Editor, true);
            ++counts_.editors;
            left_ = random_.Between(2, 60);
            MouseSetButton(1, true);
        } else if (pick < 80) {
            Begin(Episode::Banner, true);
            ++counts_.banners;
            left_ = random_.Between(1, 8);
            KeyboardPush(' ', 0x39);
            // Sometimes a second and third Space at once: the second closes
            // the banner, the third is read by the Space loop.
            if (random_.Chance(20)) {
                KeyboardPush(' ', 0x39);
                if (random_.Chance(50)) {
                    KeyboardPush(' ', 0x39);
                }
            }
        } else if (pick < 86) {
            Begin(Episode::Key, false);
            ++counts_.enters;
            KeyboardPush('\r', 0x1C);
        } else if (pick < 89) {
            Begin(Episode::Key, false);
            ++counts_.keys;
            if (random_.Chance(50)) {
                KeyboardPush('a', 0x1E);
            } else {
                KeyboardPush(0, 0x3B);  // F1
            }
        } else {
            Begin(Episode::Pause, false);
            left_ = random_.Between(1, 50);
        }
    }

    void StrokeStep(bool idle) {
        if (left_ > 0) {
            --left_;
            if (radiusTool_ && random_.Chance(70)) {
                Move(random_.Between(-2, 2), random_.Between(-1, 4));
            } else {
                BurstMotion();
            }
            return;
        }
        if (left_ == 0) {
            left_ = -1;
            if (expectRestore_) {
                MouseSetButton(1, true);  // held as the left one goes up: undone
            }
            MouseSetButton(0, false);
            return;
        }
        if (expectRestore_ && MouseButtonsHeld() != 0) {
            if (--left_ < -3) {
                MouseSetButton(1, false);
            }
            return;
        }
        if (Settled(idle)) {
            episode_ = Episode::None;
        }
    }

    void EditorStep(bool idle) {
        if (left_ > 0) {
            --left_;
            if (random_.Chance(5)) {
                Move(random_.Between(-20, 20), random_.Between(-400, 400));
            } else {
                Move(random_.Between(-2, 2), random_.Between(-8, 8));
            }
            return;
        }
        MouseSetButton(1, false);
        if (Settled(idle)) {
            episode_ = Episode::None;
        }
    }

    // A banner waits for input while the back buffer holds it over the
    // picture kept in the snapshot. Once it is taken away the two are the
    // same; a button pressed then would reach the main loop and draw.
    bool BannerUp(bool idle) const { return !idle && std::memcmp(BackBuffer, SnapshotBuffer, SurfaceSize) != 0; }

    // Shown banners are closed by any of the inputs that close one, after a
    // few frames each; motion left or up alone leaves it on screen.
    void BannerStep(bool idle) {
        if (holding_ >= 0) {
            if (--holdLeft_ <= 0) {
                MouseSetButton(holding_, false);
                holding_ = -1;
            }
            return;
        }
        if (Settled(idle)) {
            episode_ = Episode::None;
            return;
        }
        if (--left_ > 0 || !BannerUp(idle) || KeysWaiting()) {
            return;
        }
        left_ = random_.Between(1, 8);
        const int closer = random_.Below(7);
        if (std::getenv("SOAK_TRACE") != nullptr) {
            std::fprintf(stderr, "%" PRIu64 "   closer %d, pointer %u,%u\n", Frame(), closer, PointerX, PointerY);
        }
        switch (closer) {
            case 0:
                Move(random_.Between(-30, 0), random_.Between(-30, 0));  // stays
                break;
            case 1: Move(random_.Between(1, 30), random_.Between(-30, 30)); break;
            case 2: Move(random_.Between(-30, 30), random_.Between(1, 30)); break;
            case 3:
                KeyboardPush('\r', 0x1C);  // dropped: clears nothing
                break;
            case 4:
                KeyboardPush(' ', 0x39);
                if (random_.Chance(30)) {
                    KeyboardPush(' ', 0x39);  // read by the loop: the next banner
                }
                break;
            default:
                holding_ = random_.Below(2);
                holdLeft_ = random_.Between(2, 5);
                MouseSetButton(holding_, true);
                break;
        }
    }

    void EndingStep(bool idle) {
        if (escapeSent_) {
            return;
        }
        if (idle && MouseButtonsHeld() == 0 && !KeysWaiting()) {
            KeyboardPush(0x1B, 0x01);
            escapeSent_ = true;
        }
    }

private:
    Generator random_;
    Episode episode_ = Episode::None;
    int left_ = 0;
    int sinceStart_ = 0;
    bool expectRestore_ = false;
    bool busy_ = false;
    bool radiusTool_ = false;
    bool escapeSent_ = false;
    int holding_ = -1;
    int holdLeft_ = 0;
    int burstX_ = 0, burstY_ = 0;
    Counts counts_;
    uint8_t idlePicture_[SurfaceSize] = {};
    uint8_t picture_[SurfaceSize] = {};
};

}  // namespace

int main(int argc, char** argv) {
    uint64_t seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        char* end = nullptr;
        const unsigned long long v = std::strtoull(argv[i + 1], &end, 10);
        if (*argv[i + 1] == '\0' || *end != '\0' || (name != "--frames" && name != "--seed")) {
            std::fprintf(stderr, "usage: m13paint-soak [--frames N] [--seed S]\n");
            return 2;
        }
        (name == "--frames" ? FramesWanted : seed) = v;
    }
    if (argc % 2 == 0) {
        std::fprintf(stderr, "usage: m13paint-soak [--frames N] [--seed S]\n");
        return 2;
    }
    static SoakMachine machine(seed);
    MachineConfig config;
    config.clock = DosTime{13, 13, 13, 13};
    Session session(M13Program(), config);
    session.WatchFrames(false);
    session.PowerOn();
    while (session.Step()) {
        machine.Retrace();
    }
    machine.Finished(session.Status());
}
