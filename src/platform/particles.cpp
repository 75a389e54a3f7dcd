// Particle emitters: reading definitions, the per-frame simulation and drawing.
#include "platform/particles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/device.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/runtime.h"

namespace platform {

namespace {

constexpr float kPi = 3.14159265358979f;
// The note text in bursts() spells this limit out as 256, so a change here needs the same change
// there.
constexpr size_t kMaxBursts = 256;
constexpr float kBigDistance = 100000;       // units, or units per second (squared)
constexpr float kBigAngle = 36000;           // degrees
constexpr double kLongest = 24 * 60 * 60.0;  // seconds
constexpr int kSoftCircleSize = 64;

// Every emitter shares one soft-circle texture.
uint64_t softCircleKey() {
    // The key is made on the first call and kept, so later drawSelf calls ask the renderer's cache
    // for the same texture instead of building another.
    static const uint64_t key = newTextureKey();
    return key;
}
// drawSelf skips a particle unless both of its transformed coordinates are below this in size. The
// test is written as "not less than", so a NaN coordinate is skipped too.
constexpr float kFarAway = 1e6f;  // content units

// Reads one definition: numbers are clamped, a field of the wrong type makes the whole definition unusable
// (an effect that silently lost its colours is harder to find than one that does not load). The first
// failure is told at once; lesser notes wait in `notes` and are only worth telling if the definition loads.
class ConfigReader {
  public:
    // The JSON value and the notes list are held by reference, so both must outlive the reader.
    ConfigReader(const nlohmann::json& j, std::string source, std::vector<std::string>& notes)
        : j_(j), source_(std::move(source)), notes_(notes) {}

    bool failed() const { return failed_; }

    // A missing field leaves `out` as it was, so the caller puts the default there before the
    // call. Out-of-range values are pulled to the nearest limit without a note: a rate of -5 with
    // limits 0 to 10000 becomes 0.
    template <class T>
    void number(std::string_view key, T& out, double lo, double hi) {
        const nlohmann::json* v = field(key);
        if (!v) return;
        if (!v->is_number()) return fail(key, "must be a number");
        double d = v->get<double>();
        // This must come before the clamp: comparisons with NaN are false, so std::clamp would
        // hand it straight through to the cast.
        if (std::isnan(d)) return note(key, "is not a number; the default stays");
        d = std::clamp(d, lo, hi);
        if constexpr (std::is_integral_v<T>) {
            // Clamping has already happened, so the limits given must fit T. Halves round away
            // from zero: a count of 2.5 becomes 3.
            out = static_cast<T>(std::lround(d));
        } else {
            out = static_cast<T>(d);
        }
    }

    void color(std::string_view key, Color& out) {
        const nlohmann::json* v = field(key);
        if (!v) return;
        if (!v->is_array() || v->size() < 3 || v->size() > 4)
            return fail(key, "must be [r, g, b] or [r, g, b, a]");
        // An array of three sets alpha to 1 whatever the default was. The default alpha survives
        // only when a fourth entry is present and is NaN.
        float channels[4] = {out.r, out.g, out.b, v->size() == 3 ? 1.f : out.a};
        for (size_t i = 0; i < v->size(); ++i) {
            const nlohmann::json& c = (*v)[i];
            if (!c.is_number()) return fail(key, "must hold numbers from 0 to 1");
            double d = c.get<double>();
            if (std::isnan(d)) {
                note(key, "holds a channel that is not a number; that channel keeps its default");
                continue;
            }
            channels[i] = static_cast<float>(std::clamp(d, 0.0, 1.0));
        }
        // Written only once the whole array has been read, so a failure in a later channel leaves
        // the default colour whole.
        out = Color{channels[0], channels[1], channels[2], channels[3]};
    }

    void text(std::string_view key, std::string& out) {
        const nlohmann::json* v = field(key);
        if (!v) return;
        if (!v->is_string()) return fail(key, "must be a string");
        out = v->get<std::string>();
    }

    void bursts(std::string_view key, std::vector<ParticleBurst>& out) {
        const nlohmann::json* v = field(key);
        if (!v) return;
        if (!v->is_array()) return fail(key, "must be a list of {\"time\", \"count\"}");
        if (v->size() > kMaxBursts) note(key, "has too many entries; the first 256 are used");
        for (size_t i = 0; i < std::min(v->size(), kMaxBursts); ++i) {
            const nlohmann::json& b = (*v)[i];
            if (!b.is_object()) return fail(key, "must be a list of {\"time\", \"count\"}");
            // The nested reader shares the notes list but has its own failure flag and its own
            // seen names. Its messages carry a path such as "fire.json: bursts[2]".
            ConfigReader entry(b, source_ + ": " + std::string(key) + "[" + std::to_string(i) + "]", notes_);
            ParticleBurst burst;
            entry.number("time", burst.time, 0, kLongest);
            entry.number("count", burst.count, 0, EmitterConfig::kMaxParticles);
            if (entry.failed()) {
                // The flag is set directly because fail() would print a second line for the same
                // mistake.
                failed_ = true;  // the entry has said what is wrong with it
                return;
            }
            entry.noteUnknown();
            out.push_back(burst);
        }
        // tick() walks the bursts with a single forward index and stops at the first one not yet
        // due, so they must be in time order. The stable sort keeps bursts of equal time in the
        // order of the definition.
        std::stable_sort(out.begin(), out.end(), [](auto& x, auto& y) { return x.time < y.time; });
    }

    // Unknown names are usually misspelt ones: say so, but keep the rest of the definition.
    void noteUnknown() {
        // A name counts as known once field() has been asked for it, so this must run after the
        // last read; called earlier, it would report valid fields as unknown.
        for (auto it = j_.begin(); it != j_.end(); ++it)
            if (std::find(seen_.begin(), seen_.end(), it.key()) == seen_.end())
                notes_.push_back("particles: " + source_ + ": unknown field \"" + it.key() + "\" ignored");
    }

    void fail(std::string_view key, const char* why) {
        // Reading goes on after a failure, so callers can read field after field and check
        // failed() once at the end. The flag keeps later failures of this reader silent.
        if (!failed_)
            std::fprintf(stderr, "particles: %s: \"%.*s\" %s\n", source_.c_str(),
                         static_cast<int>(key.size()), key.data(), why);
        failed_ = true;
    }

  private:
    const nlohmann::json* field(std::string_view key) {
        // The name is recorded even when the field is absent. Reads must go through here, or
        // noteUnknown() would report the field.
        seen_.emplace_back(key);
        auto it = j_.find(key);
        return it == j_.end() ? nullptr : &*it;
    }

    void note(std::string_view key, const char* why) {
        notes_.push_back("particles: " + source_ + ": \"" + std::string(key) + "\" " + why);
    }

    const nlohmann::json& j_;
    std::string source_;
    std::vector<std::string>& notes_;
    std::vector<std::string> seen_;
    bool failed_ = false;
};

// The value give or take its variance, uniformly.
float vary(Random& rng, float value, float variance) {
    // A draw from 0 to 1 is stretched to -1 to 1: value 10 with variance 2 and a draw of 0.75
    // gives 11.
    return value + variance * static_cast<float>(2 * rng.next() - 1);
}

Color varyColor(Random& rng, const Color& c, const Color& v) {
    auto ch = [&](float x, float dx) { return std::clamp(vary(rng, x, dx), 0.f, 1.f); };
    // Declarators are evaluated left to right, so the draws are always taken in the order r, g, b,
    // a and the same random sequence gives the same colour.
    float r = ch(c.r, v.r), g = ch(c.g, v.g), b = ch(c.b, v.b), a = ch(c.a, v.a);
    return Color{r, g, b, a};
}

// The pixels are white with the shape held in alpha alone, so the particle's colour can tint them
// when drawn. Returns null when SDL cannot make the surface.
SDL_Surface* makeSoftCircle() {
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormat(0, kSoftCircleSize, kSoftCircleSize, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    SDL_LockSurface(s);
    const float half = kSoftCircleSize / 2.f;
    for (int y = 0; y < kSoftCircleSize; ++y) {
        // Rows are stepped by pitch, not by width times 4, because SDL may pad them.
        auto* row = static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
        for (int x = 0; x < kSoftCircleSize; ++x) {
            // Sampling at pixel centres keeps the circle symmetric: x = 0 gives -0.984 and x = 63
            // gives +0.984.
            float dx = (x + 0.5f - half) / half, dy = (y + 0.5f - half) / half;
            // Without the limit the alpha would rise again outside the circle: in a corner the
            // squared distance is about 1.94, which the next line would turn into 0.88 instead of
            // 0.
            float d2 = std::min(1.f, dx * dx + dy * dy);
            float a = (1 - d2) * (1 - d2);  // bright core, no hard rim
            row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = 255;
            row[x * 4 + 3] = static_cast<uint8_t>(std::lround(a * 255));
        }
    }
    SDL_UnlockSurface(s);
    return s;
}

}  // namespace

// ---- Definitions

bool Emitter::parseConfig(const nlohmann::json& j, const std::string& source, EmitterConfig& out) {
    if (!j.is_object()) {
        std::fprintf(stderr, "particles: %s: a definition must be a JSON object\n", source.c_str());
        return false;
    }
    // Everything is read into a local copy, and `out` is assigned only on success, so a rejected
    // definition leaves the caller's config untouched.
    EmitterConfig c;
    std::vector<std::string> notes;
    ConfigReader in(j, source, notes);
    in.number("maxParticles", c.maxParticles, 0, EmitterConfig::kMaxParticles);
    in.number("rate", c.rate, 0, 10000);
    in.number("duration", c.duration, -1, kLongest);
    if (c.duration < 0) c.duration = -1;  // any negative value means endless
    in.bursts("bursts", c.bursts);
    in.number("lifetime", c.lifetime, 0, 600);
    in.number("lifetimeVariance", c.lifetimeVariance, 0, 600);
    in.number("speed", c.speed, -kBigDistance, kBigDistance);
    in.number("speedVariance", c.speedVariance, 0, kBigDistance);
    in.number("angle", c.angle, -kBigAngle, kBigAngle);
    in.number("angleVariance", c.angleVariance, 0, 360);
    in.number("gravityX", c.gravityX, -kBigDistance, kBigDistance);
    in.number("gravityY", c.gravityY, -kBigDistance, kBigDistance);
    in.number("radialAcceleration", c.radialAcceleration, -kBigDistance, kBigDistance);
    in.number("radialAccelerationVariance", c.radialAccelerationVariance, 0, kBigDistance);
    in.number("tangentialAcceleration", c.tangentialAcceleration, -kBigDistance, kBigDistance);
    in.number("tangentialAccelerationVariance", c.tangentialAccelerationVariance, 0, kBigDistance);
    in.color("startColor", c.startColor);
    in.color("startColorVariance", c.startColorVariance);
    // The end value defaults to the start value just read, so a definition without endColor keeps
    // its base colour through a particle's life. This line must stay between the two reads;
    // endSize and endRotation below follow the same pattern.
    c.endColor = c.startColor;
    in.color("endColor", c.endColor);
    in.color("endColorVariance", c.endColorVariance);
    in.number("startSize", c.startSize, 0, 4096);
    in.number("startSizeVariance", c.startSizeVariance, 0, 4096);
    c.endSize = c.startSize;
    in.number("endSize", c.endSize, 0, 4096);
    in.number("endSizeVariance", c.endSizeVariance, 0, 4096);
    in.number("startRotation", c.startRotation, -kBigAngle, kBigAngle);
    in.number("startRotationVariance", c.startRotationVariance, 0, kBigAngle);
    c.endRotation = c.startRotation;
    in.number("endRotation", c.endRotation, -kBigAngle, kBigAngle);
    in.number("endRotationVariance", c.endRotationVariance, 0, kBigAngle);
    in.number("areaWidth", c.areaWidth, 0, kBigDistance);
    in.number("areaHeight", c.areaHeight, 0, kBigDistance);
    std::string blend = "add", texture;
    in.text("blend", blend);
    in.text("texture", texture);
    if (blend == "add") {
        c.blend = SDL_BLENDMODE_ADD;
    } else if (blend == "normal") {
        c.blend = SDL_BLENDMODE_BLEND;
    } else {
        // Unlike an unknown field name, an unknown blend mode rejects the whole definition.
        in.fail("blend", "must be \"add\" or \"normal\"");
    }
    if (in.failed()) return false;
    in.noteUnknown();
    for (const std::string& n : notes) std::fprintf(stderr, "%s\n", n.c_str());

    if (!texture.empty()) {
        // A missing picture should not lose the whole effect: it falls back to soft circles.
        Runtime* rt = Runtime::currentOrNull();
        // Without a runtime there is no way to resolve the path, so the definition still loads and
        // the emitter draws soft circles.
        auto path = rt ? rt->files().path(texture, BaseDir::Resource) : std::nullopt;
        // Passing an error code picks the overload that reports file system errors through it
        // instead of throwing.
        std::error_code ec;
        if (path && std::filesystem::is_regular_file(*path, ec)) {
            c.texture = path->string();
        } else {
            std::fprintf(stderr, "particles: %s: texture \"%s\" not found; drawing soft circles\n",
                         source.c_str(), texture.c_str());
        }
    }
    out = std::move(c);
    return true;
}

std::shared_ptr<Emitter> Emitter::fromJson(const nlohmann::json& j, const std::string& source) {
    EmitterConfig c;
    if (!parseConfig(j, source, c)) return nullptr;
    // The emitter must be owned by a shared_ptr, because start(), stop() and resume() call
    // shared_from_this().
    return std::make_shared<Emitter>(std::move(c));
}

std::shared_ptr<Emitter> Emitter::load(const std::string& relativePath) {
    Runtime* rt = Runtime::currentOrNull();
    if (!rt) {
        std::fprintf(stderr, "particles: %s: no runtime to read it with\n", relativePath.c_str());
        return nullptr;
    }
    // Null comes back here without a message when effects are switched off, so callers must expect
    // null even for a good file. When no Effects object is registered, loading goes ahead.
    if (const Effects* effects = rt->find<Effects>(); effects && !effects->shown) return nullptr;
    auto text = rt->files().read(relativePath, BaseDir::Resource);
    if (!text) {
        std::fprintf(stderr, "particles: %s: cannot be read\n", relativePath.c_str());
        return nullptr;
    }
    nlohmann::json j = platform::parseJson(*text);
    if (j.is_discarded()) {
        std::fprintf(stderr, "particles: %s: not valid JSON\n", relativePath.c_str());
        return nullptr;
    }
    return fromJson(j, relativePath);
}

Emitter::Emitter(EmitterConfig config) : config_(std::move(config)) {
    // A config can reach this constructor without passing through parseConfig, so the limit is
    // applied again. A negative count would otherwise become a huge size_t in the reserve below.
    config_.maxParticles = std::clamp(config_.maxParticles, 0, EmitterConfig::kMaxParticles);
    // spawn() never goes beyond maxParticles, so with this room set aside its push_back does not
    // reallocate.
    particles_.reserve(static_cast<size_t>(config_.maxParticles));
}

// ---- Control

void Emitter::start() {
    Runtime* rt = Runtime::currentOrNull();
    if (!rt || isRemoved()) return;
    if (emitting_ && !paused_) return;
    // Resuming must come before startMs_ is set: resume() shifts that clock by the length of the
    // pause, which would put a fresh start time in the future.
    if (paused_) resume();
    // An emitter that was idle starts its particle clock afresh; one with live particles keeps it.
    if (!emitting_ && !finishPending_ && particles_.empty()) lastTickMs_ = rt->now();
    // Emission begins again from time zero, even when a paused run is started again; particles
    // still alive are kept. The two counters below are measured from this time and must be reset
    // with it.
    startMs_ = rt->now();
    emitting_ = true;
    finishPending_ = false;
    emittedByRate_ = 0;
    nextBurst_ = 0;
    // tick() returns false once the emitter is idle or paused, so it has to be registered again
    // here.
    rt->addTicker(std::static_pointer_cast<DisplayObject>(shared_from_this()));
}

void Emitter::stop() {
    // A second stop() does nothing, so one run cannot leave two finishes waiting. Live particles
    // are not cut short: they play out, and the finish waits until the last is gone.
    if (!emitting_) return;
    emitting_ = false;
    finishPending_ = true;
    // The finish is announced from the next tick, never from inside the caller's own call.
    if (Runtime* rt = Runtime::currentOrNull(); rt && !isRemoved())
        rt->addTicker(std::static_pointer_cast<DisplayObject>(shared_from_this()));
}

void Emitter::pause() {
    Runtime* rt = Runtime::currentOrNull();
    if (paused_ || !rt) return;
    // Nothing is unregistered here; the next tick() sees the flag and returns false.
    paused_ = true;
    pausedAtMs_ = rt->now();
}

void Emitter::resume() {
    Runtime* rt = Runtime::currentOrNull();
    if (!paused_ || !rt || isRemoved()) return;
    paused_ = false;
    // Time spent paused never reaches the simulation: shift its clocks past the pause.
    double gap = rt->now() - pausedAtMs_;
    // Paused at 5000 and resumed at 8000, the gap is 3000: a start time of 4000 becomes 7000, so
    // the emitter is still one second into its run.
    lastTickMs_ += gap;
    startMs_ += gap;
    rt->addTicker(std::static_pointer_cast<DisplayObject>(shared_from_this()));
}

void Emitter::markRemoved() {
    DisplayObject::markRemoved();
    emitting_ = false;
    // Clearing this means a removed emitter sends no emitterFinished event.
    finishPending_ = false;
    particles_.clear();
}

// ---- Simulation

bool Emitter::tick(double nowMs) {
    if (isRemoved() || paused_) return false;
    // If the clock steps back, dt is 0 and lastTickMs_ stays at the latest time seen, so no
    // stretch of time is simulated twice.
    float dt = static_cast<float>(std::max(0.0, nowMs - lastTickMs_) / 1000.0);
    lastTickMs_ = std::max(lastTickMs_, nowMs);
    // Existing particles move before new ones are made. spawn() ages a newborn by itself, so the
    // other order would age it twice.
    simulate(dt);

    if (emitting_) {
        // Emission is counted from the start time rather than summed frame by frame, so rounding never
        // gains or loses a particle over a long run.
        double elapsed = std::max(0.0, nowMs - startMs_) / 1000.0;
        bool ended = config_.duration >= 0 && elapsed >= config_.duration;
        // A frame that lands past the end emits only what was due by the end: with a duration of 1
        // s and a rate of 10, a tick at 1.05 s still stops at particle 10.
        double until = ended ? config_.duration : elapsed;
        if (config_.rate > 0) {
            // The small addition keeps a product that rounding left just under a whole number from
            // being floored one too low.
            auto target = static_cast<long long>(std::floor(config_.rate * until + 1e-6));
            // More than the emitter can hold would be dropped anyway: only the newest are worth making.
            long long first = std::max(emittedByRate_ + 1, target - config_.maxParticles + 1);
            // Particle i is due i / rate seconds after the start. At rate 20, with ticks at 0.10 s
            // and 0.21 s, the second tick makes particles 3 and 4 with ages 0.06 and 0.01.
            for (long long i = first; i <= target; ++i)
                spawn(static_cast<float>(elapsed - static_cast<double>(i) / config_.rate));
            // The count moves on even for particles that were skipped or found the emitter full,
            // so they are not made up for later.
            emittedByRate_ = std::max(emittedByRate_, target);
        }
        // The index moves past each burst as it fires, so none repeats within a run. With a
        // duration of 0, bursts at time 0 still fire, while those set after the duration never do.
        for (; nextBurst_ < config_.bursts.size() && config_.bursts[nextBurst_].time <= until; ++nextBurst_) {
            const ParticleBurst& b = config_.bursts[nextBurst_];
            for (int k = 0; k < b.count; ++k) spawn(static_cast<float>(elapsed - b.time));
        }
        if (ended) {
            emitting_ = false;
            finishPending_ = true;
        }
    }

    if (finishPending_ && particles_.empty()) {
        // Cleared before the event goes out, so that a handler calling start() and stop() does not
        // have its new pending finish wiped afterwards.
        finishPending_ = false;
        CustomEvent e("emitterFinished");
        dispatchEvent(e);  // may remove, restart or pause this emitter
    }
    // The state is read afresh because the handler may have changed it. Returning true keeps the
    // ticks coming while there is emission, a pending finish or a live particle.
    return !isRemoved() && !paused_ && (emitting_ || finishPending_ || !particles_.empty());
}

void Emitter::spawn(float age) {
    // A full emitter drops what it cannot hold rather than queueing it.
    if (particles_.size() >= static_cast<size_t>(config_.maxParticles)) return;
    Runtime* rt = Runtime::currentOrNull();
    if (!rt) return;
    Random& rng = rt->device().random();
    const EmitterConfig& c = config_;
    Particle p;
    // Positions are centred on the emitter's origin: a width of 100 and a draw of 0.25 give x =
    // -25.
    p.x = c.areaWidth * static_cast<float>(rng.next() - 0.5);
    p.y = c.areaHeight * static_cast<float>(rng.next() - 0.5);
    float angle = vary(rng, c.angle, c.angleVariance) * kPi / 180;
    float speed = vary(rng, c.speed, c.speedVariance);
    p.vx = std::cos(angle) * speed;
    p.vy = std::sin(angle) * speed;
    p.age = 0;
    p.life = std::max(0.f, vary(rng, c.lifetime, c.lifetimeVariance));
    p.radial = vary(rng, c.radialAcceleration, c.radialAccelerationVariance);
    p.tangential = vary(rng, c.tangentialAcceleration, c.tangentialAccelerationVariance);
    p.size0 = std::max(0.f, vary(rng, c.startSize, c.startSizeVariance));
    // Differences are stored so that drawing only has to add a fraction of them: from size 10 to
    // size 4 the delta is -6, which gives 7 at half life.
    p.sizeDelta = std::max(0.f, vary(rng, c.endSize, c.endSizeVariance)) - p.size0;
    p.rot0 = vary(rng, c.startRotation, c.startRotationVariance);
    p.rotDelta = vary(rng, c.endRotation, c.endRotationVariance) - p.rot0;
    p.color0 = varyColor(rng, c.startColor, c.startColorVariance);
    Color end = varyColor(rng, c.endColor, c.endColorVariance);
    p.colorDelta = Color{end.r - p.color0.r, end.g - p.color0.g, end.b - p.color0.b, end.a - p.color0.a};
    // Checked after the draws, so a particle with no life uses up as many random numbers as any
    // other. It also guarantees the nonzero life that drawSelf divides by.
    if (p.life <= 0) return;
    // New particles go to the back, which keeps the list oldest first. One that would already have
    // died by now is taken off again straight away.
    particles_.push_back(p);
    // Particles born between frames start where they would be by now, so a stream does not come out in
    // clumps.
    if (age > 0 && !step(particles_.back(), age)) particles_.pop_back();
}

// Returns false when the particle's life is over, without moving it; the caller has to remove it.
bool Emitter::step(Particle& p, float dt) const {
    p.age += dt;
    if (p.age >= p.life) return false;
    float ax = config_.gravityX, ay = config_.gravityY;
    if (p.radial != 0 || p.tangential != 0) {
        // Radial pushes away from the emitter's origin, tangential turns about it (positive is clockwise).
        float len = std::sqrt(p.x * p.x + p.y * p.y);
        // A particle exactly on the origin has no direction to be pushed in, and dividing by its
        // length would give NaN.
        if (len > 0) {
            float rx = p.x / len, ry = p.y / len;
            // The tangential direction is the radial one turned a quarter, (-ry, rx): at (1, 0) a
            // tangential value of 10 adds 10 to ay and nothing to ax.
            ax += rx * p.radial - ry * p.tangential;
            ay += ry * p.radial + rx * p.tangential;
        }
    }
    // Velocity is updated first and the new velocity moves the particle: from rest, with gravityY
    // 100 and dt 0.1, vy becomes 10 and y moves by 1.
    p.vx += ax * dt;
    p.vy += ay * dt;
    p.x += p.vx * dt;
    p.y += p.vy * dt;
    return true;
}

void Emitter::simulate(float dt) {
    if (dt <= 0) return;
    // Stable compaction keeps the drawing order (oldest first) for the survivors.
    size_t kept = 0;
    // `kept` never passes i, so a copy only overwrites slots already visited. With A, B, C and B
    // dead, C moves to slot 1 and the list shrinks to two.
    for (size_t i = 0; i < particles_.size(); ++i) {
        if (!step(particles_[i], dt)) continue;
        if (kept != i) particles_[kept] = particles_[i];
        ++kept;
    }
    particles_.resize(kept);
}

// ---- Drawing

Bounds Emitter::localBounds() const {
    // These bounds cover the area where particles are born, not where they fly to, and shrink to a
    // point when both area sizes are 0.
    return Bounds{-config_.areaWidth / 2, -config_.areaHeight / 2, config_.areaWidth / 2,
                  config_.areaHeight / 2};
}

void Emitter::drawSelf(Renderer& r, const Transform& t, float alpha) {
    if (particles_.empty()) return;
    const Renderer::Picture* picture = config_.texture.empty() ? nullptr : r.picture(config_.texture);
    // A picture that exists but cannot be decoded also falls back to soft circles.
    SDL_Texture* softCircle = picture ? nullptr : r.cachedTexture(softCircleKey(), 1, makeSoftCircle);
    if (!picture && !softCircle) return;
    for (const Particle& p : particles_) {
        // This is the share of life used up, 0 at birth and near 1 at the end; size, colour and
        // rotation are all interpolated by it.
        float f = std::clamp(p.age / p.life, 0.f, 1.f);
        float size = p.size0 + p.sizeDelta * f;
        if (size <= 0) continue;
        Color c{p.color0.r + p.colorDelta.r * f, p.color0.g + p.colorDelta.g * f,
                p.color0.b + p.colorDelta.b * f, p.color0.a + p.colorDelta.a * f};
        // Particle positions are local to the emitter, so moving or turning the emitter carries
        // its live particles along.
        Transform pt = t * Transform::local(p.x, p.y, p.rot0 + p.rotDelta * f, 1, 1);
        // Strong forces fling particles very far; the renderer turns coordinates into integers.
        if (!(std::fabs(pt.tx) < kFarAway && std::fabs(pt.ty) < kFarAway)) continue;
        // The square is centred on the particle's position, so it spins about its own middle.
        float h = size / 2;
        if (picture)
            r.drawPicture(*picture, nullptr, pt, Bounds{-h, -h, h, h}, c, alpha, config_.blend);
        else
            r.drawTexture(softCircle, nullptr, pt, Bounds{-h, -h, h, h}, c, alpha, config_.blend);
    }
}

}  // namespace platform
