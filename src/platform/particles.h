// Particle emitters: a definition read from JSON, simulated per frame in virtual time and drawn as one
// object.
#pragma once

#include <SDL.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/display.h"

namespace platform {

// A one-off emission of `count` particles `time` seconds after start().
struct ParticleBurst {
    double time = 0;
    int count = 0;
};

// What an emitter makes. Every field is documented, with its JSON name and default, in
// resources/data/PARTICLES.md; the limits below are where hostile or mistyped values are clamped.
struct EmitterConfig {
    static constexpr int kMaxParticles = 2000;

    int maxParticles = 100;
    double rate = 10;                   // particles per second
    double duration = -1;               // seconds of emission; -1 = endless
    std::vector<ParticleBurst> bursts;  // sorted by time

    float lifetime = 1, lifetimeVariance = 0;  // seconds
    float speed = 100, speedVariance = 0;      // units per second
    float angle = -90, angleVariance = 0;      // degrees, clockwise from +x, so -90 is up
    float gravityX = 0, gravityY = 0;          // units per second squared
    float radialAcceleration = 0, radialAccelerationVariance = 0;
    float tangentialAcceleration = 0, tangentialAccelerationVariance = 0;

    Color startColor{1, 1, 1, 1}, startColorVariance{0, 0, 0, 0};
    Color endColor{1, 1, 1, 1}, endColorVariance{0, 0, 0, 0};
    float startSize = 16, startSizeVariance = 0;  // diameter in units
    float endSize = 16, endSizeVariance = 0;
    float startRotation = 0, startRotationVariance = 0;  // degrees
    float endRotation = 0, endRotationVariance = 0;

    float areaWidth = 0, areaHeight = 0;  // spawn box centred on the emitter; 0 x 0 is a point

    std::string texture;  // absolute path; empty draws soft circles
    SDL_BlendMode blend = SDL_BLENDMODE_ADD;
};

// Hung on a runtime (runtime.state<Effects>()) with `shown` off, it stops emitters being loaded at all: a
// run that nobody watches, such as a replay checked headless, has no use for particles, and they steer
// nothing.
struct Effects {
    bool shown = true;
};

// Particles live in the emitter's local space: moving, turning or scaling the emitter carries them along.
// The emitter sends a CustomEvent "emitterFinished" to its own listeners when emission is over (duration
// elapsed or stop()) and its last particle has died. Particles never take touches.
class Emitter : public DisplayObject {
  public:
    explicit Emitter(EmitterConfig config);

    // Reads a definition from the resource directory ("data/sparks.json"). nullptr, with one line on stderr,
    // when there is no runtime, the file is missing, is not JSON or is not a definition; nullptr silently
    // while the runtime's Effects are not shown.
    static std::shared_ptr<Emitter> load(const std::string& relativePath);
    // Builds an emitter from a parsed definition; `source` names it in diagnostics.
    static std::shared_ptr<Emitter> fromJson(const nlohmann::json& j,
                                             const std::string& source = "particles");
    // The parsing on its own: false (and one line on stderr) when the definition is unusable. Out-of-range
    // numbers are clamped, unknown fields are reported and ignored.
    static bool parseConfig(const nlohmann::json& j, const std::string& source, EmitterConfig& out);

    // Starts emitting from the beginning of the definition (bursts included); live particles stay.
    void start();
    // Ends emission; live particles play out their lifetimes.
    void stop();
    // Freezes emission and particles where they are, until resume().
    void pause();
    void resume();
    // Emitting, paused or not. False before start(), after stop() and once the duration is over.
    bool isActive() const { return emitting_; }
    bool isPaused() const { return paused_; }
    size_t particleCount() const { return particles_.size(); }
    const EmitterConfig& config() const { return config_; }

    // The spawn area: steady, so groups that lay out by their children's boxes do not move with particles.
    Bounds localBounds() const override;
    void collectHits(Point, const Transform&, bool, std::vector<std::shared_ptr<DisplayObject>>&) override {}
    bool tick(double nowMs) override;

    void listPictures(std::unordered_set<std::string>& out) const override {
        if (!config_.texture.empty()) out.insert(config_.texture);
    }

  protected:
    void drawSelf(Renderer& r, const Transform& t, float alpha) override;
    void markRemoved() override;

  private:
    struct Particle {
        float x, y, vx, vy;
        float age, life;  // seconds
        float radial, tangential;
        float size0, sizeDelta;
        float rot0, rotDelta;
        Color color0, colorDelta;
    };

    void spawn(float age);
    bool step(Particle& p, float dt) const;  // false once the particle has died
    void simulate(float dt);

    EmitterConfig config_;
    std::vector<Particle> particles_;
    bool emitting_ = false;
    bool paused_ = false;
    bool finishPending_ = false;  // emission ended since the last "emitterFinished"
    // Virtual times, shifted forward by every pause so that paused time never reaches the simulation.
    double lastTickMs_ = 0;
    double startMs_ = 0;
    double pausedAtMs_ = 0;
    long long emittedByRate_ = 0;
    size_t nextBurst_ = 0;
};

}  // namespace platform
