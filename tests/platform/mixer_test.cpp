// The mixer's channel state machine in virtual time, sound lengths from real files, and the real SDL_mixer.
#include "platform/mixer.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/sdl_mixer.h"
#include "platform/sound_length.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

fs::path fixture(const char* name) {
    return fs::path(GEMFALL_TEST_DATA_DIR) / name;
}

// Both lengths must hold to the millisecond: the timing tests step to 1 ms before an expected end
// and want nothing, then to the end itself and want the completion. A changed sound file needs its
// new length here and in the SoundLengthTest table.
constexpr double kBeepMs = 250;  // beep.wav
constexpr double kLongMs = 500;  // beep.mp3

// Each test gets a fresh 32-channel headless mixer whose clock moves only through at(), so ends
// fall at exact times without waiting. Completions gather in done in the order they are delivered.
class MixerTest : public ::testing::Test {
  protected:
    // The callback captures the fixture, so these options serve only plays on this fixture's own
    // mixer. loops counts the repeats after the first pass, and -1 repeats without end.
    PlayOptions on(int channel, int loops = 0) {
        PlayOptions o;
        o.channel = channel;
        o.loops = loops;
        o.onComplete = [this](const AudioCompletion& c) { done.push_back(c); };
        return o;
    }
    // t is a point on the mixer's clock, not a step. update() finds the sounds that have ended by
    // then, but callbacks run only in deliverCompletions(), so a test that checks the queueing
    // calls the two apart.
    void at(double t) {
        mixer->update(t);
        mixer->deliverCompletions();
    }

    std::unique_ptr<Mixer> mixer = Mixer::createHeadless(32);
    // The loads use mixer in their initializers, so the handles must stay declared after it.
    SoundHandle beep = mixer->load(fixture("beep.wav"));
    SoundHandle longer = mixer->load(fixture("beep.mp3"));
    std::vector<AudioCompletion> done;
};

TEST_F(MixerTest, CompletesAfterItsLengthTimesThePasses) {
    ASSERT_TRUE(beep);
    const struct {
        int loops;
        double endsAfter;  // 0: never
    } cases[] = {{0, kBeepMs}, {1, 2 * kBeepMs}, {3, 4 * kBeepMs}, {-1, 0}};
    double start = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loops);
        done.clear();
        at(start);
        ASSERT_EQ(mixer->play(beep, on(7, c.loops)), 7);
        if (c.endsAfter == 0) {
            // 1e7 ms is 40000 passes of the 250 ms sound, far past any counted case in the table.
            at(start + 1e7);
            EXPECT_TRUE(done.empty());
            EXPECT_TRUE(mixer->isChannelPlaying(7));
            // The endless case has to stay last in the table: this stop queues a completion, and a
            // following case would receive it from at(start), after its done.clear().
            mixer->stop(7);
            start += 1e7;
            continue;
        }
        // With loops 3 the sound runs four passes, 1000 ms: still playing at start + 999, ended at
        // start + 1000.
        at(start + c.endsAfter - 1);
        EXPECT_TRUE(done.empty());
        EXPECT_TRUE(mixer->isChannelPlaying(7));
        at(start + c.endsAfter);
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].channel, 7);
        EXPECT_EQ(done[0].handle, beep);
        EXPECT_TRUE(done[0].completed);
        EXPECT_FALSE(mixer->isChannelActive(7));
        // The 50 ms gap starts each case at a fresh time: 100, 400, 950, then 2000. The end must
        // therefore count from the play, not from zero.
        start += c.endsAfter + 50;
    }
}

TEST_F(MixerTest, PauseFreezesTheRemainingTime) {
    ASSERT_EQ(mixer->play(beep, on(5)), 5);
    at(100);
    // Channel 0 addresses all channels, here and in resume() and stop(). 100 of the 250 ms have
    // been played, so 150 remain however long the pause lasts.
    mixer->pause(0);
    EXPECT_TRUE(mixer->isChannelPaused(5));
    EXPECT_TRUE(mixer->isChannelActive(5));
    EXPECT_FALSE(mixer->isChannelPlaying(5));
    at(1000);
    EXPECT_TRUE(done.empty());
    mixer->resume(0);
    // Resumed at 1000 with 150 ms left, the sound is due at 1150; 1149 is still too early.
    at(1000 + kBeepMs - 100 - 1);
    EXPECT_TRUE(done.empty());
    at(1000 + kBeepMs - 100);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].completed);
}

TEST_F(MixerTest, StopReportsNotCompletedOnTheNextDelivery) {
    ASSERT_EQ(mixer->play(beep, on(2)), 2);
    ASSERT_EQ(mixer->play(longer, on(3, -1)), 3);
    // One channel is paused and the other playing, so stop(0) has to reach both states.
    mixer->pause(3);
    mixer->stop(0);
    EXPECT_TRUE(done.empty()) << "a callback ran inside stop()";
    EXPECT_FALSE(mixer->isChannelActive(2));
    EXPECT_FALSE(mixer->isChannelActive(3));
    // Called without update(), so the two completions can come only from stop()'s queue and not
    // from time passing.
    mixer->deliverCompletions();
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].channel, 2);
    EXPECT_EQ(done[1].channel, 3);
    EXPECT_EQ(done[1].handle, longer);
    EXPECT_FALSE(done[0].completed);
    EXPECT_FALSE(done[1].completed);
    // Far past the 250 ms end of the stopped beep: a stopped sound must not report a second time.
    at(10000);
    EXPECT_EQ(done.size(), 2u);
}

TEST_F(MixerTest, PlayOnAnActiveChannelYieldsToTheFirstSound) {
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        done.clear();
        // Both passes count from 0: the second sets the clock back from 250, and its sound must
        // again end at 250.
        at(0);
        ASSERT_EQ(mixer->play(beep, on(12)), 12);
        if (paused) mixer->pause(12);
        // Play reports a refusal as 0, and the refused play leaves no entry in recentPlays(),
        // whose last path stays that of the first sound.
        EXPECT_EQ(mixer->play(longer, on(12)), 0);
        EXPECT_EQ(mixer->recentPlays().back().path, beep->path);
        // No virtual time passed during the pause, so the end stays at 250. In the unpaused pass
        // this resume must change nothing.
        mixer->resume(12);
        at(kBeepMs);
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].handle, beep);
        EXPECT_TRUE(done[0].completed);
    }
}

TEST_F(MixerTest, StopThenPlayReplacesWithoutMixingUpTheCompletions) {
    ASSERT_EQ(mixer->play(beep, on(2)), 2);
    at(100);
    mixer->stop(2);
    // Two plays of channel 2 are now outstanding, one stopped and one running, so only the handle
    // tells their completions apart. The new one started at 100 and is due at 600, while the old
    // one would have ended at 250.
    ASSERT_EQ(mixer->play(longer, on(2)), 2);
    mixer->deliverCompletions();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].handle, beep);
    EXPECT_FALSE(done[0].completed);
    EXPECT_TRUE(mixer->isChannelPlaying(2));
    at(100 + kLongMs - 1);  // past the old sound's end
    EXPECT_EQ(done.size(), 1u);
    at(100 + kLongMs);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[1].handle, longer);
    EXPECT_TRUE(done[1].completed);
}

TEST_F(MixerTest, PlayOnAnyChannelSkipsReservedOnesAndRefusesWhatCannotPlay) {
    EXPECT_EQ(mixer->reserve(20), 20);
    EXPECT_EQ(mixer->findFreeChannel(), 21);
    // Default options leave the choice of channel to the mixer, which hands out the lowest free
    // one above the reserved 20.
    for (int expected = 21; expected <= 32; ++expected) EXPECT_EQ(mixer->play(beep, {}), expected);
    EXPECT_EQ(mixer->findFreeChannel(), 0);
    EXPECT_EQ(mixer->play(beep, {}), 0) << "no free unreserved channel";
    EXPECT_EQ(mixer->play(beep, on(3)), 3) << "a reserved channel asked for by number";
    EXPECT_EQ(mixer->recentPlays().back().channel, 3);

    const struct {
        const char* why;
        SoundHandle sound;
        int channel;
    } refused[] = {
        {"null sound", nullptr, 4}, {"channel past the last", beep, 33}, {"negative channel", beep, -1}};
    // Channel 4 is free and valid, so the null sound alone can cause the first refusal; the other
    // two rows pair a good sound with a bad channel number.
    for (const auto& r : refused) EXPECT_EQ(mixer->play(r.sound, on(r.channel)), 0) << r.why;
    // Twelve plays on channels 21 to 32 and one on channel 3 make 13; the four refused plays are
    // not recorded.
    EXPECT_EQ(mixer->recentPlays().size(), 13u);
}

TEST_F(MixerTest, CallbackMayPlayAndStopSounds) {
    int chained = 0;
    PlayOptions first = on(4);
    first.onComplete = [&](const AudioCompletion& c) {
        done.push_back(c);
        // This play uses the plain options from on(), so its own end is only recorded and does not
        // start a further sound.
        chained = mixer->play(beep, on(4));  // the channel that just ended is free again
        mixer->stop(9);
    };
    ASSERT_EQ(mixer->play(beep, first), 4);
    ASSERT_EQ(mixer->play(longer, on(9, -1)), 9);
    at(kBeepMs);
    EXPECT_EQ(chained, 4);
    ASSERT_EQ(done.size(), 1u) << "completions queued by a callback wait for the next delivery";
    mixer->deliverCompletions();
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[1].channel, 9);
    EXPECT_FALSE(done[1].completed);
    // The chained sound began at 250, inside the callback, and so ends at 500. Its recorded time
    // below is 250 for the same reason.
    at(2 * kBeepMs);
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[2].channel, 4);
    EXPECT_TRUE(done[2].completed);
    EXPECT_EQ(mixer->recentPlays().back().timeMs, kBeepMs);
}

TEST_F(MixerTest, VolumesClampAndFadesRunInVirtualTime) {
    mixer->setVolume(1.5f, 0);
    EXPECT_EQ(mixer->getVolume(0), 1.0f);
    mixer->setVolume(-1, 6);
    EXPECT_EQ(mixer->getVolume(6), 0.0f);

    mixer->setVolume(0.8f, 6);
    // An endless sound, so that only the fade-out can end it.
    PlayOptions o = on(6, -1);
    o.fadeInMs = 100;
    ASSERT_EQ(mixer->play(beep, o), 6);
    // A quarter of the 100 ms fade-in has passed: 0.8 * 25 / 100 = 0.2. The fade climbs to the
    // channel's volume, not to 1.
    at(25);
    EXPECT_NEAR(mixer->getVolume(6), 0.2, 1e-6);
    at(100);
    EXPECT_NEAR(mixer->getVolume(6), 0.8, 1e-6);
    mixer->fadeOut(6, 200);
    // Taken at its word, this would end the sound at 110; the first fade, begun at 100, must still
    // run until 300 and stand at half of 0.8 at 200.
    mixer->fadeOut(6, 10);  // a second fade-out does not cut the first short
    at(200);
    EXPECT_NEAR(mixer->getVolume(6), 0.4, 1e-6);
    EXPECT_TRUE(mixer->isChannelPlaying(6));
    EXPECT_TRUE(done.empty());
    // A finished fade-out counts as a stop: the endless sound frees its channel and reports
    // completed as false.
    at(300);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_FALSE(done[0].completed);
    EXPECT_FALSE(mixer->isChannelActive(6));
    EXPECT_NEAR(mixer->getVolume(6), 0.8, 1e-6) << "the channel keeps its volume for the next sound";
}

// A directory that lives as long as the object. Tests declare it before their mixer, so the mixer
// is destroyed first and the files outlast it.
class TempDir {
  public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "gemfall-mixer-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in tmpl itself, so the buffer must be
        // writable and path can be set only afterwards.
        if (mkdtemp(tmpl.data())) path = tmpl;
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path write(const char* name, const std::string& bytes) const {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(path / name, std::ios::binary) << bytes;
        return path / name;
    }
    fs::path path;
};

TEST(SoundLengthTest, ReadsTheLengthFromTheHeaders) {
    const struct {
        const char* file;
        double ms;
    } cases[] = {
        {"beep.wav", 250},        // 8 kHz mono 8-bit
        {"beep.mp3", 500},        // ID3v2 tag, then an Info header with the encoder's delay and padding
        {"beep_plain.mp3", 396},  // no header: 11 MPEG-2 frames of 576 samples at 16 kHz
        {"beep.ogg", 400},        // Vorbis at 22050 Hz
    };
    for (const auto& c : cases) {
        auto ms = soundLengthMs(fixture(c.file));
        // An absent length stops the test here, before the value is dereferenced. For
        // beep_plain.mp3 the length is 11 * 576 / 16 = 396 ms.
        ASSERT_TRUE(ms) << c.file;
        EXPECT_NEAR(*ms, c.ms, 0.01) << c.file;
    }
}

TEST(SoundLengthTest, RefusesWhatIsNotASound) {
    TempDir dir;
    std::ifstream in(fixture("beep.wav"), std::ios::binary);
    // The cut at 30 bytes leaves a 12-byte RIFF header, the 8-byte fmt chunk header and only 10 of
    // the chunk's 16 bytes.
    std::string wav(std::istreambuf_iterator<char>(in), {});
    const fs::path files[] = {
        dir.path / "missing.mp3",
        dir.write("notes.txt", "not a sound at all"),
        dir.write("cut.wav", wav.substr(0, 30)),  // ends inside the fmt chunk
        dir.write("silence.mp3", std::string(4000, '\0')),
    };
    auto mixer = Mixer::createHeadless();
    for (const auto& f : files) {
        EXPECT_FALSE(soundLengthMs(f)) << f;
        EXPECT_EQ(mixer->load(f), nullptr) << f;
    }
}

// SDL reads SDL_AUDIODRIVER when its audio starts, so this object must exist before
// createSdlMixer() is called. The destructor puts the earlier setting back for the tests that
// follow.
class ScopedAudioDriver {
  public:
    explicit ScopedAudioDriver(const char* driver) {
        // Copied into a string because setenv may invalidate the pointer that getenv returned.
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) old_ = old;
        setenv("SDL_AUDIODRIVER", driver, 1);
    }
    ~ScopedAudioDriver() {
        if (old_.empty()) {
            unsetenv("SDL_AUDIODRIVER");
        } else {
            setenv("SDL_AUDIODRIVER", old_.c_str(), 1);
        }
    }

  private:
    std::string old_;
};

// While SDL looks for a sound device, the drivers' libraries write lines of their own to the terminal (ALSA
// one for each device it cannot open, eight on a machine without a sound card): only the mixer's own line
// about the outcome shows.
TEST(SdlMixerTest, OnlyTheMixersOwnLineShowsWhileTheDeviceIsSought) {
    ScopedAudioDriver driver("alsa");
    const char* debug = std::getenv("GEMFALL_DEBUG");
    // Copied before unsetenv, after which the pointer from getenv may no longer be valid.
    const std::string debugBefore = debug ? debug : "";
    unsetenv("GEMFALL_DEBUG");
    testing::internal::CaptureStderr();
    // The mixer is destroyed at once, so that lines printed while closing are captured too.
    createSdlMixer(8).reset();
    const std::string printed = testing::internal::GetCapturedStderr();
    if (!debugBefore.empty()) setenv("GEMFALL_DEBUG", debugBefore.c_str(), 1);
    std::istringstream lines(printed);
    // rfind with position 0 matches only at the start of the line, so this is a prefix test. It
    // also passes when nothing was printed.
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("audio: ", 0), 0u) << line;
}

TEST(SdlMixerTest, PlaysOnTheDummyDeviceAndReportsTheEnd) {
    ScopedAudioDriver driver("dummy");
    auto mixer = createSdlMixer(8);
    auto beep = mixer->load(fixture("beep.wav"));
    ASSERT_TRUE(beep);
    ASSERT_TRUE(beep->backendData) << "the sound device did not open";
    EXPECT_NEAR(beep->lengthMs, kBeepMs, 1);
    for (const char* f : {"beep.mp3", "beep.ogg"}) {
        auto decoded = mixer->load(fixture(f));
        ASSERT_TRUE(decoded) << f;
        EXPECT_NEAR(decoded->lengthMs, *soundLengthMs(fixture(f)), 1) << f << ": headless timing would drift";
    }

    std::vector<AudioCompletion> done;
    PlayOptions o;
    o.channel = 3;
    o.onComplete = [&](const AudioCompletion& c) { done.push_back(c); };
    ASSERT_EQ(mixer->play(beep, o), 3);
    EXPECT_TRUE(mixer->isChannelPlaying(3));
    // SDL_mixer counts channels from 0, so the mixer's channel 3 is its channel 2.
    EXPECT_EQ(Mix_Playing(2), 1);
    // Restarting the channel: the device's report of the stopped play must not end the new one.
    mixer->stop(3);
    ASSERT_EQ(mixer->play(beep, o), 3);
    mixer->deliverCompletions();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_FALSE(done[0].completed);
    EXPECT_TRUE(mixer->isChannelPlaying(3));

    double now = 0;
    // Playback takes real time here, so the wait has a limit: a lost end report then fails the
    // size check below instead of hanging the run.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (done.size() < 2 && std::chrono::steady_clock::now() < giveUp) {
        mixer->update(now += 16);
        mixer->deliverCompletions();
        SDL_Delay(5);
    }
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[1].channel, 3);
    EXPECT_TRUE(done[1].completed);
    EXPECT_FALSE(mixer->isChannelActive(3));
    EXPECT_EQ(Mix_Playing(2), 0);
}

// A WAV at the device's own rate (44.1 kHz, stereo, 16-bit) of a sawtooth of this amplitude; 0 is silence.
std::string wavOf(double ms, int amplitude = 0) {
    // The fraction of a frame is dropped; 1500 ms gives 66150 frames and 3000 ms gives 132300.
    uint32_t frames = static_cast<uint32_t>(ms * 44.1);
    // WAV numbers are little-endian, so the low byte goes first.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string samples;
    // i counts samples, two per frame, with left and right interleaved. At amplitude 1000 the
    // values climb in steps of 20 from -1000 at i % 100 = 0, through 0 at 50, to 980 at 99.
    for (uint32_t i = 0; i < frames * 2; ++i)
        samples += u16(static_cast<uint16_t>(static_cast<int>(i % 100) * amplitude / 50 - amplitude));
    // A frame takes 4 bytes, two channels of 2 bytes each. The RIFF size is the data plus 36: 4
    // for WAVE, 24 for the fmt chunk and 8 for the data chunk's header.
    return "RIFF" + u32(36 + frames * 4) + "WAVEfmt " + u32(16) + u16(1) + u16(2) + u32(44100) +
           u32(44100 * 4) + u16(4) + u16(16) + "data" + u32(frames * 4) + samples;
}

// Runs the mixer's frames until `done` holds `count` completions or 20 s have gone.
void runUntil(Mixer& mixer, const std::vector<AudioCompletion>& done, size_t count, double& now) {
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // count is the total in done, earlier completions included. A timeout returns silently, so
    // callers check the size themselves. now belongs to the caller, which lets a later call carry
    // on from the same clock.
    while (done.size() < count && std::chrono::steady_clock::now() < giveUp) {
        mixer.update(now += 16);
        mixer.deliverCompletions();
        SDL_Delay(5);
    }
}

TEST(SdlMixerTest, MusicStreamsAndKeepsItsLengthVolumesFadesPauseAndResume) {
    ScopedAudioDriver driver("dummy");
    TempDir dir;
    fs::path music = dir.write("music.wav", wavOf(3000));
    auto mixer = createSdlMixer(8);
    auto song = mixer->load(music);
    auto other = mixer->load(dir.write("other.wav", wavOf(3000)));
    ASSERT_TRUE(song && other);
    ASSERT_TRUE(song->backendData) << "the sound device did not open";
    EXPECT_NEAR(song->lengthMs, 3000, 0.5);
    EXPECT_DOUBLE_EQ(song->lengthMs, Mixer::createHeadless()->load(music)->lengthMs);
    EXPECT_EQ(mixer->decodedBytes(), 0u);

    std::vector<AudioCompletion> done;
    PlayOptions o;
    o.channel = 2;
    o.loops = -1;
    o.fadeInMs = 200;
    o.onComplete = [&](const AudioCompletion& c) { done.push_back(c); };
    ASSERT_EQ(mixer->play(song, o), 2);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_EQ(mixer->decodedBytes(), 0u) << "streamed music is never decoded whole";
    // Half of the 200 ms fade-in has passed.
    mixer->update(100);
    EXPECT_NEAR(mixer->getVolume(2), 0.5f, 0.01f);
    // The stream's own volume follows the channel's and the master's.
    mixer->setVolume(0.5f, 2);
    mixer->setVolume(0.5f, 0);
    // Passing -1 asks for the volume without changing it. SDL_mixer's full volume is 128, and 128
    // * 0.5 * 0.5 = 32; the half-finished fade-in adds no third factor once a volume has been set.
    EXPECT_EQ(Mix_VolumeMusic(-1), 32);
    mixer->setVolume(1, 0);
    mixer->pause(2);
    EXPECT_TRUE(mixer->isChannelPaused(2));
    EXPECT_EQ(Mix_PausedMusic(), 1);
    mixer->resume(2);
    EXPECT_TRUE(mixer->isChannelPlaying(2));
    EXPECT_EQ(Mix_PausedMusic(), 0);

    // A second long sound at the same time is decoded whole while it plays.
    PlayOptions o3 = o;
    // The copied options keep the callback, so the completions of both sounds land in done.
    o3.channel = 3;
    ASSERT_EQ(mixer->play(other, o3), 3);
    EXPECT_EQ(Mix_Playing(2), 1);
    // 3000 ms at 44.1 frames per ms and 4 bytes per frame is 529200 bytes; 441 / 10 keeps the sum
    // in whole numbers.
    EXPECT_EQ(mixer->decodedBytes(), 3000u * 441 / 10 * 4);
    mixer->stop(3);
    EXPECT_EQ(mixer->decodedBytes(), 0u);

    mixer->fadeOut(2, 100);
    // Carries on from update(100) above. The 100 ms fade is due at 200, which the 16 ms steps pass
    // at 212.
    double now = 100;
    // The first completion is that of channel 3, queued by the stop above; the second is the end
    // of the fade-out.
    runUntil(*mixer, done, 2, now);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[1].channel, 2);
    EXPECT_FALSE(done[1].completed);
    EXPECT_EQ(Mix_PlayingMusic(), 0) << "the stream went on after its fade-out";

    // Played again, it streams again; stopped, the stream ends.
    ASSERT_EQ(mixer->play(song, o), 2);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    mixer->stop(2);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    EXPECT_EQ(mixer->decodedBytes(), 0u);
}

// What the device mixed, summed over every sample: the same sound played twice the same way sums the same.
void addLoudness(void* total, Uint8* stream, int len) {
    // SDL calls this on its audio thread, so the total is atomic and takes one addition per
    // buffer. len is in bytes, and the cast relies on a device opened with 16-bit samples.
    int64_t sum = 0;
    const auto* samples = reinterpret_cast<const Sint16*>(stream);
    for (int i = 0; i < len / 2; ++i) sum += std::abs(samples[i]);
    *static_cast<std::atomic<int64_t>*>(total) += sum;
}

TEST(SdlMixerTest, AStreamedSoundPlaysTheSameSamplesAsADecodedOne) {
    ScopedAudioDriver driver("dummy");
    TempDir dir;
    constexpr double kMs = 1500;  // just over the size from which sounds are not decoded ahead
    constexpr int kAmplitude = 1000;
    auto mixer = createSdlMixer(8);
    auto tone = mixer->load(dir.write("tone.wav", wavOf(kMs, kAmplitude)));
    // At 4500 ms it outlasts the tone's two passes of 3000 ms, so it holds the stream for the
    // whole second listening, and its zero samples add nothing to the sum.
    auto silence = mixer->load(dir.write("silence.wav", wavOf(3 * kMs)));
    ASSERT_TRUE(tone && silence);
    ASSERT_TRUE(tone->backendData) << "the sound device did not open";
    // One pass of the file, summed as the device sums it.
    int64_t pass = 0;
    // Each run of 100 samples sums to 50000, and 132300 samples hold 1323 runs, so one pass gives
    // 66150000. The heard sum can match exactly only because the file has the device's own rate
    // and sample format, with nothing resampled.
    uint32_t samples = static_cast<uint32_t>(kMs * 44.1) * 2;
    for (uint32_t i = 0; i < samples; ++i)
        pass += std::abs(static_cast<int>(i % 100) * kAmplitude / 50 - kAmplitude);

    std::atomic<int64_t> heard{0};
    Mix_SetPostMix(addLoudness, &heard);
    std::vector<AudioCompletion> done;
    PlayOptions twice;
    twice.channel = 2;
    twice.loops = 1;
    twice.onComplete = [&](const AudioCompletion& c) { done.push_back(c); };
    double now = 0;
    auto listen = [&](size_t count) {
        // Cleared before the play, so that each listening counts only its own two passes.
        heard = 0;
        ASSERT_EQ(mixer->play(tone, twice), 2);
        runUntil(*mixer, done, count, now);
        ASSERT_EQ(done.size(), count);
        EXPECT_TRUE(done.back().completed);
        SDL_Delay(100);  // the last buffer's mix reaches the listener after the end is reported
    };
    listen(1);  // streamed
    EXPECT_EQ(heard.load(), 2 * pass) << "streamed, the two passes were not heard whole";
    // No callback is set, so the silence adds no completion to the count that listen() waits for.
    PlayOptions quiet;
    quiet.channel = 3;
    ASSERT_EQ(mixer->play(silence, quiet), 3);  // takes the stream
    listen(2);                                  // decoded whole
    EXPECT_EQ(heard.load(), 2 * pass) << "decoded, the two passes were not heard whole";
    // The listener holds a pointer to heard, which is destroyed before the mixer, so it must be
    // removed first.
    Mix_SetPostMix(nullptr, nullptr);
}

TEST(SdlMixerTest, WithoutADeviceFallsBackToVirtualTime) {
    ScopedAudioDriver driver("no-such-driver");
    auto mixer = createSdlMixer(8);
    auto beep = mixer->load(fixture("beep.wav"));
    ASSERT_TRUE(beep);
    // Loading still gives a sound with a length but no device data, and that length is enough for
    // update() to time the end.
    EXPECT_FALSE(beep->backendData);
    bool completed = false;
    PlayOptions o;
    o.onComplete = [&](const AudioCompletion& c) { completed = c.completed; };
    // With no channel named and none busy, the first one is taken.
    ASSERT_EQ(mixer->play(beep, o), 1);
    mixer->update(kBeepMs);
    mixer->deliverCompletions();
    EXPECT_TRUE(completed);
}

}  // namespace
