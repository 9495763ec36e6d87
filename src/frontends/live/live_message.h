// SPDX-License-Identifier: MIT
// The messages of a drawing sent live, as docs/live.md describes them: the
// recording's text from an offset, in the compact form when it can be,
// sealed with AES-GCM under a key only the viewer's link holds. The page's
// viewers open them; the relay between reads their first byte alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The first byte of a message: a part goes on from an offset, a whole one
// replaces everything before it.
enum class LiveKind : uint8_t { Part = 0, Whole = 1 };

constexpr size_t LiveKeyBytes = 16;    // AES-128
constexpr size_t LiveNonceBytes = 12;  // a prefix of 8 random bytes a connection, then a counter of 4
constexpr size_t LivePrefixBytes = 8;
constexpr size_t LiveNameBytes = 16;  // a room's name and the drawer's token, before base64url

// `bytes` in base64url without padding, as links carry them.
std::string Base64url(std::string_view bytes);
// `count` bytes from the system's generator; false when it has none.
bool RandomBytes(size_t count, std::string& out);

// The recording's compact form, which expands back to the same bytes; none
// for a text whose last line has no end.
std::optional<std::string> CompactForm(std::string_view text);

// One message sealed, whole from the text's start or a part from `from`:
// its first byte, the nonce (all of it for a whole one, its counter for a
// part), and the sealed text from `from` with the retrace `runsTo` the
// drawer's machine stands at. Empty when it cannot be sealed.
std::string SealLiveMessage(std::string_view key, LiveKind kind, const uint8_t (&nonce)[LiveNonceBytes], uint64_t from,
                            uint64_t runsTo, std::string_view text);
