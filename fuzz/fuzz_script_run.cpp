// SPDX-License-Identifier: MIT
// Scripts run through the real program on the headless machine, in process.
// An input is a script; one the reader accepts runs to its end with its
// dumps redirected into a scratch folder and its waits capped, so every run
// is short. The run must end with one of the program's own statuses (0, 1,
// 8), 3 when the script ran out or 4 when a check found another picture,
// with the pointer on the screen.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "frontends/dump.h"
#include "frontends/session/player.h"
#include "frontends/session/script.h"
#include "frontends/session/session.h"
#include "input/pointer.h"

namespace {

// Retraces one run may wait in all; each costs a frame of the program.
constexpr uint64_t MaxRetraces = 400;

std::string Scratch;

[[noreturn]] void Fail(const char* what, int status) {
    std::fprintf(stderr, "fuzz_script_run: %s (status %d)\n", what, status);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/m13-fuzz-run-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::abort();
    }
    Scratch = pattern;
    // libFuzzer ends a timed run through exit(): the folder goes with it.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(Scratch, ignored);
    });
    return 0;
}

// The status of one input's run, or -1 when the reader refuses it.
int RunFuzzScript(std::string_view text) {
    Script script;
    std::string error;
    if (!ParseScript(text, "fuzz.txt", script, error)) {
        return -1;  // the reader's own target covers rejected scripts
    }
    uint64_t budget = MaxRetraces;
    int dumps = 0;
    for (ScriptCommand& c : script.commands) {
        if (c.kind == CommandKind::Wait) {
            c.value = c.value < static_cast<int64_t>(budget) ? c.value : static_cast<int64_t>(budget);
            budget -= static_cast<uint64_t>(c.value);
            if (c.value == 0) {
                c.value = 1;  // one more retrace, the last
            }
        }
    }
    for (std::string& file : script.files) {
        // Never where the script says: anywhere on this machine.
        const bool png = file.size() >= 4 && file.compare(file.size() - 4, 4, ".png") == 0;
        file = Scratch + "/" + std::to_string(dumps++) + (png ? ".png" : ".raw");
    }

    MachineConfig config;
    ApplyMachineLines(script, config);
    auto player = std::make_unique<ScriptPlayer>(std::move(script), "fuzz.txt");
    player->SetDumpWriter([](const ScriptCommand& cmd, const std::string& file, std::string& why) {
        bool screenshot = cmd.kind == CommandKind::Screenshot || cmd.kind == CommandKind::AtExitScreenshot;
        return screenshot ? WriteFrameDump(file, VideoSurface, DacPalette(), why)
                          : WriteRawDump(file, TextPage, TextPageSize, why);
    });
    // Every input from a fresh program: the one power-on clears it.
    Session session(M13Program(), config);
    session.SetScript(std::move(player), Session::ScriptEnd::EndRun);
    session.WatchFrames(false);
    session.PowerOn();
    while (session.Step()) {
    }
    const int status = session.Status();
    if (status != 0 && status != 1 && status != 3 && status != 4 && status != 8) {
        Fail("a run ended with a status of no kind the program gives", status);
    }
    if (PointerX > 319 || PointerY > 199) {
        Fail("the pointer left the screen", status);
    }
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(Scratch, ignored)) {
        std::filesystem::remove(entry.path(), ignored);
    }
    return status;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunFuzzScript(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
