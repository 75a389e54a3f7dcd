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
        const char* action;
        const char* phase;
        std::optional<int> current;
        bool shown;
        float cursorX;  // where the arrow ends up, 0 when hidden
        const char* pressed;
    } steps[] = {
        {"right", "began", 1, true, 250, ""},  // first key: the default button, no step
        {"right", "began", 2, true, 450, ""},       {"right", "began", 3, true, 650, ""},
        {"right", "began", 3, true, 650, ""},  // clamped at the last button
        {"left", "began", 2, true, 450, ""},        {"select", "began", 2, true, 450, "2began"},
        {"select", "ended", 2, false, 0, "2ended"},  // acts, then the cursor hides
        {"left", "began", 2, true, 450, ""},         // hidden: the arrow comes back on the same button
        {"up", "began", 2, true, 450, ""},
    };
    for (const auto& s : steps) {
        presses.clear();
        f.handle(s.action, s.phase);
        h.advance(200);
        SCOPED_TRACE(std::string(s.action) + " " + s.phase);
        EXPECT_EQ(f.current, s.current);
        EXPECT_EQ(cursor().isShown(), s.shown);
        if (s.shown) {
            EXPECT_EQ(cursor().cursor->x, s.cursorX);
        }
        EXPECT_EQ(presses.empty() ? "" : presses.back(), s.pressed);
    }
}

TEST_F(KeyFocusTest, AFirstSelectOnlyShowsTheCursor) {
    f.handle("select", "began");
    f.handle("select", "ended");
    EXPECT_TRUE(presses.empty());
    EXPECT_TRUE(cursor().isShown());
    EXPECT_EQ(f.current, 1);
    h.advance(200);
    f.handle("select", "began");
    f.handle("select", "ended");
    EXPECT_EQ(presses, (std::vector<std::string>{"1began", "1ended"}));
}

TEST_F(KeyFocusTest, TakesTheKeysItsOwnerHandsItOnlyWhileActive) {
    bool active = false;
    f.isActive = [&] { return active; };
    auto send = [&](const char* name, const char* phase) {
        key_controller::KeyAction e;
        e.phase = phase;
        e.key = key_controller::KeyRecord{name};
        f.handle(e);
    };
    send("down", "began");
    EXPECT_FALSE(cursor().isShown());
    active = true;
    send("down", "began");
    EXPECT_TRUE(cursor().isShown());

    f.attach();  // reopening forgets the choice and hides the cursor
    EXPECT_FALSE(f.current);
    EXPECT_FALSE(cursor().isShown());
    f.detach();
    send("down", "began");
    EXPECT_FALSE(cursor().isShown());
}

}  // namespace
