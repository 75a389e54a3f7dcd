// Key focus over a row of buttons: the first key only shows the cursor, arrows step and clamp, select
// presses, and the listener obeys the screen being active.
#include "ui/focus.h"

#include <gtest/gtest.h>

#include "common/key_controller.h"
#include "common/sound_channels.h"
#include "platform/runtime.h"
#include "ui/backdrop.h"
#include "app/sounds.h"
#include "support/game_harness.h"

namespace {

using key_controller::Action;
using key_controller::Phase;

struct KeyFocusTest : ::testing::Test {
    testing_support::GameHarness h;
    focus::KeyFocus f;
    std::vector<std::string> presses;
    void SetUp() override {
        sounds::loadGameSounds();
        backdrop::build();
        for (float x : {200.f, 400.f, 600.f}) {
            auto b = platform::make<platform::Rect>(&h.rt().stage(), 100.f, 50.f);
            b->anchorX = 0;  // the centre is 50 to the right of the position
            b->x = x;
            b->y = 300;
            f.buttons.push_back(b);
            keep.push_back(b);
        }
        f.onPress = [this](int i, const std::string& phase) { presses.push_back(std::to_string(i) + phase); };
        f.attach();
    }
    cursor::Cursor& cursor() { return h.app().cursor; }
    std::vector<std::shared_ptr<platform::Rect>> keep;
};

TEST_F(KeyFocusTest, KeysChooseAndPressThroughTheCursor) {
    const struct {
        Action action;
        Phase phase;
        std::optional<int> current;
        bool shown;
        float cursorX;  // where the arrow ends up, 0 when hidden
        const char* pressed;
    } steps[] = {
        {Action::Right, Phase::Began, 1, true, 250, ""},  // first key: the default button, no step
        {Action::Right, Phase::Began, 2, true, 450, ""},
        {Action::Right, Phase::Began, 3, true, 650, ""},
        {Action::Right, Phase::Began, 3, true, 650, ""},  // clamped at the last button
        {Action::Left, Phase::Began, 2, true, 450, ""},
        {Action::Select, Phase::Began, 2, true, 450, "2began"},
        {Action::Select, Phase::Ended, 2, false, 0, "2ended"},  // acts, then the cursor hides
        {Action::Left, Phase::Began, 2, true, 450, ""},  // hidden: the arrow comes back on the same button
        {Action::Up, Phase::Began, 2, true, 450, ""},
    };
    for (const auto& s : steps) {
        presses.clear();
        f.handle(s.action, s.phase);
        h.advance(200);
        SCOPED_TRACE(std::string(key_controller::actionName(s.action)) + " " +
                     key_controller::phaseName(s.phase));
        EXPECT_EQ(f.current, s.current);
        EXPECT_EQ(cursor().isShown(), s.shown);
        if (s.shown) {
            EXPECT_EQ(cursor().cursor->x, s.cursorX);
        }
        EXPECT_EQ(presses.empty() ? "" : presses.back(), s.pressed);
    }
}

TEST_F(KeyFocusTest, AFirstSelectOnlyShowsTheCursor) {
    f.handle(Action::Select, Phase::Began);
    f.handle(Action::Select, Phase::Ended);
    EXPECT_TRUE(presses.empty());
    EXPECT_TRUE(cursor().isShown());
    EXPECT_EQ(f.current, 1);
    h.advance(200);
    f.handle(Action::Select, Phase::Began);
    f.handle(Action::Select, Phase::Ended);
    EXPECT_EQ(presses, (std::vector<std::string>{"1began", "1ended"}));
}

TEST_F(KeyFocusTest, TakesTheKeysItsOwnerHandsItOnlyWhileActive) {
    bool active = false;
    f.isActive = [&] { return active; };
    auto send = [&](const char* name, Phase phase) {
        key_controller::KeyAction e;
        e.phase = phase;
        e.key = key_controller::KeyRecord{name};
        f.handle(e);
    };
    send("down", Phase::Began);
    EXPECT_FALSE(cursor().isShown());
    active = true;
    send("down", Phase::Began);
    EXPECT_TRUE(cursor().isShown());

    f.attach();  // reopening forgets the choice and hides the cursor
    EXPECT_FALSE(f.current);
    EXPECT_FALSE(cursor().isShown());
    f.detach();
    send("down", Phase::Began);
    EXPECT_FALSE(cursor().isShown());
}

}  // namespace
