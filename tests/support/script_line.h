// SPDX-License-Identifier: MIT
// One parsed script line, made in code: the input a session test or
// benchmark feeds the player without writing a script's text.
#pragma once

#include <cstdint>

#include "frontends/session/script.h"

inline ScriptCommand ScriptLine(CommandKind kind, int64_t value, int32_t value2 = 0) {
    ScriptCommand cmd;
    cmd.kind = kind;
    cmd.value = value;
    cmd.value2 = value2;
    return cmd;
}
