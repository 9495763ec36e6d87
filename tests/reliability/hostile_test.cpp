// SPDX-License-Identifier: MIT
// The real binaries driven as a hostile user would: dumps named after
// devices, FIFOs, links and sockets; standard streams closed or full; the
// file size and memory limits lowered; NULs and escape sequences in names;
// two screenshots saved at once; the display taken away from a window.
// Each case runs in a fresh folder; device nodes are made there with mknod,
// never touched on the machine's own /dev.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frontends/dump.h"
#include "frontends/gif/timelapse_writer.h"
#include "platform/machine.h"
#include "support/process.h"
#include "support/x_display.h"

namespace {

constexpr size_t FrameBytes = 64000;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;  // its shadow memory needs far more address space than any limit here
#else
constexpr bool Sanitized = false;
#endif

// Whether `text` holds a byte that would drive a terminal (a control byte
// other than the line break, or a byte past ASCII).
bool HasRawBytes(const std::string& text) {
    for (unsigned char c : text) {
        if ((c < 0x20 && c != '\n') || c >= 0x7F) {
            return true;
        }
    }
    return false;
}

bool IsPng(const std::string& bytes) {
    return bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && bytes.find("IEND") != std::string::npos;
}

mode_t KindOf(const std::string& path) {
    struct stat s {};
    return lstat(path.c_str(), &s) == 0 ? (s.st_mode & S_IFMT) : 0;
}

// A character device like /dev/null or /dev/full, made in `dir`: false where
// this test may not make device nodes.
bool MakeDevice(const ScratchDir& dir, const std::string& name, unsigned minor) {
    return mknod((dir.path() + "/" + name).c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

// A script for each binary that writes one frame dump to `name` and ends
// well if the dump is written.
std::string HeadlessScript(const std::string& name) { return "wait 2\nscreenshot " + name + "\nkey esc\nwait 3\n"; }
std::string DrawScript(const std::string& name) { return "clear 3\ndump " + name + "\n"; }

// Gif: the run's GIF (--gif), which is written as dumps are.
enum class Binary { Headless, Draw, Gif };

// Runs the binary on the script that dumps to `name`, in `dir`.
ProcessResult Dump(Binary binary, const ScratchDir& dir, const std::string& name, RunOptions how = {}) {
    ScratchDir inputs;
    if (binary == Binary::Gif) {
        how.args = {"--headless", "--script", inputs.Write("s.txt", "wait 2\nkey esc\nwait 3\n"), "--gif", name};
        return RunIn(dir, M13_BINARY, how);
    }
    if (binary == Binary::Headless) {
        how.args = {"--headless", "--script", inputs.Write("s.txt", HeadlessScript(name))};
        return RunIn(dir, M13_BINARY, how);
    }
    how.input = inputs.Write("in.txt", DrawScript(name));
    return RunIn(dir, M13_DRAW_BINARY, how);
}

const char* NameOf(Binary b) {
    return b == Binary::Headless ? "m13paint" : b == Binary::Draw ? "m13paint-draw" : "m13paint --gif";
}

// Whether `bytes` are the whole of what Dump wrote: a frame, or a GIF to its
// trailer.
bool IsWhole(Binary b, const std::string& bytes) {
    if (b == Binary::Gif) {
        return bytes.compare(0, 6, "GIF89a") == 0 && bytes.back() == ';';
    }
    return bytes.size() == FrameBytes;
}
void PrintTo(Binary b, std::ostream* os) { *os << NameOf(b); }

// --- Dumps to what is not a regular file -------------------------------------

class NonRegularTarget : public testing::TestWithParam<Binary> {};

TEST_P(NonRegularTarget, ACharacterDeviceIsWrittenIntoAndStaysADevice) {
    ScratchDir dir;
    if (!MakeDevice(dir, "null", 3)) {
        GTEST_SKIP() << "mknod is refused here (the test needs root); the FIFO and link cases still run";
    }
    const ProcessResult run = Dump(GetParam(), dir, "null");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(KindOf(dir.path() + "/null"), S_IFCHR) << "the device was replaced";
    EXPECT_TRUE(run.files.empty());
}

TEST_P(NonRegularTarget, AFifoIsWrittenIntoSoADumpCanGoDownAPipe) {
    ScratchDir dir;
    const std::string fifo = dir.path() + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader is there before the run, and the pipe holds a whole frame,
    // so the writer never waits and the test needs no thread of its own.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_GE(fcntl(reader, F_SETPIPE_SZ, 1 << 20), int(FrameBytes));
    const ProcessResult run = Dump(GetParam(), dir, "pipe");
    std::string received;
    char buffer[4096];
    ssize_t n;
    while ((n = read(reader, buffer, sizeof buffer)) > 0) {
        received.append(buffer, size_t(n));
    }
    close(reader);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(IsWhole(GetParam(), received)) << received.size() << " bytes";
    EXPECT_EQ(KindOf(fifo), S_IFIFO) << "the FIFO was replaced";
    EXPECT_TRUE(run.files.empty());
}

TEST_P(NonRegularTarget, ALinkToStandardOutputWritesThereAndStaysALink) {
    // /dev/stdout, made here: a failure replaces this link, not the machine's.
    ScratchDir dir;
    ASSERT_EQ(symlink("/proc/self/fd/1", (dir.path() + "/stdout").c_str()), 0);
    const ProcessResult run = Dump(GetParam(), dir, "stdout");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(IsWhole(GetParam(), run.out)) << run.out.size() << " bytes";
    EXPECT_EQ(KindOf(dir.path() + "/stdout"), S_IFLNK);
    EXPECT_TRUE(run.files.empty());
}

TEST_P(NonRegularTarget, ALinkToARegularFileIsWrittenThroughAndStaysALink) {
    ScratchDir dir;
    const std::string target = dir.Write("target", "old");
    ASSERT_EQ(symlink("target", (dir.path() + "/link").c_str()), 0);
    const ProcessResult run = Dump(GetParam(), dir, "link");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(IsWhole(GetParam(), ReadFile(target))) << ReadFile(target).size() << " bytes";
    EXPECT_EQ(KindOf(dir.path() + "/link"), S_IFLNK);
    EXPECT_TRUE(run.files.empty());
}

TEST_P(NonRegularTarget, ASocketIsRefusedWithAMessageAndKept) {
    ScratchDir dir;
    const std::string path = dir.path() + "/sock";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
    const ProcessResult run = Dump(GetParam(), dir, "sock");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("cannot write sock: it is not a regular file, a FIFO or a character device"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(KindOf(path), S_IFSOCK);
    EXPECT_TRUE(run.files.empty());
}

INSTANTIATE_TEST_SUITE_P(All, NonRegularTarget, testing::Values(Binary::Headless, Binary::Draw, Binary::Gif),
                         [](const testing::TestParamInfo<Binary>& info) {
                             return info.param == Binary::Headless ? "Headless"
                                    : info.param == Binary::Draw   ? "Draw"
                                                                   : "Gif";
                         });

// --- Limits, names and messages, for both binaries ---------------------------

struct WriteCase {
    const char* name;
    std::string target;
    long fileSizeLimit;
    int status;           // what each binary exits with
    const char* message;  // in the message, after "cannot write <target>: "; "" for none
    bool written;         // the target is a whole dump afterwards
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

const WriteCase WriteCases[] = {
    // The limit is 512 bytes: a raw frame is larger, and so is a PNG's palette.
    {"raw dump past the file size limit", "shot.raw", 512, 2, "File too large", false},
    {"PNG dump past the file size limit", "shot.png", 512, 2, "File too large", false},
    // NAME_MAX is 255: a temporary name longer than the final one would not fit.
    {"name of 255 bytes", std::string(251, 'n') + ".png", -1, 0, "", true},
    {"name of 255 bytes, raw", std::string(255, 'r'), -1, 0, "", true},
};

class WriteLimits : public testing::TestWithParam<std::tuple<Binary, WriteCase>> {};

TEST_P(WriteLimits, FailLikeAnyWriteOrSucceedWhole) {
    const auto& [binary, c] = GetParam();
    ScratchDir dir;
    RunOptions how;
    how.fileSizeLimit = c.fileSizeLimit;
    const ProcessResult run = Dump(binary, dir, c.target, how);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.written) {
        EXPECT_EQ(run.files, std::set<std::string>{c.target}) << "the dump and nothing else";
        const std::string bytes = ReadFile(dir.path() + "/" + c.target);
        EXPECT_TRUE(c.target.ends_with(".png") ? IsPng(bytes) : bytes.size() == FrameBytes);
        // Written again, the file is replaced through a temporary beside it.
        const ProcessResult again = Dump(binary, dir, c.target, how);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_TRUE(again.files.empty());
        EXPECT_EQ(dir.Names().size(), 1u);
    } else {
        EXPECT_TRUE(run.files.empty()) << "no partial file, no temporary";
        const std::string expected = "cannot write " + c.target + ": " + c.message + "\n";
        EXPECT_TRUE(run.err.ends_with(expected)) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WriteLimits,
                         testing::Combine(testing::Values(Binary::Headless, Binary::Draw),
                                          testing::ValuesIn(WriteCases)),
                         [](const testing::TestParamInfo<WriteLimits::ParamType>& info) {
                             std::string name = std::get<0>(info.param) == Binary::Headless ? "Headless_" : "Draw_";
                             for (const char* c = std::get<1>(info.param).name; *c; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

TEST(HostileNames, ControlBytesInANameAreEscapedInTheWriteError) {
    for (Binary binary : {Binary::Headless, Binary::Draw}) {
        ScratchDir dir;
        const ProcessResult run = Dump(binary, dir, "/nx/\x1b[2J\x07.png");
        EXPECT_EQ(run.status, 2) << NameOf(binary);
        EXPECT_NE(run.err.find("cannot write /nx/\\x1B[2J\\x07.png: No such file or directory"), std::string::npos)
            << NameOf(binary) << ": " << run.err;
        EXPECT_FALSE(HasRawBytes(run.err)) << NameOf(binary);
    }
}

TEST(HostileNames, ANulInAScriptFileNameIsRefusedWhenTheScriptIsRead) {
    ScratchDir dir;
    ScratchDir inputs;
    static const char text[] = "wait 2\nscreenshot a\0b.png\nkey esc\nwait 3\n";
    const std::string script(text, sizeof text - 1);
    RunOptions how;
    how.args = {"--headless", "--script", inputs.Write("s.txt", script)};
    const ProcessResult run = RunIn(dir, M13_BINARY, how);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.ends_with(":2: file name 'a\\x00b.png' holds a NUL byte\n")) << run.err;
    EXPECT_FALSE(HasRawBytes(run.err));
    EXPECT_TRUE(run.files.empty());
}

// --- m13paint-draw's input ----------------------------------------------------

TEST(HostileDrawInput, AnUnreadableInputIsAnErrorAndNoDumpIsWritten) {
    struct Case {
        const char* name;
        std::function<void(const ScratchDir& inputs, RunOptions& how)> set;
        const char* message;
    };
    const Case cases[] = {
        {"standard input a folder", [](const ScratchDir& inputs, RunOptions& how) { how.input = inputs.path(); },
         "m13paint-draw: line 1: cannot read standard input: Is a directory\n"},
        {"standard input closed", [](const ScratchDir&, RunOptions& how) { how.closed = {0}; },
         "m13paint-draw: line 1: cannot read standard input: Bad file descriptor\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ScratchDir inputs;
        RunOptions how;
        c.set(inputs, how);
        const ProcessResult run = RunIn(dir, M13_DRAW_BINARY, how);
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_EQ(run.err, c.message) << c.name;
        EXPECT_TRUE(run.files.empty()) << c.name;
    }
}

TEST(HostileDrawInput, AHugeLinePastTheMemoryLimitIsAnErrorAndNothingAfterItRuns) {
    if (Sanitized) {
        GTEST_SKIP() << "an address space limit and the sanitizer's shadow memory exclude each other";
    }
    // 150 MB of zero bytes in line 2, then a dump that must never happen,
    // under a limit of 100 MB of address space.
    ScratchDir dir;
    ScratchDir inputs;
    const std::string input = inputs.Write("in.txt", "clear 2\n");
    const std::string tail = "\ndump after.raw\n";
    const int fd = open(input.c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), 150L * 1000 * 1000), ssize_t(tail.size()));
    close(fd);
    RunOptions how;
    how.input = input;
    how.memoryLimit = 100L * 1024 * 1024;
    const ProcessResult run = RunIn(dir, M13_DRAW_BINARY, how);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "m13paint-draw: line 2: out of memory\n");
    EXPECT_TRUE(run.files.empty());
}

// A script near the size limit is millions of lines, kept in little room;
// where even that room is not there, the run is refused, not crashed.
TEST(HostileScript, MillionsOfLinesFitAModestLimitAndPastItAreARefusal) {
    if (Sanitized) {
        GTEST_SKIP() << "an address space limit and the sanitizer's shadow memory exclude each other";
    }
    ScratchDir dir;
    std::string lines;
    for (int i = 0; i < 2700000; ++i) {
        lines += "key a\n";
    }
    dir.Write("big.txt", lines);
    struct Case {
        long limit;
        int status;
        const char* says;
    };
    for (const Case& c :
         {Case{200L * 1024 * 1024, 3, "m13paint: script big.txt ended; the program was still running\n"},
          Case{60L * 1024 * 1024, 2, "m13paint: not enough memory to read script big.txt\n"}}) {
        RunOptions how;
        how.args = {"--headless", "--script", "big.txt"};
        how.memoryLimit = c.limit;
        const ProcessResult run = RunIn(dir, M13_BINARY, how);
        EXPECT_EQ(run.status, c.status) << c.limit;
        EXPECT_EQ(run.err, c.says) << c.limit;
    }
}

// --- Standard output full -----------------------------------------------------

TEST(HostileOutput, WhatCannotBeWrittenToStandardOutputIsAnError) {
    ScratchDir devices;
    if (!MakeDevice(devices, "full", 7)) {
        GTEST_SKIP() << "mknod is refused here (the test needs root)";
    }
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // The memory report needs no display; its status stays the program's.
    const Case cases[] = {{{"--help"}, 2}, {{"--version"}, 2}, {{"--heap", "100000"}, 8}};
    for (const Case& c : cases) {
        ScratchDir dir;
        RunOptions how;
        how.args = c.args;
        how.output = devices.path() + "/full";
        how.env = {"SDL_VIDEODRIVER=dummy", "-DISPLAY"};
        const ProcessResult run = RunIn(dir, M13_BINARY, how);
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_EQ(run.err.rfind("m13paint: cannot write to standard output", 0), 0u) << c.args[0] << ": " << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "said once: " << run.err;
        // The same run with room for its output says nothing of the kind.
        how.output.clear();
        const ProcessResult fine = RunIn(dir, M13_BINARY, how);
        EXPECT_EQ(fine.status, c.status == 2 ? 0 : c.status);
        EXPECT_EQ(fine.err, "") << c.args[0];
        EXPECT_NE(fine.out, "");
    }
}

// --- Two screenshots claimed at once ------------------------------------------

// Screenshots (F12) and GIF clips (Ctrl+F12) take the first free number;
// a clip reserves its name when it starts, and announces it then.
class NumberedNames : public testing::TestWithParam<const char*> {};

// One numbered file of `extension` showing `frame`: false when it could
// not be written, or took another name than the one it announced.
bool SaveNumbered(const std::string& extension, const std::vector<uint8_t>& frame) {
    std::string name, error;
    if (extension == "png") {
        return WriteNumberedScreenshot(".", frame.data(), DefaultVgaPalette, name, error);
    }
    auto clip = TimelapseWriter::CreateNumbered(".", nullptr, TimelapseLook{}, error);
    if (!clip) {
        return false;
    }
    name = clip->Path();
    for (uint64_t r = 1; r <= 3; ++r) {
        clip->Frame(r * RetracePeriod, frame.data(), DefaultVgaPalette);
    }
    return clip->Finish(4 * RetracePeriod, error) && clip->Path() == name;
}

TEST_P(NumberedNames, ProcessesSavingAtOnceNeverShareOne) {
    const std::string extension = GetParam();
    ScratchDir dir;
    // A name already taken is skipped and left as it is.
    dir.Write("m13paint-001." + extension, "mine");
    constexpr int Processes = 6;
    constexpr int Shots = 8;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> pids;
    for (int p = 0; p < Processes; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            char byte;
            if (read(go[0], &byte, 1) != 0 || chdir(dir.path().c_str()) != 0) {
                _exit(3);  // all start together, when the pipe closes
            }
            std::vector<uint8_t> frame(FrameBytes, uint8_t(p));
            for (int s = 0; s < Shots; ++s) {
                if (!SaveNumbered(extension, frame)) {
                    _exit(4);
                }
            }
            _exit(0);
        }
        pids.push_back(pid);
    }
    close(go[0]);
    close(go[1]);
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::set<std::string> names = dir.Names();
    EXPECT_EQ(names.size(), size_t(Processes * Shots + 1)) << "a picture was lost, or a temporary left";
    for (int n = 2; n <= Processes * Shots + 1; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "m13paint-%03d.%s", n, extension.c_str());
        ASSERT_EQ(names.count(name), 1u) << name;
        const std::string bytes = ReadFile(dir.path() + "/" + name);
        EXPECT_TRUE(extension == "png" ? IsPng(bytes) : IsWhole(Binary::Gif, bytes)) << name;
    }
    EXPECT_EQ(ReadFile(dir.path() + "/m13paint-001." + extension), "mine");
}

INSTANTIATE_TEST_SUITE_P(Kinds, NumberedNames, testing::Values("png", "gif"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// --- The window, on an X server of the test's own -----------------------------

// A window run on a fresh Xvfb: started, its window found and focused.
class HostileWindow : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(display.ok()); }
    void TearDown() override {
        if (run) {
            run->Kill();  // nothing is left behind
        }
    }
    // Starts the program and waits for its window; false if it never shows.
    bool Open(RunOptions how = {}) {
        how.env = display.WindowEnv(data.path());
        how.args.insert(how.args.begin(), {"--scale", "1", "--save-dir", "."});
        how.dir = dir.path();
        run = std::make_unique<Process>(M13_BINARY, how);
        window = display.WindowOf(run->Pid());
        return !window.empty() && display.Xdotool("windowfocus --sync " + window);
    }
    void Key(const char* key) { EXPECT_TRUE(display.Xdotool(std::string("key ") + key)) << key; }
    // Waits up to five seconds for `holds`.
    static bool Eventually(const std::function<bool()>& holds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!holds()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    ProcessResult End() { return run->Finish(10); }
    std::string Err() const { return run ? run->Err() : ""; }

    XDisplay display{800, 600, false};
    ScratchDir dir;
    ScratchDir data;  // the desktop's, kept out of `dir`
    std::unique_ptr<Process> run;
    std::string window;
};

class ClosedStream : public HostileWindow, public testing::WithParamInterface<int> {};

TEST_P(ClosedStream, TheScreenshotKeyStillSavesAndEscapeStillQuits) {
    // A closed standard stream is opened on /dev/null at the start; else the
    // X connection takes its number, and the screenshot's name goes into it.
    RunOptions how;
    how.closed = {GetParam()};
    ASSERT_TRUE(Open(how)) << Err();
    Key("F12");
    const std::string shot = dir.path() + "/m13paint-001.png";
    EXPECT_TRUE(Eventually([&] { return IsPng(ReadFile(shot)); })) << "no screenshot";
    Key("Escape");
    const ProcessResult result = End();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.files, std::set<std::string>{"m13paint-001.png"});
}

INSTANTIATE_TEST_SUITE_P(Fds, ClosedStream, testing::Values(0, 1, 2));

TEST_F(HostileWindow, AScreenshotPastTheFileSizeLimitFailsAndTheProgramGoesOn) {
    RunOptions how;
    how.fileSizeLimit = 512;  // less than a PNG's palette
    ASSERT_TRUE(Open(how)) << Err();
    Key("F12");
    const std::string message = "m13paint: cannot write m13paint-001.png: File too large\n";
    EXPECT_TRUE(Eventually([&] { return run->Err().find(message) != std::string::npos; })) << Err();
    Key("Escape");
    const ProcessResult result = End();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.files.empty()) << "no partial file, no temporary";
}

// The display gone under a run that records over an older recording: the
// run ends with a status of its own, its recording whole up to there, and
// nothing temporary beside it.
void ExpectRecordingWhole(const ScratchDir& dir, const ProcessResult& result) {
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.err, "m13paint: the display closed\n");
    EXPECT_EQ(dir.Names(), std::set<std::string>{"run.m13s"}) << "a temporary was left";
    const std::string recording = ReadFile(dir.path() + "/run.m13s");
    EXPECT_NE(recording.find("key space"), std::string::npos) << recording.substr(0, 300);
    EXPECT_NE(recording.find("\ncheck "), std::string::npos) << "no frame check at the end";
    EXPECT_TRUE(recording.ends_with("\n# the display closed; exit status 5\n")) << "not finished";
}

TEST_F(HostileWindow, AKilledWindowEndsTheRunWithAStatusOfItsOwn) {
    WriteFile(dir.path() + "/run.m13s", "older");
    ASSERT_TRUE(Open({.args = {"--record", "run.m13s"}})) << Err();
    Key("space");
    EXPECT_TRUE(display.Xdotool("windowkill " + window));
    ExpectRecordingWhole(dir, End());
}

TEST_F(HostileWindow, AKilledServerEndsTheRunWithAStatusOfItsOwn) {
    WriteFile(dir.path() + "/run.m13s", "older");
    ASSERT_TRUE(Open({.args = {"--record", "run.m13s"}})) << Err();
    Key("space");
    display.Kill();
    ExpectRecordingWhole(dir, End());
}

// A window asked to end by a signal finishes what it writes, then ends by
// that signal: the GIF of the run and a clip under way are whole, nothing
// temporary is left.
TEST_F(HostileWindow, ASignalEndsTheRunWithItsGifsWritten) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(testing::Message() << "signal " << signal);
        RunOptions how;
        how.args = {"--gif", "run.gif"};
        ASSERT_TRUE(Open(how)) << Err();
        Key("ctrl+F12");
        EXPECT_TRUE(Eventually([&] { return run->Err().find("m13paint-001.gif: recording") != std::string::npos; }))
            << Err();
        run->Signal(signal);
        const ProcessResult result = End();
        run.reset();
        EXPECT_EQ(result.status, 128 + signal) << result.err;
        EXPECT_EQ(result.files, (std::set<std::string>{"m13paint-001.gif", "run.gif"}));
        for (const char* name : {"run.gif", "m13paint-001.gif"}) {
            const std::string gif = ReadFile(dir.path() + "/" + name);
            EXPECT_TRUE(gif.starts_with("GIF89a") && gif.ends_with(";")) << name << " is not a whole GIF";
            std::filesystem::remove(dir.path() + "/" + name);
        }
    }
}

}  // namespace
