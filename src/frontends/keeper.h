// SPDX-License-Identifier: MIT
// The keeper: the one place that decides how m13paint writes a file
// (recordings, kept sessions, pictures, GIFs, dumps).
//
// - A file is replaced only by a whole new one: an existing regular file is
//   written through a temporary beside it and renamed over it once whole,
//   so that a failed or interrupted write leaves the old one as it was.
// - A name that is something else is never replaced: a FIFO, a character
//   device or a link to one of those or to a regular file (such as
//   /dev/stdout) is written into as it is; anything else (a folder, a
//   socket, a block device) is refused.
// - No run writes onto a file it reads: the files a run reads are noted,
//   and a write that would land on one of them (the same file by device and
//   inode, however named) is refused, naming both; so is one onto a file
//   the run is writing already, which the later of the two would replace.
// - Folders made for m13paint's own files are 0755 whatever the umask, but
//   for a private last one.
// Error messages show names escaped, whatever bytes they hold.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <string>

// The note a host's signal handler sets when a signal asks the run to end
// (null: none). A write into a FIFO waits for its reader only until then;
// the handler must be installed without SA_RESTART for the wait to end.
void SetOutputStopNote(const volatile std::sig_atomic_t* note);

// What is known of a file being written. Open gives the descriptor to
// write to, which the caller closes before Commit gives the file its name,
// or Abandon leaves nothing of it (a regular file written in place
// emptied).
struct OutputFile {
    int fd = -1;  // the caller's to write and close
    // Kept by the functions below.
    int folder = -1;   // where the file lies; -1 when written in place
    std::string temp;  // the temporary, in folder; empty for a file made at its name
    std::string base;  // the name it takes, in folder
    int kept = -1;     // a regular file written in place, to empty on failure
    dev_t folderDev = 0;
    ino_t folderIno = 0;
    bool reserved = false;     // base is an empty file made to hold the name
    bool created = false;      // base was made new, at once, by this file
    std::string avoided;       // a name in folder that another file will take
    std::string numbered;      // the extension of a name numbered only at Commit
    dev_t placeholderDev = 0;  // the reserved or created file
    ino_t placeholderIno = 0;
    int id = 0;  // its entry among the files being written
};

enum class OutputKind {
    // Made whole, then named: a new name too is written through a temporary,
    // so that a failed write leaves nothing (pictures, GIFs, dumps).
    Whole,
    // Grows over the run and is readable at each flush (a recording): a new
    // name is made at once, exclusively, and written there, so that a run
    // killed outright leaves what it had flushed.
    Growing,
};

// False with the reason in `why` when `path` cannot be written.
bool OpenOutputFile(const std::string& path, OutputFile& file, std::string& why, OutputKind kind = OutputKind::Whole);
// A file made new at `path` with `mode` (the umask aside), exclusively, and
// written there: false with errno EEXIST when the name is taken.
bool OpenNewOutputFile(const std::string& path, mode_t mode, OutputFile& file, std::string& why);
// The first name m13paint-NNN.EXTENSION in `folder` that no file has and
// that `avoid` (a file being written, or null) will not take, reserved at
// once by an empty file made there exclusively; `name` set to its path
// (PathInFolder). Two processes never reserve the same name. The folder and
// those above it are made when missing, as MakeFolders makes them.
bool OpenNumberedOutputFile(const std::string& folder, const char* extension, const OutputFile* avoid, OutputFile& file,
                            std::string& name, std::string& why);
// The same, numbered only at Commit: the first free name then, claimed by a
// link that fails on a taken name, so that two processes saving at once
// never get the same name and an existing file is never touched.
bool OpenOutputFileNumberedLater(const std::string& folder, const char* extension, OutputFile& file, std::string& why);
// `name` in `folder`: the name alone for the current folder (empty or ".").
std::string PathInFolder(const std::string& folder, const std::string& name);
// The file takes its name. A reserved name goes to it only while the empty
// file still holds it; if another file took its place meanwhile, that one
// stays and the file takes the next free number, `name` set to it.
bool CommitOutputFile(OutputFile& file, std::string& name, std::string& why);
void AbandonOutputFile(OutputFile& file);
// Every file still being written left as if never begun: for a run that
// ends at start-up (no window could open) and leaves nothing.
void AbandonUnfinishedOutputs();

// Notes that this run reads `path` (`option` says how: "--replay"), so that
// nothing it writes lands there. Empty, or the refusal when a file already
// being written is that one ("cannot write NAME: it is the file --replay
// PATH reads").
std::string NoteInputFile(const std::string& option, const std::string& path);
// Notes that this run reads its standard input, when that is a file, so
// that nothing it writes lands there.
void NoteStandardInput();
// The reason writing to `path` is refused because this run reads it ("it
// is the file --replay PATH reads"); empty when it is not such a file.
std::string ReadByThisRun(const std::string& path);

// Makes the folder `path` and those above it that are missing: 0755 (the
// umask aside), the last one `lastMode`. False with the reason in `why`.
bool MakeFolders(const std::string& path, mode_t lastMode, std::string& why);
