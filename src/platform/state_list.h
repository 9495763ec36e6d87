// SPDX-License-Identifier: MIT
// A module's list of its own variables, kept beside them in its source file,
// so that whatever saves, restores or clears them sees a variable from the
// day it is added. Only writable variables can be listed: the address of a
// const one does not convert to void*.
#pragma once

#include <cstddef>
#include <span>
#include <type_traits>

struct StateVariable {
    void* address;
    size_t bytes;
    const char* name;  // as written in the module, for the check that finds one left out
    bool pointer;      // an address, which another run of the program may have elsewhere
};

using StateList = std::span<const StateVariable>;

#define M13_STATE(name) \
    (StateVariable{&(name), sizeof(name), #name, std::is_pointer_v<std::remove_cvref_t<decltype(name)>>})
