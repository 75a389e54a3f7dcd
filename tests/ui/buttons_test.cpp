// The small buttons driven through the real input queue: phases, release outside, disabling, the toggle's
// pictures and touches that pass through a button without a callback; and the pressed look every
// button shares.
#include "ui/buttons.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/harness.h"
#include "ui/focus.h"

using namespace buttons;
using testing_support::Harness;
using testing_support::TempDir;

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kWhite = 0xFFFFFF;

void writePicture(const std::filesystem::path& path, int w, int h, uint32_t rgb) {
    std::filesystem::create_directories(path.parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, 0xFF000000 | rgb);
    ASSERT_EQ(IMG_SavePNG(s, path.string().c_str()), 0);
    SDL_FreeSurface(s);
}

platform::RuntimeOptions withResources(const std::filesystem::path& dir) {
    platform::RuntimeOptions o;
    o.resourceDir = dir;
    return o;
}

// Pictures and a one-glyph font (a white 20 x 20 "A") in a resource directory; a button goes into a row
// group at (400, 300), in front of a full-screen backdrop. Both count the touches that reach them.
class ButtonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writePicture(res.path() / "images/check.png", 8, 8, kRed);
        writePicture(res.path() / "images/uncheck.png", 8, 8, kGreen);
        writePicture(res.path() / "bitfont/one.png", 20, 20, kWhite);
        nlohmann::json table = {{"sheet",
                                 {{"frames",
                                   {{{"x", 0},
                                     {"y", 0},
                                     {"width", 20},
                                     {"height", 20},
                                     {"sourceX", 0},
                                     {"sourceY", 0},
                                     {"sourceWidth", 20},
                                     {"sourceHeight", 20}}}},
                                  {"sheetContentWidth", 20},
                                  {"sheetContentHeight", 20}}},
                                {"frameIndex", {{"65", 1}}}};
        std::ofstream(res.path() / "bitfont/one.json") << table.dump();

        auto backdrop = platform::make<platform::Rect>(&h.rt().stage(), 1280.f, 720.f);
        backdrop->x = 640;
        backdrop->y = 360;
        backdrop->setFillColor(platform::Color{0, 0, 0, 1});
        backdrop->addEventListener("touch", [this](platform::Event&) { return ++behind, true; });
        row = platform::make<platform::Group>(&h.rt().stage());
        row->addEventListener("touch", [this](platform::Event&) { return ++held, false; });
    }

    ButtonOptions toggle(bool withCallback) {
        ButtonOptions o;
        o.width = 100;
        o.height = 100;
        o.image1 = "images/check.png";
        o.image2 = "images/uncheck.png";
        if (withCallback) o.onEvent = [this](platform::TouchEvent& e) { phases.push_back(e.phase); };
        return o;
    }
    template <class B>
    std::shared_ptr<B> place(std::shared_ptr<B> b) {
        row->insert(b);
        b->x = 400;
        b->y = 300;
        return b;
    }
    uint32_t shown(int x = 400, int y = 300) { return h.pixel(x, y) & 0xFFFFFF; }

    TempDir res;
    Harness h{withResources(res.path())};
    std::shared_ptr<platform::Group> row;
    std::vector<std::string> phases;
    int behind = 0, held = 0;
};

TEST_F(ButtonTest, ToggleShowsTheChosenPictureAndIgnoresOtherIndices) {
    auto b = place(newTwoPictureButton(toggle(false)));
    EXPECT_EQ(shown(), kRed);
    b->showPicture(2);
    EXPECT_EQ(shown(), kGreen);
    for (int other : {3, 0, -1}) {
        b->showPicture(other);
        EXPECT_EQ(shown(), kGreen) << other;
    }
    b->showPicture(1);
    EXPECT_EQ(shown(), kRed);
}

TEST_F(ButtonTest, TouchIsCapturedAndAReleaseOutsideIsCancelled) {
    ButtonOptions text = toggle(true);
    text.image1 = text.image2 = "";
    text.shape = "rect";
    text.fillColor = platform::Color{1, 1, 1, 0};  // a clear face still takes touches
    text.text = "A";
    text.font = bitmap_text::loadFont("bitfont/one");
    struct Case {
        float endX, endY;
        std::vector<std::string> phases;
    };
    const Case cases[] = {{420, 320, {"began", "moved", "moved", "ended"}},
                          {451, 300, {"began", "moved", "moved", "cancelled"}},
                          {400, 200, {"began", "moved", "moved", "cancelled"}}};
    for (bool twoImage : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(twoImage ? "toggle " : "text button ") + std::to_string(c.endX));
            std::shared_ptr<platform::DisplayObject> b;
            TouchButton* tb;
            if (twoImage) {
                auto t = place(newTwoPictureButton(toggle(true)));
                b = t, tb = t.get();
            } else {
                auto t = place(newButton(text));
                b = t, tb = t.get();
            }
            phases.clear();
            h.touch("began", 380, 290);
            EXPECT_TRUE(tb->isFocus());
            h.touch("moved", 900, 600);  // far away, but the button keeps the touch
            h.touch("moved", c.endX, c.endY);
            h.touch("ended", c.endX, c.endY);
            EXPECT_FALSE(tb->isFocus());
            EXPECT_EQ(phases, c.phases);
            b->remove();
        }
    }
    EXPECT_EQ(behind, 0);
    EXPECT_EQ(held, 0);
}

TEST_F(ButtonTest, DisabledButtonSwallowsTouchesAndCallsNothing) {
    auto b = place(newTwoPictureButton(toggle(true)));
    b->setEnabled(false);
    h.tap(400, 300);
    b->setEnabled(std::nullopt);  // neither true nor false: no change
    EXPECT_FALSE(b->isEnabled());
    h.drag(400, 300, 410, 310);
    EXPECT_TRUE(phases.empty());
    EXPECT_EQ(behind + held, 0);
    b->setEnabled(true);
    h.tap(400, 300);
    EXPECT_EQ(phases, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(ButtonTest, WithoutCallbackTouchesReachTheRowAndWhatIsBehind) {
    ButtonOptions o = toggle(false);
    o.image1 = o.image2 = "";
    o.background = "images/check.png";
    o.text = "A";
    o.font = bitmap_text::loadFont("bitfont/one");
    o.textOffsetX = 60;
    o.textColor = platform::Color{0, 1, 0};
    place(newButton(o));
    // The 10 x 10 label stands 60 to the right of the background's centre, in its own colour. The group is
    // anchored by both, so the background's centre lies 7.5 to the left of the button's position.
    EXPECT_EQ(shown(395, 300), kRed);
    EXPECT_EQ(shown(452, 300), kGreen);
    EXPECT_EQ(shown(444, 300), 0u);
    h.tap(452, 300);  // on the label
    h.tap(360, 270);  // on the background only
    EXPECT_EQ(held, 4);
    EXPECT_EQ(behind, 4);
    place(newTwoPictureButton(toggle(false)));
    h.tap(400, 300);
    EXPECT_EQ(held, 6);
    EXPECT_EQ(behind, 6);
}

// The one maker of the screens' image buttons: placed, named and shown in its parent, joined to the key
// focus, waiting disabled when asked, and told on every phase whether the touch is over it.
TEST_F(ButtonTest, ImageButtonIsPlacedAndToldWhetherTheTouchIsOverIt) {
    focus::KeyFocus keys;
    std::vector<std::pair<std::string, bool>> seen;
    platform::ImageButton* told = nullptr;
    auto b = newImageButton(
        *row,
        {.picture = "images/check.png",
         .width = 100,
         .height = 100,
         .x = 400,
         .y = 300,
         .name = "play",
         .enabled = false},
        [&](platform::ImageButton& self, platform::TouchEvent& e, bool inside) {
            told = &self;
            seen.emplace_back(e.phase, inside);
        },
        &keys);
    EXPECT_EQ(b->parent(), row.get());
    EXPECT_EQ(b->name, "play");
    EXPECT_EQ(shown(), kRed);
    ASSERT_EQ(keys.buttons.size(), 1u);
    EXPECT_EQ(keys.buttons[0].lock(), b);
    h.tap(400, 300);
    EXPECT_TRUE(seen.empty());  // still waiting for its owner
    b->setEnabled(true);
    h.touch("began", 420, 320);
    h.touch("moved", 451, 300);
    h.touch("moved", 440, 340);
    h.touch("ended", 440, 340);
    h.touch("began", 400, 300);
    h.touch("ended", 460, 300);
    const std::vector<std::pair<std::string, bool>> expected = {{"began", true}, {"moved", false},
                                                                {"moved", true}, {"ended", true},
                                                                {"began", true}, {"cancelled", false}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(told, b.get());
    EXPECT_EQ(behind + held, 0);
}

// Each phase starts from a look that is neither pressed nor resting, so every field it leaves alone shows.
TEST(PressLookTest, EachPhaseShowsItsLookAndOnlyEndedActs) {
    const PressLook look{100, 200, 0.8f, 0.6f, 5};
    struct Case {
        const char* phase;
        bool inside, pressed;
        PressStep step;
    };
    const Case cases[] = {
        {"began", true, true, PressStep::Began},     {"moved", true, true, PressStep::None},
        {"moved", false, false, PressStep::None},    {"ended", true, false, PressStep::Released},
        {"cancelled", true, false, PressStep::None}, {"", true, false, PressStep::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.phase) + (c.inside ? " inside" : " outside"));
        platform::Group button;
        button.x = button.y = -1;
        button.scaleX = button.scaleY = 2;
        EXPECT_EQ(press(button, look, c.phase, c.inside), c.step);
        const float shift = c.pressed ? 5 : 0, shrink = c.pressed ? kPressShrink : 0;
        EXPECT_FLOAT_EQ(button.x, 100 + shift);
        EXPECT_FLOAT_EQ(button.y, 200 + shift);
        EXPECT_FLOAT_EQ(button.scaleX, 0.8f - shrink);
        EXPECT_FLOAT_EQ(button.scaleY, 0.6f - shrink);
    }
}

TEST(PressLookTest, LookTakenWhereTheButtonStandsOnlyScales) {
    platform::Group button;
    button.x = 30;
    button.y = 40;
    const PressLook look = PressLook::at(button);
    look.show(button, true);
    EXPECT_EQ(std::vector<float>({button.x, button.y, button.scaleX, button.scaleY}),
              std::vector<float>({30, 40, 1 - kPressShrink, 1 - kPressShrink}));
    look.show(button, false);
    EXPECT_EQ(button.scaleX, 1);
}

}  // namespace
