// Words of a user's input as an error message shows them.
#pragma once

#include <string>
#include <string_view>

// Bytes outside printable ASCII as \xHH, and no more than 40 of them ("..."
// after), so that a stray binary file neither drives the terminal nor floods it.
std::string ShownWord(std::string_view word);
