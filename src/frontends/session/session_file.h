// SPDX-License-Identifier: MIT
// Recordings on disk: the file a session is written to, and the folder
// where every window session is kept.
#pragma once

#include <memory>
#include <string>

#include "recorder.h"

// The whole file at `path` as text, gzip-compressed or not, up to
// MaxScriptBytes. False with a message ("cannot read script ...") otherwise.
bool ReadScriptFile(const std::string& path, std::string& text, std::string& error);

// A new file at `path` (replaced if it exists), gzip-compressed when
// `compress`. Null, with a message, when it cannot be created.
std::unique_ptr<SessionSink> CreateSessionFile(const std::string& path, bool compress, std::string& error);

// How many kept sessions stay: the newest.
constexpr size_t KeptSessions = 20;

// $XDG_DATA_HOME/m13paint/sessions, by default ~/.local/share/m13paint/sessions;
// empty when neither XDG_DATA_HOME nor HOME says where.
std::string SessionsFolder();
// A fresh name there for a session starting now (the folder is made); empty
// with a message when it cannot be made.
std::string NewSessionPath(const std::string& folder, std::string& error);
// Removes all but the newest `keep` kept sessions.
void PruneSessions(const std::string& folder, size_t keep);
// The newest kept session, or empty.
std::string NewestSession(const std::string& folder);
