// The session every host shares, driven in process with input lines: which
// inputs are undo steps, what an undo gives back, and the frame it shows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/fresh_start.h"
#include "app/program.h"
#include "frontends/session/session.h"
#include "input/pointer.h"
#include "support/script_line.h"

namespace {

class SessionUndo : public testing::Test {
protected:
    void SetUp() override {
        session.KeepUndo(true);
        session.PowerOn();
        Wait(30);  // start-up done, the main loop at rest
    }

    void Wait(int retraces) {
        for (int i = 0; i < retraces; ++i) {
            ASSERT_TRUE(session.Step());
        }
    }
    void Line(CommandKind kind, int64_t value, int32_t value2 = 0) {
        session.Input(ScriptLine(kind, value, value2));
    }
    // The program's picture without the arrow.
    std::vector<uint8_t> Picture() {
        std::vector<uint8_t> picture(64000);
        ProgramPicture(picture.data());
        return picture;
    }
    // A disc drawn with the start tool; with `cancel`, the right button
    // held as the left one goes up.
    void Stroke(bool cancel = false) {
        Line(CommandKind::Press, 0);
        Wait(3);
        Line(CommandKind::Move, 0, 12);
        Wait(3);
        if (cancel) {
            Line(CommandKind::Press, 1);
            Wait(3);
        }
        Line(CommandKind::Release, 0);
        Wait(3);
        if (cancel) {
            Line(CommandKind::Release, 1);
        }
        Wait(10);
    }
    void Click() {
        Line(CommandKind::Press, 0);
        Wait(2);
        Line(CommandKind::Release, 0);
        Wait(10);
    }

    // A clock whose colours show on the black start screen.
    static MachineConfig Config() {
        MachineConfig config;
        config.clock = DosTime{11, 0, 0, 0};
        return config;
    }
    Session session{M13Program(), Config()};
};

TEST_F(SessionUndo, AClickThatOnlyClosesABannerIsNoStep) {
    Line(CommandKind::Move, -40, -30);
    Wait(5);
    const std::vector<uint8_t> start = Picture();
    Stroke();
    const std::vector<uint8_t> drawn = Picture();
    ASSERT_NE(drawn, start);
    ASSERT_EQ(session.UndoSteps(), 1u);
    Line(CommandKind::Key, 0x20, 0x39);  // the next tool's banner
    Wait(10);
    Click();  // closes it
    ASSERT_EQ(Picture(), drawn);
    EXPECT_EQ(session.UndoSteps(), 1u);
    ASSERT_TRUE(session.Undo());
    Wait(5);
    EXPECT_EQ(Picture(), start) << "the first undo takes the stroke away";
}

TEST_F(SessionUndo, ACancelledStrokeAfterAnUndoAndARedoIsNoStep) {
    Line(CommandKind::Move, -40, -30);
    Wait(5);
    const std::vector<uint8_t> start = Picture();
    Stroke();
    const std::vector<uint8_t> drawn = Picture();
    ASSERT_TRUE(session.Undo());
    Wait(5);
    ASSERT_EQ(Picture(), start);
    ASSERT_TRUE(session.Redo());
    Wait(5);
    ASSERT_EQ(Picture(), drawn);
    Line(CommandKind::Move, 60, 20);
    Wait(5);
    Stroke(true);
    ASSERT_EQ(Picture(), drawn) << "the cancelled stroke left nothing";
    EXPECT_EQ(session.UndoSteps(), 1u);
    ASSERT_TRUE(session.Undo());
    Wait(5);
    EXPECT_EQ(Picture(), start) << "the undo takes the first stroke away";
}

}  // namespace
