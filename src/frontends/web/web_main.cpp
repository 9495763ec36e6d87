// SPDX-License-Identifier: MIT
// m13paint's entry in the browser: the page's options, the one session
// (recorded in memory for the page to offer, undoable, a replay played in
// first), and the host presenting it a retrace at a time until the run ends.
#include <memory>

#include "app/program.h"
#include "frontends/web/web_host.h"

int main() {
    PageOptions options;
    if (!ReadPageOptions(options)) {
        return 0;  // the page says what it could not run
    }
    Session session(M13Program(), options.config);
    session.KeepUndo(true);
    session.SetRunAhead(options.runAhead);
    // The recorder keeps its sink after the end: the session is there to
    // download then too.
    auto sink = std::make_unique<MemorySink>();
    MemorySink& recording = *sink;
    session.SetRecorder(std::make_unique<Recorder>(std::move(sink), "in the page"));
    StartPageReplay(session, options);
    session.PowerOn();
    if (ReplayRefused()) {
        return 0;  // the page says what it could not run
    }
    WebHost host(session, recording);
    host.SetPictureScale(options.pngScale);
    host.SetLiveLines(options.replayLines);
    while (session.Step()) {
        host.Retrace();
    }
    host.Ended();
    return 0;
}
