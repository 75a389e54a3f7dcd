// Sound effects and music under the player's settings, on the headless mixer.
#include "app/sounds.h"

#include <gtest/gtest.h>

#include "common/sound_channels.h"
#include "screens/screen.h"
#include "support/sound_fixture.h"

namespace {

using sound_channels::AudioEvent;
using sound_channels::PlayOptions;

// The two volumes differ, so an effect played at the music volume, or music at the effect volume,
// fails a check.
class SoundsTest : public testing_support::SoundFixture {
  protected:
    void SetUp() override {
        SoundFixture::SetUp();
        h.g().setting.volumeSound = 0.4;
        h.g().setting.volumeMusic = 0.6;
    }
};

// The game's recurring sounds keep to their channels; a second one either starts over or is skipped.
TEST_F(SoundsTest, RecurringSoundsReplaceOrYieldOnTheirChannel) {
    // A forced sound starts over on its busy channel; an unforced one gives way to the sound
    // already there.
    const struct {
        const char* name;
        int channel;
        bool force;  // the replacing sounds are played forced
    } cases[] = {
        {"click", 2, true},
        {"change", 3, true},
        {"collide", 5, true},
        {"move", 12, false},
        {"electro_explode", 15, false},
        {"crack", 13, true},
        {"unlock_build", 18, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayOptions on{.channel = c.channel};
        ASSERT_EQ(sounds::playSound(sound(c.name), on, c.force), c.channel);
        EXPECT_FLOAT_EQ(mixer().getVolume(c.channel), 0.4f);
        h.frames(1);  // in quick succession: the first is still playing
        // The second call proves something only while the first sound is still going; on a free
        // channel an unforced sound would simply play.
        ASSERT_TRUE(mixer().isChannelPlaying(c.channel));

        auto again = sounds::playSound(sound(c.name), on, c.force);
        // A replacement returns the same channel and leaves two plays on record. A skipped sound
        // returns nothing and leaves one.
        EXPECT_EQ(again, c.force ? std::optional<int>(c.channel) : std::nullopt);
        EXPECT_EQ(playsOn(c.channel), c.force ? 2 : 1);
    }
    // Sounds without a channel never take one of the game's.
    EXPECT_EQ(sounds::playSound(sound("star1")), 21);
    EXPECT_FLOAT_EQ(mixer().getVolume(21), 0.4f);
}

TEST_F(SoundsTest, TheCompletionCallbackComesFromTheMixerWhenTheSoundEnds) {
    std::vector<AudioEvent> ended;
    auto s = sound("count_complete");
    sounds::playSound(s, {.channel = 10, .onComplete = [&](auto& e) { ended.push_back(e); }}, true);
    // Stops 20 ms before the end, where the callback must not have come yet; the next 40 ms run 20
    // ms past it.
    h.advance(s->lengthMs - 20);
    EXPECT_TRUE(ended.empty());
    h.advance(40);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].completed);
    EXPECT_EQ(ended[0].channel, 10);
    EXPECT_EQ(ended[0].handle, s);
    EXPECT_EQ(ended[0].name, "audio");
}

TEST_F(SoundsTest, WithSoundOffTheCallbackStillComesHalfASecondLater) {
    h.g().setting.isSound = false;
    h.advance(100);
    std::vector<AudioEvent> ended;
    double start = h.rt().now(), calledAt = -1;
    // The callback writes to ended and calledAt by reference, so both must outlive the pending
    // timer.
    PlayOptions on{.channel = 4, .onComplete = [&](auto& e) {
                       ended.push_back(e);
                       calledAt = h.rt().now();
                   }};
    EXPECT_EQ(sounds::playSound(sound("eat"), on, true), std::nullopt);
    EXPECT_EQ(sounds::playSound(sound("click")), std::nullopt);  // no callback: nothing at all

    h.advance(499);
    EXPECT_TRUE(ended.empty());
    // Timers fire on frames, so the callback comes at the first frame at or after 500 ms. The
    // total of 519 ms leaves room for that, and the checks allow less than one frame of delay.
    h.advance(20);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_GE(calledAt - start, 500 - 1e-6);
    EXPECT_LT(calledAt - start, 500 + platform::Runtime::kFrameMs);
    EXPECT_TRUE(ended[0].completed);
    // The event carries the channel and handle that were asked for, although the mixer played
    // nothing.
    EXPECT_EQ(ended[0].channel, 4);
    EXPECT_EQ(ended[0].handle, sound("eat"));
    EXPECT_EQ(ended[0].name, "audio");
    EXPECT_TRUE(mixer().recentPlays().empty());

    // Leaving the screen cancels the screen's timers, this one among them.
    for (const char* name : {"a", "b"})
        h.rt().scenes().registerScene(name, [] { return std::make_unique<screens::GameScene>(); });
    h.rt().scenes().open("a");
    h.frames(1);
    // This timer starts while scene a is open. Opening b drops it, so the count is still one after
    // twice the delay.
    sounds::playSound(sound("eat"), on, true);
    h.rt().scenes().open("b");
    h.advance(1000);
    EXPECT_EQ(ended.size(), 1u);
}

TEST_F(SoundsTest, MusicLoopsOnChannelOneAndFadesInToTheMusicVolume) {
    auto menu = sound("menu");
    ASSERT_EQ(sounds::playMusic(menu), 1);
    EXPECT_EQ(mixer().getVolume(1), 0);
    h.frames(29);  // one 10 ms step a frame, 30 steps
    // A frame is longer than a fade step but takes only one, so the fade needs 30 frames and is
    // still short of its target after 29.
    EXPECT_LT(mixer().getVolume(1), 0.6f);
    h.frames(1);
    EXPECT_FLOAT_EQ(mixer().getVolume(1), 0.6f);
    h.advance(3 * menu->lengthMs);
    EXPECT_TRUE(mixer().isChannelPlaying(1));
    // After three lengths there is still a single play on record: the loop belongs to that play
    // and is not a series of new ones.
    EXPECT_EQ(playsOn(1), 1);
    EXPECT_FLOAT_EQ(mixer().getVolume(1), 0.6f);
}

TEST_F(SoundsTest, PlayingTheMusicAgainRestartsItUnlessToldNotTo) {
    ASSERT_EQ(sounds::playMusic(sound("ingame1")), 1);
    h.advance(1000);

    // With false as the last argument, music that is already playing is left alone: no channel is
    // returned, no play is added and the volume does not fade in again.
    EXPECT_EQ(sounds::playMusic(sound("ingame1"), std::nullopt, false), std::nullopt);
    EXPECT_EQ(playsOn(1), 1);
    EXPECT_FLOAT_EQ(mixer().getVolume(1), 0.6f);

    ASSERT_EQ(sounds::playMusic(sound("ingame1")), 1);
    EXPECT_EQ(playsOn(1), 2);
    EXPECT_DOUBLE_EQ(mixer().recentPlays().back().timeMs, h.rt().now());
    // A restart also repeats the fade, so the volume drops to zero and needs another 30 frames.
    EXPECT_EQ(mixer().getVolume(1), 0);
    h.frames(30);
    EXPECT_FLOAT_EQ(mixer().getVolume(1), 0.6f);
}

TEST_F(SoundsTest, WithMusicOffNothingPlays) {
    h.g().setting.isMusic = false;
    EXPECT_EQ(sounds::playMusic(sound("menu")), std::nullopt);
    // Music that is off is not played silently: the channel is not even active.
    EXPECT_FALSE(mixer().isChannelActive(1));
    h.g().setting.isMusic = true;  // switched back on: the next call starts at once
    EXPECT_EQ(sounds::playMusic(sound("menu")), 1);
    EXPECT_TRUE(mixer().isChannelPlaying(1));
}

}  // namespace
