// SPDX-License-Identifier: MIT
#include "script_reading.h"

#include "../messages.h"
#include "picture_session.h"
#include "script.h"

namespace {

// The shift rounds down to whole mebibytes: 33554432 bytes give 32. UINT64_MAX is never shown,
// since no size can exceed it.
std::string Mebibytes(uint64_t bytes) { return Say(Text::Mebibytes, {std::to_string(bytes >> 20)}); }

Text KindText(ScriptFileKind kind) {
    switch (kind) {
        case ScriptFileKind::Recording: return Text::KindRecording;
        case ScriptFileKind::Picture: return Text::KindPicture;
        default: return Text::KindScript;
    }
}

}  // namespace

ScriptFileKind KindOfFile(std::string_view start) {
    if (LooksLikePng(reinterpret_cast<const uint8_t*>(start.data()), start.size())) {
        return ScriptFileKind::Picture;
    }
    const size_t end = start.substr(0, KindBytes).find('\n');
    // Only the first 4096 bytes are searched. A shorter file without a newline is a single line
    // and is still tested, so callers must pass KindBytes + 1 bytes for a longer one to be told
    // apart.
    if (end == std::string_view::npos && start.size() > KindBytes) {
        return ScriptFileKind::Script;  // a first line this long is no header
    }
    return DeclaresRecording(start.substr(0, end)) ? ScriptFileKind::Recording : ScriptFileKind::Script;
}

uint64_t MaxFileBytes(ScriptFileKind kind, FileOrigin origin) {
    switch (kind) {
        // UINT64_MAX lifts the limit for recordings alone; a kept session's origin changes nothing
        // for pictures or plain scripts.
        case ScriptFileKind::Recording: return origin == FileOrigin::OwnKeptSession ? UINT64_MAX : MaxRecordingBytes;
        case ScriptFileKind::Picture: return MaxPictureBytes;
        default: return MaxScriptBytes;
    }
}

std::string NotARecording(std::string_view shown) { return Say(Text::NotARecording, {shown}); }

bool ScriptFromFile(std::string& text, std::string_view shown, ScriptFileKind& kind, std::string& error,
                    FileOrigin origin) {
    // Set before any refusal, so the caller has the kind on failure too; it stays Picture once the
    // text is replaced by its session.
    kind = KindOfFile(text);
    const std::string name(shown);
    if (text.size() > MaxFileBytes(kind, origin)) {
        error = Say(Text::FileLargerThan, {name, Mebibytes(MaxFileBytes(kind, origin)), Say(KindText(kind))});
        return false;
    }
    if (kind == ScriptFileKind::Picture) {
        std::string recording, why;
        // The session is unpacked into its own string, held to MaxRecordingBytes whatever the
        // origin, so `text` keeps the picture's bytes unless one is found.
        switch (SessionFromPng(reinterpret_cast<const uint8_t*>(text.data()), text.size(), MaxRecordingBytes, recording,
                               why)) {
            case PictureSession::Found: text = std::move(recording); return true;
            case PictureSession::TooLarge:
                error = Say(Text::SessionLargerThan, {name, Mebibytes(MaxRecordingBytes)});
                return false;
            case PictureSession::Damaged: error = NotARecording(shown) + " (" + why + ")"; return false;
            default: error = NotARecording(shown); return false;
        }
    }
    // Scripts are text: a NUL on the first line means another kind of file
    // (a JPEG, a GIF), better named as such than as an unknown command. A
    // NUL further on is a script's fault, named by its line.
    const std::string_view head = std::string_view(text).substr(0, KindBytes);
    // Without a newline, find gives npos and the whole head, up to 4096 bytes, is searched for a
    // NUL.
    if (head.substr(0, head.find('\n')).find('\0') != std::string_view::npos) {
        error = NotARecording(shown);
        return false;
    }
    return true;
}
