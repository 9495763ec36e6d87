/*
 * Plays the script's due lines at power-on and at each retrace start, and sends each way a run
 * stops here through End, with status 2 for a failed dump, 3 for a script that ran out, 4 for a
 * failed check, or the program's own code.
 */
#include "scripted_host.h"

#include <cstdio>
#include <cstdlib>

void ScriptedHost::PoweredOn() { RunScript(); }

void ScriptedHost::RunScript() {
    if (player_ == nullptr) {
        return;
    }
    switch (player_->RunDue()) {
        case ScriptPlayer::Stop::None: return;
        // End never returns, so this case cannot fall into the next.
        case ScriptPlayer::Stop::DumpFailed: std::fprintf(stderr, "m13paint: %s\n", player_->Message().c_str()); End(2);
        case ScriptPlayer::Stop::CheckFailed:
            std::fprintf(stderr, "m13paint: %s\n", player_->Message().c_str());
            End(4);
    }
}

void ScriptedHost::RetraceBegins(uint64_t retrace) {
    RunScript();
    if (generator_) {
        generator_(retrace);
    }
}

void ScriptedHost::TimePasses(TimePass pass) {
    if (endWhenDone_ && player_ != nullptr && player_->Done()) {
        std::fprintf(stderr, "m13paint: script %s ended; the program was still running\n", player_->Name().c_str());
        End(3);
    }
    if (timeHook_) {
        timeHook_(pass);
    }
}

void ScriptedHost::VideoModeChanged(uint8_t mode) {
    if (modeHook_) {
        modeHook_(mode);
    }
}

void ScriptedHost::Exit(uint8_t code) { End(code); }

void ScriptedHost::End(int status) {
    // A failed at-exit dump replaces whatever status came in, so even a failed check's 4 becomes
    // 2.
    if (player_ != nullptr && !player_->WriteAtExitDumps()) {
        status = 2;
    }
    std::fflush(stdout);
    finish_(status);
    std::abort();  // finish never returns
}
