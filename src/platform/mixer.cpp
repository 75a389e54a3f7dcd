// The mixer's channel bookkeeping, shared by every backend, and the headless backend in virtual time.
#include "platform/mixer.h"

#include <algorithm>

#include "platform/sound_length.h"

namespace platform {

namespace {

// Keeps a record for each numbered channel, counted from 1, and leaves the actual sound output to
// backend hooks. Starting a sound fills a free channel's record once the backend accepts it;
// update() then moves the clock, takes the ends a device reports and ends what is due by time.
// Every end passes through finish(), which frees the channel and queues its callback, and
// deliverCompletions() runs the queue, so callbacks need both calls.
constexpr size_t kPlayRecordSize = 64;

// No device: sounds "play" for their real length in virtual time.
class HeadlessMixer final : public Mixer {
  public:
    explicit HeadlessMixer(int channels) : Mixer(channels) {}

  private:
    SoundHandle loadSound(const std::filesystem::path& file) override {
        // A file whose length can't be found loads as null, which play() answers with 0.
        auto ms = soundLengthMs(file);
        if (!ms) return nullptr;
        auto sound = std::make_shared<Sound>();
        sound->path = file;
        sound->lengthMs = *ms;
        return sound;
    }
};

}  // namespace

std::unique_ptr<Mixer> Mixer::createHeadless(int channels) {
    return std::make_unique<HeadlessMixer>(channels);
}

Mixer::Mixer(int channels) : channels_(std::max(1, channels)) {}
Mixer::~Mixer() = default;

// Channel 0 means all of them; a number out of range does nothing.
template <class F>
void Mixer::forChannels(int channel, F f) {
    if (channel == 0) {
        for (int n = 1; n <= channelCount(); ++n) f(n);
    } else if (valid(channel)) {
        f(channel);
    }
}

// Channels 1 to n are kept out of the automatic choice but can still be played by number: after
// reserve(2) the search starts at 3.
int Mixer::reserve(int n) {
    reserved_ = std::clamp(n, 0, channelCount());
    applyReserve(reserved_);
    return reserved_;
}

SoundHandle Mixer::load(const std::filesystem::path& file) {
    return loadSound(file);
}

int Mixer::play(SoundHandle sound, PlayOptions options) {
    if (!sound) return 0;
    int n = options.channel == 0 ? findFreeChannel() : options.channel;
    // A paused channel counts as active too, so a sound is never replaced without a stop first.
    if (!valid(n) || isChannelActive(n)) return 0;
    int loops = std::max(options.loops, -1);
    double fadeInMs = std::max(0.0, options.fadeInMs);
    uint64_t generation = nextGeneration_++;
    // The record is written only after the backend has started, so a refusal leaves the channel as
    // it was.
    if (!startChannel(n, *sound, loops, fadeInMs, generation)) return 0;

    Channel& c = at(n);
    c.phase = Phase::Playing;
    c.generation = generation;
    // loops counts the repeats after the first pass: 500 ms with loops 2, started at 1000, ends at
    // 2500.
    c.endsAtMs = loops < 0 ? kNever : nowMs_ + sound->lengthMs * (loops + 1);
    c.fade.reset();
    if (fadeInMs > 0) c.fade = Fade{nowMs_, fadeInMs, 0, 1, false};
    c.onComplete = std::move(options.onComplete);
    c.sound = std::move(sound);
    plays_.push_back({n, c.sound->path, nowMs_});
    if (plays_.size() > kPlayRecordSize) plays_.pop_front();
    return n;
}

void Mixer::stop(int channel) {
    forChannels(channel, [this](int n) {
        if (at(n).phase == Phase::Free) return;
        haltChannel(n);
        finish(n, false);
    });
}

void Mixer::pause(int channel) {
    forChannels(channel, [this](int n) {
        Channel& c = at(n);
        if (c.phase != Phase::Playing) return;
        pauseChannel(n);
        c.phase = Phase::Paused;
        c.pausedAtMs = nowMs_;
    });
}

void Mixer::resume(int channel) {
    forChannels(channel, [this](int n) {
        Channel& c = at(n);
        if (c.phase != Phase::Paused) return;
        // The time spent paused pushes back the sound's end and any fade in progress.
        double pausedFor = nowMs_ - c.pausedAtMs;
        // A sound due at 2500, paused at 1200 and resumed at 1700, now ends at 3000.
        c.endsAtMs += pausedFor;
        if (c.fade) c.fade->startMs += pausedFor;
        c.phase = Phase::Playing;
        resumeChannel(n);
    });
}

void Mixer::fadeOut(int channel, double ms) {
    forChannels(channel, [this, ms](int n) {
        Channel& c = at(n);
        if (c.phase == Phase::Free || (c.fade && c.fade->out)) return;  // a second fade-out keeps the first
        // Written this way so that NaN also stops at once; a stored fade thus has a duration above
        // zero, which fadeFactor() divides by.
        if (!(ms > 0)) return stop(n);
        // On a paused channel the fade starts at the pause, so resume() shifts it to begin at the
        // moment of resuming and it runs in full.
        double start = c.phase == Phase::Paused ? c.pausedAtMs : nowMs_;
        // Starting from the current factor avoids a jump: a fade-in that is halfway up goes down
        // from 0.5.
        c.fade = Fade{start, ms, fadeFactor(c), 0, true};
        fadeOutChannel(n, ms);
    });
}

void Mixer::setVolume(float volume, int channel) {
    volume = volume > 0 ? std::min(volume, 1.0f) : 0.0f;  // NaN counts as silence
    if (channel == 0) {
        master_ = volume;
    } else if (valid(channel)) {
        at(channel).volume = volume;
    } else {
        return;
    }
    applyVolume(channel, volume);
}

float Mixer::getVolume(int channel) const {
    if (channel == 0) return master_;
    if (!valid(channel)) return 0;
    // Includes the fade but not the master volume.
    return at(channel).volume * fadeFactor(at(channel));
}

float Mixer::fadeFactor(const Channel& c) const {
    if (!c.fade) return 1;
    double t = c.phase == Phase::Paused ? c.pausedAtMs : nowMs_;
    // The clamp holds a finished fade at its final value, so a completed fade-in can stay in the
    // record as a factor of 1.
    double progress = std::clamp((t - c.fade->startMs) / c.fade->durationMs, 0.0, 1.0);
    return float(c.fade->from + (c.fade->to - c.fade->from) * progress);
}

bool Mixer::isChannelPlaying(int channel) const {
    return valid(channel) && at(channel).phase == Phase::Playing;
}
bool Mixer::isChannelPaused(int channel) const {
    return valid(channel) && at(channel).phase == Phase::Paused;
}
bool Mixer::isChannelActive(int channel) const {
    return valid(channel) && at(channel).phase != Phase::Free;
}

int Mixer::findFreeChannel() const {
    for (int n = reserved_ + 1; n <= channelCount(); ++n)
        if (at(n).phase == Phase::Free) return n;
    return 0;
}

// When the channel's sound ends by itself (virtual time, unless a device ends it) or by a fade-out.
double Mixer::nextEnd(const Channel& c, bool* completed) const {
    *completed = true;
    if (c.phase != Phase::Playing) return kNever;
    double end = deviceEndsSounds() ? kNever : c.endsAtMs;
    // A fade-out cuts the sound short only if it ends strictly earlier; on a tie the sound counts
    // as completed.
    if (c.fade && c.fade->out && c.fade->startMs + c.fade->durationMs < end) {
        end = c.fade->startMs + c.fade->durationMs;
        *completed = false;
    }
    return end;
}

void Mixer::update(double nowMs) {
    nowMs_ = nowMs;
    takeDeviceFinished();
    // Earliest end first, so that completions arrive in the order the sounds ended.
    for (;;) {
        int first = 0;
        bool firstCompleted = true;
        double firstEnd = kNever;
        // Each pass ends one channel and scans again: with ends at 300 and 200, update(400)
        // finishes the one at 200 first. Equal ends go to the lower channel number.
        for (int n = 1; n <= channelCount(); ++n) {
            bool completed;
            double end = nextEnd(at(n), &completed);
            if (end <= nowMs_ && end < firstEnd) first = n, firstEnd = end, firstCompleted = completed;
        }
        if (first == 0) break;
        haltChannel(first);
        finish(first, firstCompleted);
    }
}

void Mixer::takeDeviceFinished() {
    finishedScratch_.clear();
    collectFinished(finishedScratch_);
    for (const Finished& f : finishedScratch_) {
        // A report about an earlier play on the channel (stopped, then restarted) is stale.
        if (!valid(f.channel)) continue;
        const Channel& c = at(f.channel);
        if (c.phase == Phase::Free || c.generation != f.generation) continue;
        // A sound the device ends during a fade-out is reported as not completed.
        finish(f.channel, !(c.fade && c.fade->out));
    }
}

void Mixer::finish(int channel, bool completed) {
    Channel& c = at(channel);
    // The callback and sound must be taken out before the record is reset below.
    if (c.onComplete) pending_.push_back({std::move(c.onComplete), {channel, c.sound, completed}});
    float volume = c.volume;  // like the device, a channel keeps its volume from one sound to the next
    c = Channel{};
    c.volume = volume;
}

void Mixer::deliverCompletions() {
    takeDeviceFinished();
    std::vector<Pending> batch;
    // Callbacks may play or stop sounds, which can add to pending_; swapping keeps this loop's
    // list fixed and leaves new entries for the next call.
    batch.swap(pending_);
    for (const Pending& p : batch) p.callback(p.completion);
}

}  // namespace platform
