// The shared backdrop: its layers, the cloud drift and wrap-around, and replacing picture and effect.
#include "ui/backdrop.h"

#include <gtest/gtest.h>

#include "common/sound_channels.h"
#include "app/sounds.h"
#include "support/game_harness.h"

namespace {

// Each test gets a new fixture and with it a fresh game, so clouds moved in one test do not affect
// the next. `b` only points at the backdrop under test and does not own it.
struct Backdrop : ::testing::Test {
    testing_support::GameHarness h;
    backdrop::Backdrop* b = nullptr;
    void SetUp() override {
        // Unequal scales catch a cloud scaled on the wrong axis.
        h.app().widthCorrection = 0.8f;
        h.app().heightCorrection = 1.25f;
        // The scale corrections are set before build(), so that the clouds are made with them.
        sounds::loadGameSounds();
        backdrop::build();
        b = backdrop::get();
        ASSERT_NE(b, nullptr);
    }
};

// A cloud's starting place, its scale before the screen correction, and how far it moves left in
// one frame.
struct CloudCase {
    float x, y, scale, speed;
};
// In the order of `b->cloud`; the failure messages count from 1.
const CloudCase kClouds[] = {{250, 30, 1, 1},       {200, 350, 1, 2.5f},   {1020, 100, 1, 1.3f},
                             {600, 200, 1, 1.7f},   {60, 550, 0.5f, 2.3f}, {900, 480, 0.9f, 2},
                             {700, 500, 0.6f, 2.7f}};

TEST_F(Backdrop, LayersStandInOrderBehindTheScenes) {
    ASSERT_EQ(h.rt().stage().child(0), b->group) << "the backdrop must be under the scenes' layer";
    EXPECT_EQ(b->group->alpha, 0) << "invisible until the start-up ends";

    // The list below indexes seven clouds, so a wrong count must end the test here.
    ASSERT_EQ(b->cloud.size(), 7u);
    // From back to front: five clouds drift between the first and second pictures, the sixth
    // between the second and third, and the seventh before them all.
    const std::vector<std::shared_ptr<platform::DisplayObject>> order = {b->bg1,
                                                                         b->groupEmitter,
                                                                         b->cloud[0].object,
                                                                         b->cloud[1].object,
                                                                         b->cloud[2].object,
                                                                         b->cloud[3].object,
                                                                         b->cloud[4].object,
                                                                         b->bg2,
                                                                         b->cloud[5].object,
                                                                         b->bg3,
                                                                         b->cloud[6].object};
    ASSERT_EQ(b->group->childCount(), order.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(b->group->child(i), order[i]) << "layer " << i;

    // Centred on (640, 360) and 1280 wide, each picture spans the screen from edge to edge.
    for (auto* bg : {b->bg1.get(), b->bg2.get(), b->bg3.get()}) {
        EXPECT_EQ(bg->x, 640);
        EXPECT_EQ(bg->y, 360);
        EXPECT_EQ(bg->screenBounds().width(), 1280);
    }
    for (size_t i = 0; i < b->cloud.size(); ++i) {
        const auto& c = b->cloud[i];
        EXPECT_EQ(c.object->x, kClouds[i].x) << "cloud " << i + 1;
        EXPECT_EQ(c.object->y, kClouds[i].y) << "cloud " << i + 1;
        // Cloud 5, for example, has scale 0.5 and must stand at 0.4 across and 0.625 down.
        EXPECT_FLOAT_EQ(c.object->scaleX, kClouds[i].scale * 0.8f) << "cloud " << i + 1;
        EXPECT_FLOAT_EQ(c.object->scaleY, kClouds[i].scale * 1.25f) << "cloud " << i + 1;
        EXPECT_FLOAT_EQ(c.speed, kClouds[i].speed) << "cloud " << i + 1;
    }

    backdrop::setOpacity(1);
    EXPECT_EQ(b->group->alpha, 1);
}

TEST_F(Backdrop, CloudsDriftEachFrameOnlyWhileRunning) {
    h.frames(3);
    EXPECT_EQ(b->cloud[0].object->x, kClouds[0].x) << "no drift before run";

    backdrop::run();
    backdrop::run();  // a second start must not double the speed
    h.frames(10);
    // Cloud 2 goes from 200 to 175 in ten frames at 2.5 a frame. No cloud gets far enough left to
    // wrap around in this time.
    for (size_t i = 0; i < b->cloud.size(); ++i)
        EXPECT_NEAR(b->cloud[i].object->x, kClouds[i].x - 10 * kClouds[i].speed, 1e-3) << "cloud " << i + 1;

    backdrop::stop();
    const float x = b->cloud[1].object->x;
    h.frames(5);
    EXPECT_EQ(b->cloud[1].object->x, x);
}

TEST_F(Backdrop, ACloudLeavingOnTheLeftComesBackOnTheRightAtTheSameHeight) {
    backdrop::run();
    for (size_t i = 0; i < b->cloud.size(); ++i) {
        auto& obj = *b->cloud[i].object;
        // Taken from the bounds on screen, so it already includes the cloud's scale.
        const float half = obj.screenBounds().width() / 2;
        // With speed 1, x starts at -half + 1.01. The first frame leaves it at -half + 0.01, still
        // touching; the second would take it to -half - 0.99, so it goes to 1280 + half, just
        // outside the right edge. The overshoot is not carried over.
        obj.x = -half + b->cloud[i].speed + 0.01f;  // one step leaves its right edge just on screen
        h.frames(1);
        EXPECT_NEAR(obj.x, -half + 0.01f, 1e-3) << "cloud " << i + 1 << " still touches the screen";
        h.frames(1);
        EXPECT_NEAR(obj.x, 1280 + half, 1e-3) << "cloud " << i + 1;
        EXPECT_EQ(obj.y, kClouds[i].y) << "cloud " << i + 1;
        h.frames(1);
        EXPECT_NEAR(obj.x, 1280 + half - b->cloud[i].speed, 1e-3) << "cloud " << i + 1 << " keeps its speed";
    }
}

TEST_F(Backdrop, BackgroundAndEffectAreReplaced) {
    // Counted beforehand to show that the new picture takes the old one's place instead of being
    // added.
    const size_t layers = b->group->childCount();
    backdrop::setBackground("images/bg2.png");
    EXPECT_EQ(b->bg1->path, h.rt().resourcePath("images/bg2.png"));
    EXPECT_EQ(b->group->childCount(), layers);
    // It must also stay the rearmost layer, or it would cover the effect and the clouds.
    EXPECT_EQ(b->group->child(0), b->bg1);

    backdrop::setEmitter("data/efbg1.json");
    // Kept aside because `b->emitter` will name the new effect after the next call, while the old
    // one still has to be asked whether it was removed.
    auto first = b->emitter;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isActive());
    EXPECT_EQ(first->x, 640);
    EXPECT_EQ(first->y, 360);

    backdrop::setEmitter("data/efbg15.json");
    ASSERT_NE(b->emitter, nullptr);
    EXPECT_NE(b->emitter, first);
    EXPECT_TRUE(first->isRemoved());
    // Only the new effect may remain in the group, or old and new would play together.
    ASSERT_EQ(b->groupEmitter->childCount(), 1u);
    EXPECT_EQ(b->groupEmitter->child(0), b->emitter);

    backdrop::setEmitter("data/no-such-effect.json");  // the old effect still goes
    EXPECT_EQ(b->emitter, nullptr);
    EXPECT_EQ(b->groupEmitter->childCount(), 0u);
}

}  // namespace
