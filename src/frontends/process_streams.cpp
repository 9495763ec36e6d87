// SPDX-License-Identifier: MIT
#include "process_streams.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "messages.h"

namespace {

bool lossReported = false;

void KeepStandardStreamsOpen() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free number is the one closed; nothing can be done
        // where /dev/null is missing, and nothing goes wrong until a file
        // takes the number.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

void ReportLostOutput() { FlushStandardOutput(); }

}  // namespace

void PrepareProcess() {
    KeepStandardStreamsOpen();
    LetWritesFailPastFileSizeLimit();
    std::atexit(ReportLostOutput);
}

void LetWritesFailPastFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

void CatchStopSignals(void (*note)(int)) {
    struct sigaction stop {};
    stop.sa_handler = note;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0;  // no SA_RESTART
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &stop, nullptr);
    }
}

bool FlushStandardOutput() {
    errno = 0;
    bool flushed = std::fflush(stdout) == 0;
    int err = errno;
    if (flushed && !std::ferror(stdout)) {
        return true;
    }
    if (!lossReported) {
        lossReported = true;
        // A failure seen earlier has left only the error flag, not its cause.
        if (!flushed && err != 0) {
            std::fprintf(stderr, "m13paint: %s\n", Say(Text::CannotWriteOutputWhy, {std::strerror(err)}).c_str());
        } else {
            std::fprintf(stderr, "m13paint: %s\n", Say(Text::CannotWriteOutput).c_str());
        }
    }
    return false;
}
