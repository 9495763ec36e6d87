// SPDX-License-Identifier: MIT
// Dumps of the machine's memory to files.
//
// A new name, or one that is a regular file, is written through a temporary
// file beside it and renamed into place, so a failed write (a full disk, the
// file size limit) leaves nothing and the old file stays whole. A name that
// is something else is never replaced: a FIFO, a character device or a link
// to one of those or to a regular file (such as /dev/stdout) is written into
// as it is; anything else (a folder, a socket, a block device) is refused.
// Error messages show the name escaped, whatever bytes it holds.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

#include "session/picture_session.h"  // PngChoices

// The note a host's signal handler sets when a signal asks the run to end
// (null: none). A dump into a FIFO waits for its reader only until then;
// the handler must be installed without SA_RESTART for the wait to end.
void SetDumpStopNote(const volatile std::sig_atomic_t* note);

// The 64,000 bytes of a 320 x 200 frame: a path ending in ".png" gives an
// 8-bit indexed PNG whose palette is `palette` (256 x red, green, blue, 6 bits
// each), sized and carrying a session as `png` says; any other path gives
// the raw bytes. False with a message on failure.
bool WriteFrameDump(const std::string& path, const uint8_t* frame, const uint8_t* palette, std::string& error,
                    const PngChoices& png = {});
// Raw bytes, as they are.
bool WriteRawDump(const std::string& path, const uint8_t* bytes, size_t count, std::string& error);

// The frame as a PNG under the first free name m13paint-001.png,
// m13paint-002.png, ... in the current folder, `name` set to it. The file is
// written whole first and then claimed by a link that fails on a taken name,
// so two processes saving at once never get the same name, and an existing
// file of that name is never touched.
bool WriteNumberedScreenshot(const uint8_t* frame, const uint8_t* palette, std::string& name, std::string& error,
                             const PngChoices& png = {});

// A file written over a while (a GIF), by the same rules as a dump: Open
// gives the descriptor to write to, which the caller closes before Commit
// gives the file its name, or Abandon leaves nothing of it (a regular file
// written in place emptied).
struct DumpFile {
    int fd = -1;  // the caller's to write and close
    // Kept by the functions below.
    int folder = -1;   // where the temporary lies; -1 when written in place
    std::string temp;  // the temporary, in folder
    std::string base;  // the name it takes, in folder
    int kept = -1;     // a regular file written in place, to empty on failure
    dev_t folderDev = 0;
    ino_t folderIno = 0;
    bool reserved = false;  // base is an empty file made to hold the name
    std::string avoided;    // a name in folder that another file will take
    dev_t placeholderDev = 0;
    ino_t placeholderIno = 0;
};

// False with the reason in `why` when `path` cannot be written.
bool OpenDumpFile(const std::string& path, DumpFile& file, std::string& why);
// The first name m13paint-NNN.EXTENSION in the current folder that no file
// has and that `avoid` (a file being written, or null) will not take,
// reserved at once by an empty file made there exclusively; `name` set to
// it. Two processes never reserve the same name.
bool OpenNumberedDumpFile(const char* extension, const DumpFile* avoid, DumpFile& file, std::string& name,
                          std::string& why);
// The file takes its name. A reserved name goes to it only while the empty
// file still holds it; if another file took its place meanwhile, that one
// stays and the file takes the next free number, `name` set to it.
bool CommitDumpFile(DumpFile& file, std::string& name, std::string& why);
void AbandonDumpFile(DumpFile& file);
