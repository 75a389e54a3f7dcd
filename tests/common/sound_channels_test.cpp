// The sound wrappers on the headless mixer: loading, channels, replace against yield, pause and fades.
#include "common/sound_channels.h"

#include <gtest/gtest.h>

#include "support/sound_fixture.h"

namespace {

using sound_channels::PlayOptions;

using SoundChannelsTest = testing_support::SoundFixture;

// Plays sounds through the wrappers and reads the outcome from the fixture's mixer: which channels
// are active or paused, how loud they are and what was played. Channels count from 1, and the
// first twenty are kept for plays that name one. Sounds that must stay busy loop without end, so a
// channel falls silent only when a test stops or replaces it. Replacement events and fades are
// checked after h.frames() has run.
TEST_F(SoundChannelsTest, LoadsEverySoundAndKeepsTheFirstTwentyChannelsForTheGame) {
    EXPECT_EQ(mixer().reservedChannels(), 20);
    ASSERT_EQ(h.g().audio.size(), h.g().list_audio.size());
    for (const auto& name : h.g().list_audio) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(sound(name));
        EXPECT_EQ(sound(name)->path.filename(), name + ".mp3");
        EXPECT_GT(sound(name)->lengthMs, 0);
    }
    // Plays without a channel go above the reserved ones, with or without other options.
    EXPECT_EQ(sound_channels::playAudio(sound("star1")), 21);
    // The first sound still holds 21, so this one gets 22. Forcing the third without naming a
    // channel takes nothing over and gives 23.
    EXPECT_EQ(sound_channels::playAudio(sound("star2"), PlayOptions{.loops = 1}), 22);
    EXPECT_EQ(sound_channels::playAudio(sound("star3"), {}, true), 23);
}

TEST_F(SoundChannelsTest, ANamedChannelThatIsBusyIsReplacedOnlyWhenForced) {
    const struct {
        const char* what;
        bool paused, force, replaces;
    } cases[] = {
        {"forced on a playing channel", false, true, true},
        {"forced on a paused channel", true, true, true},
        {"unforced on a playing channel", false, false, false},
        {"unforced on a paused channel", true, false, false},
    };
    int channel = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<sound_channels::AudioEvent> ended;
        // Looping without end keeps the channel busy, so an end event can come only from the sound
        // being stopped.
        PlayOptions first{
            .channel = channel, .loops = -1, .onComplete = [&](auto& e) { ended.push_back(e); }};
        ASSERT_EQ(sound_channels::playAudio(sound("click"), first), channel);
        if (c.paused) sound_channels::pauseAudio(channel);

        auto second = sound_channels::playAudio(sound("click2"), {.channel = channel}, c.force);
        // Gives the end event of a replaced sound a frame to arrive before ended is read.
        h.frames(1);
        if (c.replaces) {
            EXPECT_EQ(second, channel);
            // Counts the first play as well as its replacement.
            EXPECT_EQ(playsOn(channel), 2);
            EXPECT_EQ(mixer().recentPlays().back().path.filename(), "click2.mp3");
            ASSERT_EQ(ended.size(), 1u);  // the old sound was stopped, not finished
            EXPECT_FALSE(ended[0].completed);
            EXPECT_EQ(ended[0].name, "audio");
            EXPECT_EQ(ended[0].channel, channel);
            EXPECT_EQ(ended[0].handle, sound("click"));
        } else {
            EXPECT_EQ(second, std::nullopt);
            EXPECT_EQ(playsOn(channel), 1);
            EXPECT_TRUE(ended.empty());
            // A paused channel counts as active too, so this holds for both unforced cases.
            EXPECT_TRUE(mixer().isChannelActive(channel));
        }
        ++channel;  // each case on a fresh channel
    }
}

TEST_F(SoundChannelsTest, PauseAndResumeOnlyTouchChannelsInTheRightState) {
    sound_channels::playAudio(sound("menu"), {.channel = 1, .loops = -1});
    sound_channels::playAudio(sound("move"), {.channel = 12, .loops = -1});

    // Nothing plays on channel 7, so the count is 0 and wasPlaying is false.
    auto idle = sound_channels::pauseAudio(7);
    EXPECT_EQ(idle.paused, 0);
    EXPECT_FALSE(idle.wasPlaying);
    EXPECT_FALSE(sound_channels::resumeAudio(1).wasPaused);  // playing, not paused

    auto one = sound_channels::pauseAudio(1);
    EXPECT_EQ(one.paused, 1);
    EXPECT_TRUE(one.wasPlaying);
    EXPECT_TRUE(mixer().isChannelPaused(1));
    EXPECT_TRUE(mixer().isChannelPlaying(12));
    EXPECT_FALSE(sound_channels::pauseAudio(1).wasPlaying);  // already paused

    // Without a channel the call covers them all but counts only those it changes: channel 1 is
    // paused already, which leaves one.
    auto all = sound_channels::pauseAudio();
    EXPECT_EQ(all.paused, 1);  // only channel 12 was still playing
    EXPECT_TRUE(mixer().isChannelPaused(12));

    auto back = sound_channels::resumeAudio();
    EXPECT_EQ(back.resumed, 2);
    EXPECT_TRUE(back.wasPaused);
    EXPECT_TRUE(mixer().isChannelPlaying(1));
    EXPECT_TRUE(mixer().isChannelPlaying(12));

    // Stopping by number leaves channel 1 alone; the call without a number then ends what is left.
    sound_channels::stopAudio(12);
    EXPECT_FALSE(mixer().isChannelActive(12));
    EXPECT_TRUE(mixer().isChannelActive(1));
    sound_channels::stopAudio();
    EXPECT_FALSE(mixer().isChannelActive(1));
}

TEST_F(SoundChannelsTest, MissingArgumentsDoNothing) {
    sound_channels::playAudio(sound("menu"), {.channel = 1, .loops = -1});
    // The volume 0.5 is used by no later call, so finding it unchanged at the end shows that none
    // of them got through.
    sound_channels::setVolume(1, 0.5);

    sound_channels::setVolume(std::nullopt, 0.1);
    sound_channels::setVolume(1, std::nullopt);
    // Force would replace the looping menu sound, but a null sound is turned down before the
    // channel is touched.
    EXPECT_EQ(sound_channels::playAudio(nullptr, {.channel = 1}, true), std::nullopt);
    EXPECT_EQ(sound_channels::playAudio(nullptr), std::nullopt);
    // Channel 0 is no channel: it must not reach the mixer, where it would mean "all" or "any".
    EXPECT_EQ(sound_channels::playAudio(sound("click"), {.channel = 0}, true), std::nullopt);
    sound_channels::stopAudio(0);
    EXPECT_EQ(sound_channels::pauseAudio(0).paused, 0);
    EXPECT_FALSE(sound_channels::increaseVolume(std::nullopt));
    EXPECT_FALSE(sound_channels::decreaseVolume(std::nullopt));
    // Leaves time for a fade started by mistake to show in the volumes.
    h.frames(30);

    EXPECT_TRUE(mixer().isChannelPlaying(1));
    EXPECT_FLOAT_EQ(mixer().getVolume(1), 0.5f);
    EXPECT_EQ(mixer().getVolume(0), 1.0f);
    // The one play is the menu sound from the start of the test.
    EXPECT_EQ(mixer().recentPlays().size(), 1u);
}

// A fade sets one volume per 10 ms step, seconds x 100 of them, and calls back after the last one
// without stopping the channel itself.
TEST_F(SoundChannelsTest, FadesStepLinearlyToTheirEndThenCallBack) {
    const struct {
        const char* what;
        double start;
        std::optional<double> target;  // none: a fade-out
        double seconds;
        int steps;
    } cases[] = {
        {"music fade-in", 0, 0.7, 0.3, 30},
        {"fade-in to full", 0.2, 1, 0.5, 50},
        {"level-end fade-out", 0.7, std::nullopt, 0.5, 50},
        {"short fade-out", 1, std::nullopt, 0.3, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sound_channels::playAudio(sound("ingame1"), {.channel = 1, .loops = -1}, true);
        // Only a fade-out begins at this volume. A fade-in counts up from 0 whatever was set: with
        // start 0.2 and target 1 over 50 steps, the first step gives 0.02. The fade-out from 0.7
        // gives 0.686 first.
        sound_channels::setVolume(1, c.start);
        std::vector<float> volumes;
        int calls = 0;
        bool activeAtCallback = false;
        auto done = [&] {
            ++calls;
            // Has to be read before the stop below, which would make it false every time.
            activeAtCallback = mixer().isChannelActive(1);
            sound_channels::stopAudio(1);  // as the level's end does
        };
        auto timer = c.target ? sound_channels::increaseVolume(1, *c.target, c.seconds, done)
                              : sound_channels::decreaseVolume(1, c.seconds, done);
        ASSERT_TRUE(timer);
        // The 10 ms steps are shorter than a frame, so each frame takes exactly one.
        for (int frame = 0; frame < 2 * c.steps && calls == 0; ++frame) {
            h.frames(1);
            // The last reading comes after the callback has stopped the channel, and it must still
            // show the fade's end value.
            volumes.push_back(mixer().getVolume(1));
        }
        // Has to stop the test on a mismatch, because the loop below indexes volumes up to
        // c.steps.
        ASSERT_EQ(int(volumes.size()), c.steps);
        for (int k = 1; k <= c.steps; ++k) {
            double expected = c.target ? *c.target * k / c.steps : c.start - c.start * k / c.steps;
            EXPECT_NEAR(volumes[k - 1], expected, 1e-6) << "step " << k;
        }
        // Compared exactly, unlike the steps above: the fade must land on its end and not just
        // near it.
        EXPECT_EQ(volumes.back(), float(c.target.value_or(0)));
        EXPECT_TRUE(activeAtCallback);
        EXPECT_FALSE(mixer().isChannelActive(1));
        // Further frames show that the finished timer does not call back a second time.
        h.frames(10);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(timer.isExpired());
    }
}

}  // namespace
