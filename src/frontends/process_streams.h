// SPDX-License-Identifier: MIT
// What a run asks of its process before anything else, so that writes go
// where they should and fail the way every other failure does.
#pragma once

// The first thing main does: any of descriptors 0, 1 and 2 that is closed
// is opened on /dev/null, so that no file or connection opened later takes
// its number and receives what was meant for a standard stream; writes past
// the file size limit fail with EFBIG instead of killing the process; and
// at exit, output lost on standard output is reported on standard error.
void PrepareProcess();

// Writes past the file size limit fail with EFBIG, as any failed write,
// instead of SIGXFSZ ending the process and leaving half a file.
void LetWritesFailPastFileSizeLimit();

// Sends the signals that ask a run to end (SIGTERM, SIGINT, SIGHUP) to
// `note`, which should only note which one came. The calls they interrupt
// are not restarted: a wait (a dump waiting for a FIFO's reader, a sleep)
// returns with EINTR, so the run sees the note and ends instead of waiting on.
void CatchStopSignals(void (*note)(int));

// Flushes standard output: true when all that was written to it went out;
// otherwise false, said once on standard error.
bool FlushStandardOutput();
