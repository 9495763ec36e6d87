// SPDX-License-Identifier: MIT
// Sessions made in process through the one session engine, as a window
// makes them, and what tells one machine from another. Header-only: its
// users link the program themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/fresh_start.h"
#include "app/program.h"
#include "frontends/session/session.h"
#include "platform/run.h"
#include "support/script_line.h"

// The recording of a session whose input at each retrace `input` gives,
// ended by an Escape at retrace `retraces`.
inline std::string RecordSession(const MachineConfig& config, uint64_t retraces,
                                 const std::function<std::vector<ScriptCommand>(uint64_t)>& input) {
    auto sink = std::make_unique<MemorySink>();
    MemorySink* text = sink.get();
    Session session(M13Program(), config);
    session.SetRecorder(std::make_unique<Recorder>(std::move(sink), "memory"));
    session.PowerOn();
    while (session.Step()) {
        std::vector<ScriptCommand> lines = input(session.Retrace());
        if (session.Retrace() == retraces) {
            lines.push_back(ScriptLine(CommandKind::Key, 0x1B, 0x01));
        }
        for (const ScriptCommand& cmd : lines) {
            session.Input(cmd);
        }
    }
    return text->Text();
}

// Input for RecordSession: the pointer moving at every retrace, a stroke
// every 240 retraces, the next tool every 960 and a clear every 2400.
inline std::vector<ScriptCommand> StrokesToolsAndClears(uint64_t r) {
    std::vector<ScriptCommand> lines{ScriptLine(CommandKind::Move, r % 2 ? 3 : -2, r % 3 ? 2 : -3)};
    if (r % 240 == 10) lines.push_back(ScriptLine(CommandKind::Press, 0));
    if (r % 240 == 220) lines.push_back(ScriptLine(CommandKind::Release, 0));
    if (r % 960 == 230) lines.push_back(ScriptLine(CommandKind::Key, ' ', 0x39));
    if (r % 2400 == 235) lines.push_back(ScriptLine(CommandKind::Key, 0x0D, 0x1C));
    return lines;
}

// A session of the program that keeps undo (restored from snapshots or,
// without `snapshots`, from power-on), recorded into memory: `recording`
// is told where its text is.
inline std::unique_ptr<Session> UndoableSession(const MachineConfig& config, bool snapshots,
                                                const MemorySink*& recording) {
    auto session = std::make_unique<Session>(M13Program(), config);
    session->KeepUndo(true);
    session->UseSnapshots(snapshots);
    auto sink = std::make_unique<MemorySink>();
    recording = sink.get();
    session->SetRecorder(std::make_unique<Recorder>(std::move(sink), "memory"));
    return session;
}

// Everything a machine's future depends on, as it stands now.
struct MachineSeen {
    uint64_t retrace = 0;
    std::vector<uint8_t> frame;  // VideoSurface and DAC
    std::vector<uint8_t> devices;
    std::vector<uint8_t> program;
    bool operator==(const MachineSeen&) const = default;
};

inline MachineSeen SeeMachine() {
    MachineSeen seen;
    seen.retrace = MachineRetraces();
    seen.frame.assign(VideoSurface, VideoSurface + 64000);
    seen.frame.insert(seen.frame.end(), DacPalette(), DacPalette() + 768);
    seen.devices = DeviceState();
    seen.program.resize(ProgramStateBytes());
    SaveProgramState(seen.program.data());
    return seen;
}
