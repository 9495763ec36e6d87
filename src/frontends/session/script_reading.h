// SPDX-License-Identifier: MIT
// What a file given as a script is taken for, and how much of it is read:
// one set of rules for the native program and the page alike. A file
// someone sent is read within these limits whatever it claims, so that a
// few kilobytes of compressed data can never ask for gigabytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class ScriptFileKind : uint8_t {
    Script,     // plain lines, a person's own: its dump lines write files
    Recording,  // its first line is a session's header: input and checks only
    Picture,    // a PNG: the session it carries is a recording, header line or not
};

// Whose file is read: one that anybody may have sent, within the limits
// below, or a kept session of the person's own, which this program wrote into
// their private folder and which is read whatever its length, so that a long
// afternoon of drawing always goes on.
enum class FileOrigin : uint8_t { Sent, OwnKeptSession };

// The most bytes read of each kind, after any gzip around it is taken off.
constexpr uint64_t MaxScriptBytes = 16u << 20;
// About seven hours of continuous drawing (4.4 MB of text an hour).
constexpr uint64_t MaxRecordingBytes = 32u << 20;
// A picture's own pixels and the session inside it, compressed.
constexpr uint64_t MaxPictureBytes = MaxRecordingBytes + (8u << 20);

// A recording's header must end within this many first bytes, so that a
// reader knows what a file is (and how much of it to read) from its start.
constexpr size_t KindBytes = 4096;

// What a file is from its first bytes: `start` holds the whole file or at
// least KindBytes + 1 of it.
ScriptFileKind KindOfFile(std::string_view start);
// The most bytes of a file of `kind` that are read.
uint64_t MaxFileBytes(ScriptFileKind kind, FileOrigin origin = FileOrigin::Sent);

// "NAME: not a recording or a picture with a session", NAME as shown.
std::string NotARecording(std::string_view shown);

// The script in `text`, the bytes of a whole file as read (a reader reads
// no more than MaxFileBytes of its kind and one byte, which is refused): a
// picture's bytes give way to the session it carries. Its kind goes into
// `kind`. False, with one line naming `shown` and the limit or the fault,
// for a file too large or not a script at all.
bool ScriptFromFile(std::string& text, std::string_view shown, ScriptFileKind& kind, std::string& error,
                    FileOrigin origin = FileOrigin::Sent);
