// SPDX-License-Identifier: MIT
// What m13paint writes, as the real program does it: never onto a file the
// run reads, however named; a recording that replaces a file does so only
// once whole; and a start that cannot open a window leaves nothing and
// prunes no kept session.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"
#include "support/script_line.h"
#include "support/sessions.h"

namespace fs = std::filesystem;

namespace {

// Strokes over four seconds; the window's replay of it ends still running
// (its closing Escape is dropped) and waits for the person.
const std::string& Drawing() {
    static const std::string text = RecordSession(MachineConfig{}, 300, [](uint64_t r) -> std::vector<ScriptCommand> {
        if (r == 10 || r == 200) {
            return {ScriptLine(CommandKind::Press, 0)};
        }
        if (r == 60 || r == 260) {
            return {ScriptLine(CommandKind::Release, 0)};
        }
        if ((r > 10 && r < 60) || (r > 200 && r < 260)) {
            return {ScriptLine(CommandKind::Move, 2, 1)};
        }
        return {};
    });
    return text;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

std::string ReadGzip(const fs::path& path) {
    std::string text;
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        return text;
    }
    char chunk[1 << 14];
    for (int n; (n = gzread(file, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<size_t>(n));
    }
    gzclose(file);
    return text;
}

void WriteGzip(const fs::path& path, const std::string& text) {
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    gzclose(file);
}

// The temporaries m13paint writes beside a file it replaces.
std::vector<fs::path> Temporaries(const std::string& dir) {
    std::vector<fs::path> found;
    for (const std::string& name : NamesIn(dir)) {
        if (name.starts_with("m13paint-") && name.ends_with(".tmp")) {
            found.push_back(fs::path(dir) / name);
        }
    }
    return found;
}

// Polls `done` every 50 ms, for a busy machine up to `seconds`.
template <typename Done>
bool WaitFor(Done done, double seconds = 30) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (done()) {
            return true;
        }
        Pause(50);
    }
    return done();
}

const std::vector<std::string> NoDisplay = {"-DISPLAY", "-WAYLAND_DISPLAY", "-SDL_VIDEODRIVER"};
const std::vector<std::string> NoDriver = {"SDL_VIDEODRIVER=no-such-driver"};

std::vector<std::string> With(std::vector<std::string> env, const std::string& more) {
    env.push_back(more);
    return env;
}

TEST(WrittenFiles, NothingIsWrittenOntoAFileTheRunReadsOrWritesHoweverItIsNamed) {
    ScratchDir dir, data;
    const std::string script = "wait 2\nmove 10 10\nwait 2\n";
    dir.Write("a.m13s", Drawing());
    dir.Write("s.m13s", script);
    fs::create_directory(fs::path(dir.path()) / "sub");
    ASSERT_EQ(link((dir.path() + "/a.m13s").c_str(), (dir.path() + "/hard.m13s").c_str()), 0);
    fs::create_symlink("s.m13s", fs::path(dir.path()) / "sym.m13s");
    const std::string base = fs::path(dir.path()).filename().string();
    struct Case {
        std::vector<std::string> args;
        std::string says;  // after "m13paint: cannot write "
    };
    const std::string up = "../" + base + "/a.m13s";
    const Case cases[] = {
        {{"--replay", "a.m13s", "--record", "./a.m13s"},
         "the recording ./a.m13s: it is the file --replay a.m13s reads"},
        {{"--replay", "hard.m13s", "--record", up},
         "the recording " + up + ": it is the file --replay hard.m13s reads"},
        {{"--continue", "a.m13s", "--record", "hard.m13s"},
         "the recording hard.m13s: it is the file --continue a.m13s reads"},
        {{"--replay", "a.m13s", "--gif", "sub/../hard.m13s"}, "sub/../hard.m13s: it is the file --replay a.m13s reads"},
        {{"--script", "s.m13s", "--gif", "s.m13s"}, "s.m13s: it is the file --script s.m13s reads"},
        {{"--script", "sym.m13s", "--gif", "./s.m13s"}, "./s.m13s: it is the file --script sym.m13s reads"},
        // Two files of the run on one name: the GIF would replace the recording.
        {{"--gif", "new.m13s", "--record", "sub/../new.m13s"},
         "the recording sub/../new.m13s: this run writes it already"},
        {{"--gif", "hard.m13s", "--record", "a.m13s"}, "the recording a.m13s: this run writes it already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[3]);
        // With no display: a run that went on would end at once, not hang.
        ProcessResult run =
            RunIn(dir, M13_BINARY, {.args = c.args, .env = With(NoDriver, "XDG_DATA_HOME=" + data.path())});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "m13paint: cannot write " + c.says + "\n");
        EXPECT_EQ(ReadFile(dir.path() + "/a.m13s"), Drawing());
        EXPECT_EQ(ReadFile(dir.path() + "/s.m13s"), script);
        EXPECT_EQ(run.files.size(), 0u);
        EXPECT_EQ(data.Names().size(), 0u);
    }
}

// A dump line is known only when the script reaches it: refused there,
// with nothing written, the lines before it run.
TEST(WrittenFiles, AScriptsDumpLineOntoTheScriptItselfIsRefusedAtThatLine) {
    ScratchDir dir;
    const std::string script = "wait 2\nscreenshot first.png\nwait 2\nscreenshot ./s.m13s\nwait 2\n";
    dir.Write("s.m13s", script);
    ProcessResult run = RunIn(dir, M13_BINARY, {.args = {"--headless", "--script", "s.m13s"}});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "m13paint: s.m13s:4: cannot write ./s.m13s: it is the file --script s.m13s reads\n");
    EXPECT_EQ(ReadFile(dir.path() + "/s.m13s"), script);
    EXPECT_EQ(run.files, std::set<std::string>{"first.png"});
}

// A recording onto an existing file goes beside it until the run ends: a
// run killed outright leaves the old file as it was (and what it recorded
// in the temporary); one ended by a signal names the whole new recording.
TEST(WrittenFiles, ARecordingReplacesAnExistingFileOnlyWhenWhole) {
    ScratchDir dir, data;
    dir.Write("draw.m13s", Drawing());
    const std::string old = "# an older recording, to be kept until the new one is whole\n";
    const std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "XDG_DATA_HOME=" + data.path()};
    RunOptions how{
        .args = {"--replay", "draw.m13s", "--record", "old.m13s", "--no-record"}, .dir = dir.path(), .env = env};
    {
        dir.Write("old.m13s", old);
        Process app(M13_BINARY, how);
        // Well into the replay: the recording has flushed its first checks.
        ASSERT_TRUE(WaitFor([&] {
            std::vector<fs::path> temps = Temporaries(dir.path());
            return temps.size() == 1 && Count(ReadFile(temps[0]), "\ncheck ") >= 2;
        })) << app.Err();
        EXPECT_EQ(ReadFile(dir.path() + "/old.m13s"), old);
        app.Kill();
        EXPECT_EQ(ReadFile(dir.path() + "/old.m13s"), old);
        std::vector<fs::path> temps = Temporaries(dir.path());
        ASSERT_EQ(temps.size(), 1u);
        EXPECT_TRUE(ReadFile(temps[0]).starts_with("# m13paint "));
        fs::remove(temps[0]);
    }
    {
        Process app(M13_BINARY, how);
        ASSERT_TRUE(WaitFor([&] {
            std::vector<fs::path> temps = Temporaries(dir.path());
            return temps.size() == 1 && Count(ReadFile(temps[0]), "press left") == 2;
        })) << app.Err();
        app.Signal(SIGTERM);
        EXPECT_EQ(app.Wait(30), 128 + SIGTERM) << app.Err();
        const std::string recorded = ReadFile(dir.path() + "/old.m13s");
        EXPECT_TRUE(recorded.starts_with("# m13paint ")) << recorded;
        EXPECT_TRUE(recorded.ends_with("\n# stopped by signal 15\n")) << recorded;
        EXPECT_EQ(Count(recorded, "press left"), 2u);
        EXPECT_TRUE(Temporaries(dir.path()).empty());
    }
}

// Twenty starts from a shell with no display (an ssh session, an autostart
// before the desktop) make no kept session, prune none and leave no
// recording; the drawing kept before them is the one --continue goes on with.
TEST(WrittenFiles, StartsWithoutADisplayLeaveNothingAndTheDrawingContinues) {
    ScratchDir dir, data;
    const fs::path sessions = fs::path(data.path()) / "m13paint/sessions";
    fs::create_directories(sessions);
    const std::string drawing = "20261225-070000.000Z-1.m13s.gz";
    WriteGzip(sessions / drawing, Drawing());
    dir.Write("draw.m13s", Drawing());
    dir.Write("old.m13s", "old\n");
    const std::set<std::string> before = dir.Names();
    for (int i = 0; i < 20; ++i) {
        std::vector<std::string> args;
        if (i == 3) {
            args = {"--record", "new.m13s"};
        } else if (i == 4) {
            args = {"--replay", "draw.m13s", "--record", "old.m13s"};
        } else if (i == 5) {
            args = {"--continue"};
        }
        const std::vector<std::string> env = With(i % 2 == 0 ? NoDisplay : NoDriver, "XDG_DATA_HOME=" + data.path());
        ProcessResult run = RunIn(dir, M13_BINARY, {.args = args, .env = env});
        ASSERT_EQ(run.status, 2) << i << ": " << run.err;
        ASSERT_TRUE(run.err.starts_with("m13paint: cannot open a window: ")) << i << ": " << run.err;
    }
    EXPECT_EQ(NamesIn(sessions.string()), std::set<std::string>{drawing});
    EXPECT_EQ(dir.Names(), before);
    EXPECT_EQ(ReadFile(dir.path() + "/old.m13s"), "old\n");

    // Now with a window: the drawing comes back and is kept on, whole.
    Process app(
        M13_BINARY,
        {.args = {"--continue"}, .dir = dir.path(), .env = {"SDL_VIDEODRIVER=dummy", "XDG_DATA_HOME=" + data.path()}});
    ASSERT_TRUE(WaitFor([&] { return NamesIn(sessions.string()).size() == 2; })) << app.Err();
    app.Signal(SIGTERM);
    EXPECT_EQ(app.Wait(30), 128 + SIGTERM) << app.Err();
    EXPECT_EQ(app.Err().find("passing over"), std::string::npos) << app.Err();
    std::set<std::string> kept = NamesIn(sessions.string());
    ASSERT_EQ(kept.size(), 2u);
    const std::string continued = ReadGzip(sessions / *kept.rbegin());
    EXPECT_EQ(Count(continued, "press left"), 2u) << continued;
    EXPECT_TRUE(continued.ends_with("\n# stopped by signal 15\n")) << continued;
    // A kept session is its owner's alone; the folders above are for all.
    struct stat st {};
    ASSERT_EQ(stat((sessions / *kept.rbegin()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Folders made for the kept sessions: readable by all above the sessions,
// whatever the umask; the sessions' own folder private.
TEST(WrittenFiles, TheKeptSessionsFoldersAreMadeWithTheirOwnModes) {
    ScratchDir dir, data;
    dir.Write("draw.m13s", Drawing());
    const fs::path home = fs::path(data.path()) / "home";
    Process app("/bin/sh", {.args = {"-c", "umask 077 && exec \"$0\" --replay draw.m13s", M13_BINARY},
                            .dir = dir.path(),
                            .env = {"SDL_VIDEODRIVER=dummy", "-XDG_DATA_HOME", "HOME=" + home.string()}});
    const fs::path sessions = home / ".local/share/m13paint/sessions";
    ASSERT_TRUE(WaitFor([&] { return NamesIn(sessions.string()).size() == 1; })) << app.Err();
    app.Stop();
    for (const fs::path& folder : {home, home / ".local", home / ".local/share", home / ".local/share/m13paint"}) {
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0755u) << folder;
    }
    struct stat st {};
    ASSERT_EQ(stat(sessions.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
