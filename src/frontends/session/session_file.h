// SPDX-License-Identifier: MIT
// Recordings on disk: the file a session is written to, and the folder
// where every window session is kept.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "player.h"
#include "recorder.h"
#include "script_reading.h"
#include "session.h"

// The script in the file at `path`, gzip-compressed or not, read within
// the limits of script_reading.h: a PNG gives the recording it carries.
// What kind of file it was goes into `kind` when given. False with one
// line ("cannot read script ...", or ScriptFromFile's) otherwise.
bool ReadScriptFile(const std::string& path, std::string& text, std::string& error, ScriptFileKind* kind = nullptr,
                    FileOrigin origin = FileOrigin::Sent);

// A recording at `path`, gzip-compressed when `compress`, by the keeper's
// rules: a new name is made at once and written there, flushed each second
// of the session; an existing file is replaced only at Close, by the whole
// new recording (a run killed outright leaves the old one as it was). Null,
// with a message, when it cannot be created.
std::unique_ptr<SessionSink> CreateSessionFile(const std::string& path, bool compress, std::string& error);

// Whether a recording can be kept at `path`: an undo cuts it back and tells
// it anew, which a pipe, a FIFO or a device cannot take (its reader would
// get the session twice). False, with why, for those; looked at without
// opening, which would wait for a FIFO's reader.
bool RewritablePath(const std::string& path, std::string& error);

// How many kept sessions stay: the newest that hold input.
constexpr size_t KeptSessions = 20;
// A person's drawings are theirs: the folder and the sessions are private.
constexpr mode_t SessionsFolderMode = 0700;
constexpr mode_t KeptSessionMode = 0600;

// $XDG_DATA_HOME/m13paint/sessions, by default ~/.local/share/m13paint/sessions;
// empty when neither XDG_DATA_HOME nor HOME says where.
std::string SessionsFolder();
// A new kept session there, begun at `began`, named by that time in UTC
// (YYYYMMDD-HHMMSS.mmmZ-PID.m13s.gz) and created only if that name is new
// (another is chosen if not); the folder is made (its parents 0755). It is
// held while the file stays open, so that no rotation removes it. Null,
// with a message, when it cannot be made; `path` is then empty.
std::unique_ptr<SessionSink> CreateKeptSession(
    const std::string& folder, std::string& path, std::string& error,
    std::chrono::system_clock::time_point began = std::chrono::system_clock::now());

// A window's kept session, made only once `ready` says the run is worth
// keeping (it has a window and its first input): until then its text is
// held in memory, so that a start that fails or takes no input leaves
// nothing and prunes nothing. Looked at on each flush and at the close;
// once made, the folder is pruned. A session that cannot be kept gets one
// warning and the run goes on unkept (a --record beside it too).
class PendingKeptSession final : public SessionSink {
public:
    PendingKeptSession(std::string folder, std::function<bool()> ready);
    ~PendingKeptSession() override;
    // The file, once made; empty before.
    const std::string& Path() const { return path_; }
    // Whether the file was made and took the whole session: not given up.
    bool Kept() const { return !path_.empty() && !givenUp_; }

    bool Write(std::string_view text, std::string& error) override;
    bool Flush(std::string& error) override;
    bool Close(std::string& error) override;
    bool Rewind(std::string& error) override;
    bool Mark(SinkMark& mark, std::string& error) override;
    bool TruncateTo(const SinkMark& mark, std::string& error) override;
    bool Adopt(const CompressedStart& start, std::string& error) override;

private:
    void MakeWhenReady();
    void GiveUp(const std::string& error);
    // The file from its start: what was adopted, then the text held.
    bool WriteStart(std::string& error);

    std::string folder_;
    std::function<bool()> ready_;
    std::chrono::system_clock::time_point began_;
    std::string held_;  // the text before the file was made (after what was adopted)
    // A start adopted before the file was made, its bytes and the end of
    // its text kept for it (its text is not).
    bool adopted_ = false;
    std::string adoptedStored_, adoptedWindow_;
    uint32_t adoptedStoredCrc_ = 0;
    CompressedStart adoptedStart_;
    std::unique_ptr<SessionSink> file_;
    std::string path_;
    bool done_ = false;  // takes nothing more: closed, or given up
    bool givenUp_ = false;
};

// Whether the kept session at `path` is a recording that holds input: read
// only up to its first input line.
bool KeptSessionHoldsInput(const std::string& path);
// Removes the kept sessions beyond the newest `keep` that hold input, and
// the empty or unreadable ones older than the newest that does; never one
// a running m13paint still writes.
void PruneSessions(const std::string& folder, size_t keep);
// The kept sessions, newest first, by the time each began.
std::vector<std::string> KeptSessionsNewestFirst(const std::string& folder);
// When the kept session `path` began, in milliseconds since the epoch, from
// its name; -1 when its name does not say.
int64_t KeptSessionStart(const std::string& path);

// Snapshots kept beside a kept session, for --continue to resume from
// rather than replay it from power-on: SESSION.BUILD.RETRACE.m13snap, by
// the session's name without its suffix, the build that made it (the
// first digits of its id) and the retrace it stands at. Only a session's
// own folder holds them, never a file someone sent.
//
// `points` (newest first, each at the retrace `retraces` gives) kept beside
// the kept session `session`, each whole or not at all, by the keeper's
// rules; the others beside it go. Failures are only skipped: a session
// without them replays from power-on.
void KeepResumePoints(const std::string& session, const std::vector<std::string>& points,
                      const std::vector<uint64_t>& retraces);
// The snapshots this build kept beside `session`, newest first, each read
// only up to a bound.
std::vector<std::string> ReadResumePoints(const std::string& session);
// The bytes of the kept session `path` before the place `mark` holds in
// it (a mark of the recording written there, as a resume point keeps it),
// when the file still holds there what was written before the mark and
// `text`, the file's text read whole, begins with what it held: the rest
// of the text is then all that is new. False otherwise.
bool KeptBytesBeforeMark(const std::string& path, std::string_view text, const RecordingMark& mark,
                         std::string& stored);
// The kept session `path`, read whole into `text`, as the replay of the
// rest after the mark its latest snapshot (the first of `points`, newest
// first) holds, where the file still holds there what was written before
// it: only that rest is parsed, and `kept` gets what the session needs to
// resume there (Session::OfferResumeAfterMark), `text` moved into it, and
// `config` the recording's machine. Null, nothing changed, when it cannot.
std::unique_ptr<ScriptPlayer> KeptRestAfterSnapshot(const std::string& path, std::string& text,
                                                    const std::vector<std::string>& points, MachineConfig& config,
                                                    KeptRecording& kept);
// The whole kept recording `text` (of `path`) as a replay up to the Escape
// that ended it; null with the parse's message.
std::unique_ptr<ScriptPlayer> WholeKeptRecording(const std::string& path, const std::string& text, std::string& error);
// For a recording someone named (a picture's session too), which is
// untrusted: the snapshots of this build kept in the sessions folder
// `folder` beside the kept sessions whose text begins as `text` does
// (the same drawing, of which the recording may be a part), newest session
// first, each's newest first; at most those of MatchedSessions sessions.
// Only the folder's own files are read for a machine: the recording's lines
// must still be found to be those before a snapshot (Session::Resume).
std::vector<std::string> ResumePointsForRecording(const std::string& folder, std::string_view text);
// How much of the text's start is compared, and how many sessions' snapshots
// are offered at most.
constexpr size_t MatchedStartBytes = size_t{1} << 16;
constexpr size_t MatchedSessions = 3;
// How many are kept beside a session: the latest and older ones.
constexpr size_t KeptResumePoints = 3;
// The largest snapshot file read: the latest holds the lines before it,
// some 14 MB after eight hours of continuous drawing.
constexpr size_t MaxResumePointBytes = size_t{128} << 20;
