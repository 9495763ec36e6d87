// SPDX-License-Identifier: MIT
// The browser host: it presents the one session to the page. It paces each
// retrace start by the page's time, puts the frame in the page's canvas,
// hands the page's mouse, fingers and keys over as input lines and its asks
// (undo, redo, a picture, the session) to the session, and sleeps while
// nothing changes. Every wait comes down to page_wait, where the page's
// main loop yields to the browser (the build's ASYNCIFY).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../session/input_translator.h"
#include "../session/recorder.h"
#include "../session/session.h"

// What the page asked for: the clock (the page's time of day, or one it was
// given), and the replay it fetched, whose machine lines then replace the
// config's, with its speed.
struct PageOptions {
    MachineConfig config;
    std::unique_ptr<ScriptPlayer> replay;
    int speed = 1;
    int runAhead = 3;  // retraces the picture runs ahead of the machine
    // A kept drawing to go on with: the replay runs unseen, as fast as the
    // machine runs, and hands over where it stopped.
    bool unseen = false;
    int pngScale = 1;  // Save picture's enlargement, 1 to 8
    // A drawing watched live: the replay is its recording so far, and the
    // page feeds it the rest as it comes.
    bool live = false;
    uint32_t replayLines = 0;
    // Snapshots kept beside a kept drawing, newest first, for the replay to
    // resume from (Session::OfferResumePoints).
    std::vector<std::string> resumePoints;
    // The page's own drawing, when its latest snapshot marks its place in
    // it: the replay is then only the rest after the mark.
    std::optional<KeptRecording> kept;
    std::string replayName;
};

// False when the page was given something it cannot run (a bad clock, a
// damaged replay): the page then says why, and nothing is started.
bool ReadPageOptions(PageOptions& options);
// Before the session's PowerOn: the replay the options hold as its script,
// with what it may resume from.
void StartPageReplay(Session& session, PageOptions& options);
// The replay could not be read after all, at PowerOn: the page has said
// why, and the run ends there.
bool ReplayRefused();

class WebHost {
public:
    // After the session's PowerOn: the schedule starts from there, and the
    // page is told where the replay resumed. `recording` is the session's,
    // kept in memory for the page to offer.
    WebHost(Session& session, MemorySink& recording);
    ~WebHost();

    // One retrace start the session stepped to: pace, show, the page's
    // input and asks, and sleep while nothing changes.
    void Retrace();
    // The run is over: the page says so, with the session and what the
    // program left on the text screen (the memory report).
    void Ended();
    // Save picture's enlargement (PageOptions::pngScale).
    void SetPictureScale(int scale) { pictureScale_ = scale; }
    // A drawing watched live: the lines of its first replay, after which
    // the rest is numbered.
    void SetLiveLines(uint32_t lines) { liveLines_ = lines; }

private:
    void TakeOver();
    void AfterRestore();
    void Rebase();
    void Pace();
    void Show();
    void ShowTool();
    void ShowReplayProgress();
    void TakeEvents();
    void TakeKey(const char* code, int32_t modifiers, bool down);
    void FeedLive();

    Session& session_;
    MemorySink& recording_;
    InputTranslator input_;
    std::vector<ScriptCommand> commands_;
    Schedule schedule_;

    bool stale_ = true;         // the session's frame has changed since the canvas took one
    bool forceShow_ = true;     // shown now, however fast the replay
    uint8_t shownMode_ = 0xFF;  // the video mode the canvas shows
    double lastShownMs_ = 0;
    // The replay has handed over (the page is told once it shows that
    // frame): whether it was done (played to its end, taken over, stopped),
    // and whether all of it was played true.
    bool handedOver_ = false;
    bool replayDone_ = false;
    bool replayWhole_ = false;
    uint32_t liveLines_ = 0;  // lines of a drawing watched live, fed so far after the first replay's
    uint8_t rgba_[320 * 200 * 4] = {};
    int pictureScale_ = 1;
    int shownTool_ = -1;         // the tool the page names (0: none)
    std::string shownProgress_;  // how far a watched replay has got, as the page shows it
};
