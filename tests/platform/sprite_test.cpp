// Sprites: frame timing of named sequences in virtual time, their events, and the sheet frame drawn.
#include "platform/sprite.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

using namespace platform;
using testing_support::Harness;
using testing_support::TempDir;

namespace {

// Puts a sprite on parent over a sheet of eight 10 x 10 frames and records each event as its phase
// plus the frame number read at that moment, so "next2" means frame 2 had just come up. The
// listener keeps a raw pointer because a shared one, held by the sprite's own listener, would keep
// the sprite alive for good. It also holds log by reference, so log has to exist whenever an event
// can fire.
std::shared_ptr<Sprite> makeSprite(Group& parent, std::vector<SpriteSequence> seqs,
                                   std::vector<std::string>& log, const std::string& path = "") {
    auto sheet = std::make_shared<FrameSheet>(FrameSheet{path, 10, 10, 8});
    auto s = make<Sprite>(&parent, sheet, std::move(seqs));
    s->addEventListener("sprite", typed<SpriteEvent>([&log, raw = s.get()](SpriteEvent& e) {
                            log.push_back(e.phase + std::to_string(raw->frame()));
                            return false;
                        }));
    return s;
}

TEST(Sprite, PlaysItsFramesOverTheSequenceTimeAndEndsAfterItsLoops) {
    Harness h;
    std::vector<std::string> log;
    // 4 frames in 200 ms: a new frame every 50 ms (3 display frames), two passes.
    auto s = makeSprite(h.rt().stage(), {{"run", 1, 4, {}, 200, 2}}, log);
    // The "began" event is sent from inside play(), before any time passes.
    s->play();
    EXPECT_EQ(log, (std::vector<std::string>{"began1"}));
    h.frames(2);
    EXPECT_EQ(s->frame(), 1);
    h.frames(1);
    EXPECT_EQ(s->frame(), 2);
    h.advance(150);  // t = 200: the second pass starts
    EXPECT_EQ(s->frame(), 1);
    EXPECT_EQ(log.back(), "loop1");
    h.advance(200);  // t = 400: both passes done
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->frame(), 4);
    EXPECT_EQ(log.back(), "ended4");
    // Frame 2 comes up once in each pass, at 50 ms and at 250 ms.
    EXPECT_EQ(std::count(log.begin(), log.end(), "next2"), 2);
}

TEST(Sprite, PauseHoldsTheFrameAndPlayGoesOnFromIt) {
    Harness h;
    std::vector<std::string> log;
    auto s = makeSprite(h.rt().stage(), {{"run", 1, 4, {}, 200, 0}}, log);
    s->play();
    h.advance(60);
    EXPECT_EQ(s->frame(), 2);
    s->pause();
    h.advance(500);
    EXPECT_EQ(s->frame(), 2);
    s->play();
    // 60 + 50 = 110 ms of play lies in the third frame's span of 100 to 150 ms. Had the 500 ms of
    // pause counted, 610 ms would be 10 ms into a pass, on frame 1.
    h.advance(50);
    EXPECT_EQ(s->frame(), 3);
    EXPECT_EQ(std::count(log.begin(), log.end(), "began1"), 1);
}

TEST(Sprite, SetSequenceAndSetFrameStopOnTheChosenFrame) {
    Harness h;
    std::vector<std::string> log;
    auto s =
        makeSprite(h.rt().stage(), {{"idle", 1, 2, {}, 100, 0}, {"blink", 0, 0, {5, 7, 6}, 300, 1}}, log);
    s->play();
    h.advance(100);
    // A sequence given as a list takes its length from that list: {5, 7, 6} makes three frames
    // although start and count are 0.
    s->setSequence("blink");
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->sequence(), "blink");
    EXPECT_EQ(s->numFrames(), 3);
    s->setFrame(9);  // clamped to the sequence
    EXPECT_EQ(s->frame(), 3);
    // An unknown name leaves the current sequence in place.
    s->setSequence("nothing");
    EXPECT_EQ(s->sequence(), "blink");
}

TEST(Sprite, AnEndedListenerCanPlayTheNextSequenceAtOnce) {
    Harness h;
    std::vector<std::string> log;
    auto s = makeSprite(h.rt().stage(), {{"once", 1, 2, {}, 100, 1}, {"loop", 3, 2, {}, 100, 0}}, log);
    s->addEventListener("sprite", typed<SpriteEvent>([&](SpriteEvent& e) {
                            // The listener runs while the sprite is still reporting its end, so
                            // the restart must survive the rest of that step. The name check
                            // limits it to the first sequence.
                            if (e.phase == "ended" && s->sequence() == "once") {
                                s->setSequence("loop");
                                s->play();
                            }
                            return false;
                        }));
    s->play();
    h.advance(100);
    ASSERT_EQ(s->sequence(), "loop");
    // Two frames in 100 ms last 50 ms each, so 60 ms into "loop" its second frame shows.
    h.advance(60);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(s->frame(), 2);
}

TEST(Sprite, DrawsTheSheetFrameOfTheCurrentFrame) {
    TempDir dir;
    // A 40 x 20 sheet of 10 x 10 frames: frame k (1-based) is filled with red level 30 * k.
    SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, 40, 20, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int k = 0; k < 8; ++k) {
        // Frames run left to right, then down: frame 6 has k = 5 and sits at (10, 10) with red
        // 180.
        SDL_Rect r{(k % 4) * 10, (k / 4) * 10, 10, 10};
        SDL_FillRect(sheet, &r, SDL_MapRGBA(sheet->format, static_cast<uint8_t>(30 * (k + 1)), 0, 0, 255));
    }
    std::string path = (dir.path() / "sheet.png").string();
    ASSERT_EQ(IMG_SavePNG(sheet, path.c_str()), 0);
    SDL_FreeSurface(sheet);

    Harness h;
    std::vector<std::string> log;
    auto s = makeSprite(h.rt().stage(), {{"all", 1, 8, {}, 0, 0}}, log, path);
    s->x = s->y = 50;
    // These are the first frame, the end of the top row, one inside the second row and the last.
    for (int frame : {1, 4, 6, 8}) {
        s->setFrame(frame);
        EXPECT_EQ((h.pixel(50, 50) >> 16) & 0xff, static_cast<uint32_t>(30 * frame)) << frame;
    }
}

}  // namespace
