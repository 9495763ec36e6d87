// SPDX-License-Identifier: MIT
// Recordings on disk: the file a session is written to, and the folder
// where every window session is kept.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "recorder.h"

// The whole file at `path` as text, gzip-compressed or not, up to
// MaxScriptBytes unless it is a recording (its first line says so), which
// is read whatever its size; a PNG gives the recording it carries. False
// with a message ("cannot read script ...", or NotARecording's) otherwise.
bool ReadScriptFile(const std::string& path, std::string& text, std::string& error);
// "PATH: not a recording or a picture with a session".
std::string NotARecording(const std::string& path);

// A new file at `path` (replaced if it exists), gzip-compressed when
// `compress`. Null, with a message, when it cannot be created.
std::unique_ptr<SessionSink> CreateSessionFile(const std::string& path, bool compress, std::string& error);

// Whether a recording can be kept at `path`: an undo cuts it back and tells
// it anew, which a pipe, a FIFO or a device cannot take (its reader would
// get the session twice). False, with why, for those; looked at without
// opening, which would wait for a FIFO's reader.
bool RewritablePath(const std::string& path, std::string& error);

// How many kept sessions stay: the newest.
constexpr size_t KeptSessions = 20;

// $XDG_DATA_HOME/m13paint/sessions, by default ~/.local/share/m13paint/sessions;
// empty when neither XDG_DATA_HOME nor HOME says where.
std::string SessionsFolder();
// A new kept session there, begun now, named by the time in UTC
// (YYYYMMDD-HHMMSS.mmmZ-PID.m13s.gz) and created only if that name is new
// (another is chosen if not); the folder is made. It is held while the
// file stays open, so that no rotation removes it. Null, with a message,
// when it cannot be made; `path` is then empty.
std::unique_ptr<SessionSink> CreateKeptSession(const std::string& folder, std::string& path, std::string& error);
// Removes all but the newest `keep` kept sessions, except those a running
// m13paint still writes.
void PruneSessions(const std::string& folder, size_t keep);
// The kept sessions, newest first, by the time each began.
std::vector<std::string> KeptSessionsNewestFirst(const std::string& folder);
// When the kept session `path` began, in milliseconds since the epoch, from
// its name; -1 when its name does not say.
int64_t KeptSessionStart(const std::string& path);
