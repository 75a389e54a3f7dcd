// Emitters: definitions from disk (good, broken and hostile), emission in virtual time, lifetimes, stopping,
// pausing, removal and what reaches the screen.
#include "platform/particles.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "platform/headless_backend.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using platform::Emitter;
using testing_support::Harness;
using testing_support::TempDir;

// Names given to the emitter loader, such as data/sparks.json, resolve against this directory, so
// a test sees just the files it wrote itself. The fixed default seed makes the random part of
// emission the same on each run of a test.
platform::RuntimeOptions withResources(const fs::path& dir, uint32_t seed = 1) {
    platform::RuntimeOptions o;
    o.resourceDir = dir;
    o.seed = seed;
    return o;
}

// Counts line ends, not text: a message without its closing newline counts as 0, so a result of 1
// means one complete line.
int lines(const std::string& s) {
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

// Pixels come as 0xAARRGGBB.
int red(uint32_t p) {
    // The mask after the shift drops the alpha byte that comes down with it: 0xFF800000 >> 16 is
    // 0xFF80, and the mask leaves 0x80, which is 128.
    return (p >> 16) & 0xFF;
}
int green(uint32_t p) {
    return (p >> 8) & 0xFF;
}
int blue(uint32_t p) {
    return p & 0xFF;
}

class ParticlesTest : public ::testing::Test {
  protected:
    // The name is relative to the resource directory and may hold folders, which are made first
    // because ofstream does not create them. The stream is a temporary that closes at the end of
    // its statement, so the file is complete before a test loads it.
    void write(const std::string& name, const std::string& text) {
        fs::create_directories((res.path() / name).parent_path());
        std::ofstream(res.path() / name, std::ios::binary) << text;
    }
    // A definition given inline, built the way the game builds it.
    std::shared_ptr<Emitter> emitter(const std::string& text) {
        // Malformed text throws here in parse, before the emitter code sees it; a definition that
        // fromJson refuses comes back as null and is not put on the stage. The emitter is returned
        // unstarted, so a test can add listeners or place it first.
        auto e = Emitter::fromJson(nlohmann::json::parse(text), "test");
        if (e) h.rt().stage().insert(e);
        return e;
    }
    // The harness counts in milliseconds: 0.45 becomes 450.
    void seconds(double s) { h.advance(s * 1000); }

    // Must stay declared before the harness: members are built in this order and h reads
    // res.path() in its initializer. Destruction runs in reverse, so the runtime is gone before
    // its directory is.
    TempDir res;
    Harness h{withResources(res.path())};
};

// ---- Definitions

TEST_F(ParticlesTest, DocumentedExampleLoadsWithoutComplaint) {
    std::ifstream doc(fs::path(GEMFALL_RESOURCE_DIR) / "data" / "PARTICLES.md");
    std::stringstream all;
    all << doc.rdbuf();
    std::string md = all.str();
    size_t from = md.find("```json\n");
    ASSERT_NE(from, std::string::npos);
    // Skips the opening fence, which is 8 characters long: three backticks, "json" and the
    // newline. The text up to the next fence is then the example itself.
    from += 8;
    write("data/example.json", md.substr(from, md.find("```", from) - from));

    testing::internal::CaptureStderr();
    auto e = Emitter::load("data/example.json");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // every field the page shows is one we read
    ASSERT_NE(e, nullptr);
    const auto& c = e->config();
    EXPECT_EQ(c.maxParticles, 120);
    EXPECT_EQ(c.duration, -1);
    ASSERT_EQ(c.bursts.size(), 1u);
    EXPECT_EQ(c.bursts[0].count, 30);
    EXPECT_FLOAT_EQ(c.areaWidth, 1280);
    EXPECT_FLOAT_EQ(c.startColor.g, 0.8f);
    EXPECT_FLOAT_EQ(c.endColor.a, 0);
    EXPECT_FLOAT_EQ(c.endSize, 6);
    EXPECT_EQ(c.blend, SDL_BLENDMODE_ADD);
    EXPECT_FALSE(e->isActive());  // loading never starts it
}

TEST_F(ParticlesTest, NoEmitterIsLoadedWhileTheRuntimesEffectsAreNotShown) {
    write("data/sparks.json", R"({"maxParticles": 10})");
    // The file on disk is valid, so the null result below can come from this flag alone. It is
    // also silent, unlike a broken definition, which prints a line.
    h.rt().state<platform::Effects>().shown = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Emitter::load("data/sparks.json"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The same file and runtime now give an emitter, so the earlier refusal was not remembered.
    h.rt().state<platform::Effects>().shown = true;
    EXPECT_NE(Emitter::load("data/sparks.json"), nullptr);
}

TEST_F(ParticlesTest, BrokenDefinitionsAreRefusedWithOneLine) {
    struct Case {
        const char* what;
        const char* text;  // nullptr: no file at all
    };
    // Each case is broken in its own way, from the file to a single nested field. 1e400 is
    // well-formed JSON but beyond a double, whose largest value is about 1.8e308. The last case
    // has three mistakes at once and must still print one line, not three.
    const Case cases[] = {
        {"missing", nullptr},
        {"not json", "rate: 10"},
        {"truncated", R"({"rate": 10)"},
        {"overflowing number", R"({"speed": 1e400})"},
        {"a list", "[1, 2]"},
        {"a number", "42"},
        {"text for a number", R"({"rate": "fast"})"},
        {"bool for a number", R"({"maxParticles": true})"},
        {"colour too short", R"({"startColor": [1, 1]})"},
        {"colour as text", R"({"endColor": "red"})"},
        {"colour with text", R"({"startColor": [1, "x", 1]})"},
        {"unknown blend", R"({"blend": "screen"})"},
        {"texture as number", R"({"texture": 7})"},
        {"bursts as object", R"({"bursts": {"time": 0, "count": 3}})"},
        {"burst as number", R"({"bursts": [5]})"},
        {"burst count as text", R"({"bursts": [{"time": 0, "count": "many"}]})"},
        {"misspelt and mistyped", R"({"lifetimeVarience": 1, "rate": "x", "speed": "y"})"},
    };
    for (const Case& c : cases) {
        // The case's label doubles as its file name, so labels must differ; "missing" is never
        // written and must not find a file left by another case.
        std::string name = std::string("data/") + c.what + ".json";
        if (c.text) write(name, c.text);
        testing::internal::CaptureStderr();
        auto e = Emitter::load(name);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(e, nullptr) << c.what;
        EXPECT_EQ(lines(err), 1) << c.what << ": " << err;
    }
}

TEST_F(ParticlesTest, HostileNumbersAreClamped) {
    // These values have the right type but an absurd size, which is accepted and clamped without a
    // message, unlike the wrong types refused above. The maxParticles figure does not fit a 64-bit
    // integer, so the JSON library holds it as a floating-point number and it has to be clamped as
    // one.
    write("data/hostile.json", R"({"maxParticles": 99999999999999999999999, "rate": -5, "duration": -7,
        "lifetime": -3, "lifetimeVariance": 1e308, "startSize": 1e300, "angleVariance": -10,
        "startColor": [2, -1, 0.5], "bursts": [{"time": -4, "count": 1e9}, {"time": 2}],
        "areaWidth": -100, "speed": -1e30})");
    testing::internal::CaptureStderr();
    auto e = Emitter::load("data/hostile.json");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(e, nullptr);
    const auto& c = e->config();
    EXPECT_EQ(c.maxParticles, platform::EmitterConfig::kMaxParticles);
    EXPECT_EQ(c.rate, 0);
    // Any negative duration is meant to read back as -1, the value for endless emission; here -7
    // does.
    EXPECT_EQ(c.duration, -1);
    EXPECT_EQ(c.lifetime, 0);
    EXPECT_EQ(c.lifetimeVariance, 600);
    EXPECT_EQ(c.startSize, 4096);
    EXPECT_EQ(c.endSize, 4096);  // follows the start size it was not given
    EXPECT_EQ(c.angleVariance, 0);
    EXPECT_EQ(c.areaWidth, 0);
    // Speed is signed, so it is limited on both sides of zero instead of being raised to 0 like
    // the rate or the lifetime.
    EXPECT_EQ(c.speed, -100000);
    EXPECT_FLOAT_EQ(c.startColor.r, 1);
    EXPECT_FLOAT_EQ(c.startColor.g, 0);
    EXPECT_FLOAT_EQ(c.startColor.a, 1);  // three channels mean opaque
    ASSERT_EQ(c.bursts.size(), 2u);
    EXPECT_EQ(c.bursts[0].time, 0);
    EXPECT_EQ(c.bursts[0].count, platform::EmitterConfig::kMaxParticles);
    // The second burst gives a time but no count, and so emits nothing.
    EXPECT_EQ(c.bursts[1].count, 0);

    // Values only code can produce: NaN keeps the default, infinities clamp.
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    testing::internal::CaptureStderr();
    auto coded = Emitter::fromJson({{"speed", nan}, {"gravityY", -inf}, {"startColor", {nan, 0.5, inf}}});
    // Read just to end the capture: whether such values print anything is left open here.
    testing::internal::GetCapturedStderr();
    ASSERT_NE(coded, nullptr);
    EXPECT_EQ(coded->config().speed, 100);
    EXPECT_EQ(coded->config().gravityY, -100000);
    // Red and blue both end at 1 by different routes: red was NaN and kept its default, blue was
    // infinite and was clamped down.
    EXPECT_EQ(coded->config().startColor.r, 1);
    EXPECT_EQ(coded->config().startColor.b, 1);

    // The clamped emitter runs: a lifetime of up to 600 s, the largest burst and a full house.
    h.rt().stage().insert(e);
    e->start();
    h.frames(3);
    // An upper bound, not an exact count: with a lifetime of 0 and a variance of 600 s, how long
    // each particle lives is random.
    EXPECT_LE(e->particleCount(), static_cast<size_t>(platform::EmitterConfig::kMaxParticles));
}

TEST_F(ParticlesTest, MissingOrEscapingTextureFallsBackToSoftCircles) {
    // One name that does not exist, one that climbs out of the resource directory and one absolute
    // path. Each costs a single line and the picture, not the emitter.
    for (const char* texture : {"images/none.png", "../../etc/passwd", "/etc/passwd"}) {
        testing::internal::CaptureStderr();
        auto e = Emitter::fromJson({{"texture", texture}}, "t");
        EXPECT_EQ(lines(testing::internal::GetCapturedStderr()), 1) << texture;
        ASSERT_NE(e, nullptr) << texture;
        EXPECT_EQ(e->config().texture, "") << texture;
    }
    testing::internal::CaptureStderr();
    auto unknown = Emitter::fromJson({{"rate", 5}, {"lifetimeVarience", 1}}, "t");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("lifetimeVarience"), std::string::npos);
    EXPECT_NE(unknown, nullptr);  // a misspelt field is reported, not fatal
}

// ---- Emission in virtual time

TEST_F(ParticlesTest, RateGivesParticlesPerSecondUpToTheMaximum) {
    struct Case {
        double rate;
        int max;
        double seconds;
        size_t expected;
    };
    // With a lifetime of 100 s nothing dies during a case, so the live count equals the births:
    // 7.5 a second for 2 s is 15. Where rate times time passes the maximum, the maximum wins: 60 a
    // second for 1 s stops at 25.
    const Case cases[] = {{60, 2000, 1, 60}, {60, 2000, 3, 180}, {7.5, 100, 2, 15},
                          {60, 25, 1, 25},   {10000, 50, 1, 50}, {0, 100, 1, 0}};
    for (const Case& c : cases) {
        auto e = emitter(R"({"lifetime": 100, "rate": )" + std::to_string(c.rate) + R"(, "maxParticles": )" +
                         std::to_string(c.max) + "}");
        e->start();
        size_t most = 0;
        // Virtual time runs at 60 frames a second. Stepping one frame at a time lets the peak be
        // checked too, so a count that passed the maximum and fell back would be caught.
        for (int f = 0; f < static_cast<int>(std::lround(c.seconds * 60)); ++f) {
            h.frames(1);
            most = std::max(most, e->particleCount());
        }
        EXPECT_EQ(e->particleCount(), c.expected) << "rate " << c.rate << " max " << c.max;
        EXPECT_LE(most, static_cast<size_t>(c.max));
        // All cases share one stage, so each emitter leaves before the next one starts.
        e->remove();
    }
}

TEST_F(ParticlesTest, LifetimeEndsParticles) {
    auto e = emitter(R"({"rate": 0, "bursts": [{"time": 0, "count": 10}], "lifetime": 0.5})");
    e->start();
    h.frames(1);
    EXPECT_EQ(e->particleCount(), 10u);
    // One frame plus 0.45 s is about 0.467 s, just short of the 0.5 s lifetime; the next 0.1 s
    // takes the burst to about 0.567 s, past it.
    seconds(0.45);
    EXPECT_EQ(e->particleCount(), 10u);
    seconds(0.1);
    EXPECT_EQ(e->particleCount(), 0u);
    EXPECT_TRUE(e->isActive());  // endless: the births are over only because there were none left to make

    // A steady stream holds rate x lifetime particles.
    auto stream = emitter(R"({"rate": 30, "lifetime": 0.5})");
    stream->start();
    seconds(3);
    // 30 a second living 0.5 s makes 15; the margin of 1 allows for a birth and a death that fall
    // on either side of the same frame.
    EXPECT_NEAR(static_cast<double>(stream->particleCount()), 15, 1);
}

TEST_F(ParticlesTest, FiniteDurationEndsEmissionAndAnnouncesTheLastParticle) {
    // The times are chosen around one frame: 29 frames reach 0.483 s and the 30th reaches 0.5 s.
    // The end at 0.49 s and the second burst at 0.495 s both fall inside that frame, so a burst
    // compared with the frame's time instead of the duration would wrongly appear.
    auto e = emitter(R"({"rate": 20, "duration": 0.49, "lifetime": 0.3,
                         "bursts": [{"time": 0, "count": 5}, {"time": 0.495, "count": 5}]})");
    int finished = 0;
    size_t most = 0;
    e->addEventListener("emitterFinished", [&](platform::Event&) { return ++finished, false; });
    e->start();
    for (int f = 0; f < 29; ++f) h.frames(1), most = std::max(most, e->particleCount());
    EXPECT_LE(most, 5u + 6u + 1u);  // the first burst and 0.3 s of the stream
    EXPECT_TRUE(e->isActive());
    h.frames(1);  // 0.5 s
    EXPECT_FALSE(e->isActive());
    h.frames(10);  // 0.67 s: only the last two of the stream (born at 0.4 and 0.45 s) live on
    EXPECT_EQ(e->particleCount(), 2u);  // and the burst due just after the end never came
    // Emission is over but two particles are still alive, so the event must wait for them.
    EXPECT_EQ(finished, 0);
    seconds(2);
    EXPECT_EQ(e->particleCount(), 0u);
    // Exactly one, although many idle frames have passed since the last particle died.
    EXPECT_EQ(finished, 1);

    // Started again, it runs the whole definition once more.
    e->start();
    h.frames(1);
    EXPECT_GE(e->particleCount(), 5u);
    seconds(2);
    EXPECT_EQ(finished, 2);
}

TEST_F(ParticlesTest, StopKeepsLiveParticlesUntilTheyDie) {
    auto e = emitter(R"({"rate": 60, "lifetime": 1})");
    int finished = 0;
    e->addEventListener("emitterFinished", [&](platform::Event&) { return ++finished, false; });
    e->start();
    seconds(0.5);
    ASSERT_EQ(e->particleCount(), 30u);
    e->stop();
    EXPECT_FALSE(e->isActive());
    // At 0.8 s the oldest particle is still under its lifetime of 1 s. At 1.3 s those born before
    // 0.3 s are gone, and at 1.6 s even the last, born at about 0.5 s, is dead.
    seconds(0.3);
    EXPECT_EQ(e->particleCount(), 30u);  // no births, no deaths yet
    seconds(0.5);
    EXPECT_LT(e->particleCount(), 30u);
    EXPECT_EQ(finished, 0);
    seconds(0.3);
    EXPECT_EQ(e->particleCount(), 0u);
    EXPECT_EQ(finished, 1);

    // Stopping an emitter that has nothing alive still announces the end, from the next frame.
    auto empty = emitter(R"({"rate": 0})");
    int emptyFinished = 0;
    empty->addEventListener("emitterFinished", [&](platform::Event&) { return ++emptyFinished, false; });
    empty->start();
    h.frames(1);
    empty->stop();
    EXPECT_EQ(emptyFinished, 0);
    h.frames(1);
    EXPECT_EQ(emptyFinished, 1);
}

TEST_F(ParticlesTest, PauseFreezesBirthsAndDeaths) {
    auto e = emitter(R"({"rate": 60, "lifetime": 0.75})");
    e->start();
    seconds(0.5);
    ASSERT_EQ(e->particleCount(), 30u);
    e->pause();
    // Far longer than the 0.75 s lifetime: if particles aged while paused, all 30 would be gone.
    seconds(5);
    EXPECT_EQ(e->particleCount(), 30u);
    // A paused emitter still counts as active, unlike a stopped one.
    EXPECT_TRUE(e->isActive());
    e->resume();
    seconds(0.2);
    EXPECT_EQ(e->particleCount(), 42u);  // 0.7 s of emission so far, nobody old enough to die
    seconds(0.1);
    // 0.8 s of emission makes 48 births, but those from the first 0.05 s have now outlived 0.75 s,
    // so ageing has resumed as well.
    EXPECT_LT(e->particleCount(), 48u);
}

TEST_F(ParticlesTest, RemovalStopsTheEmitter) {
    auto group = platform::make<platform::Group>(&h.rt().stage());
    auto e = Emitter::fromJson(nlohmann::json::parse(R"({"rate": 60, "lifetime": 5})"));
    // Put into the group by hand, because the fixture's emitter() would place it directly on the
    // stage.
    group->insert(e);
    e->start();
    seconds(0.5);
    ASSERT_EQ(e->particleCount(), 30u);
    group->remove();  // the emitter goes with its parent
    EXPECT_TRUE(e->isRemoved());
    EXPECT_FALSE(e->isActive());
    seconds(1);
    // Only 1 s has passed of a 5 s lifetime, so the particles went with the removal and not by
    // age.
    EXPECT_EQ(e->particleCount(), 0u);
    e->start();  // a removed object stays dead
    seconds(0.5);
    EXPECT_EQ(e->particleCount(), 0u);
    std::weak_ptr<Emitter> weak = e;
    group.reset(), e.reset();
    EXPECT_TRUE(weak.expired());  // the runtime does not keep it alive

    // A finish listener that removes its own emitter, the usual way to clean up a one-shot effect.
    auto once = emitter(R"({"rate": 0, "duration": 0, "bursts": [{"count": 3}], "lifetime": 0.1})");
    int finished = 0;
    // A raw pointer, because a shared one held by the emitter's own listener would keep the
    // emitter alive in a cycle. It stays valid after remove() since the test still holds `once`.
    once->addEventListener("emitterFinished", [&, raw = once.get()](platform::Event&) {
        ++finished;
        raw->remove();
        return true;
    });
    once->start();
    seconds(1);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(once->isRemoved());
    EXPECT_EQ(h.rt().stage().indexOf(once.get()), -1);
}

// ---- Drawing

TEST_F(ParticlesTest, DrawsAtTheEmitterAndMovesWithIt) {
    h.rt().clearColor = platform::Color{0, 0, 0, 1};
    // One particle that stays in place and outlives the test, so its pixels can be named in
    // advance. The burst has no time and comes out in the first frame.
    auto e = emitter(R"({"rate": 0, "bursts": [{"count": 1}], "speed": 0, "lifetime": 100, "startSize": 20,
                         "startColor": [0, 1, 0, 1], "blend": "normal"})");
    e->x = 200, e->y = 300;
    // On the stage but not started: nothing is drawn yet.
    EXPECT_EQ(h.pixel(200, 300), 0xFF000000u);
    e->start();
    h.frames(1);
    // Green is given a range because a soft circle need not reach full strength at the sampled
    // pixel; red and blue must be exactly 0.
    auto isGreenCentre = [](uint32_t p) { return red(p) == 0 && blue(p) == 0 && green(p) > 200; };
    EXPECT_PRED1(isGreenCentre, h.pixel(200, 300));  // the bright centre of a soft circle
    EXPECT_EQ(h.pixel(215, 300), 0xFF000000u);       // beyond its radius of 10
    // No frame is run after this, so the live particle follows the emitter's position at drawing
    // time rather than keeping the place where it was born.
    e->x = 600;
    EXPECT_EQ(h.pixel(200, 300), 0xFF000000u);
    EXPECT_PRED1(isGreenCentre, h.pixel(600, 300));
}

TEST_F(ParticlesTest, TextureAndBlendModeReachTheScreen) {
    // A red background shows the difference: adding green makes yellow, painting green covers the red.
    auto bg = platform::make<platform::Rect>(&h.rt().stage(), 1280.f, 720.f);
    // A 1280 x 720 rectangle centred here covers the whole stage. It is added before the emitters
    // and so lies beneath them.
    bg->x = 640, bg->y = 360;
    bg->setFillColor(platform::Color{1, 0, 0, 1});
    // White, so that the particle's start colour alone decides what is seen.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
    fs::create_directories(res.path() / "images");
    ASSERT_EQ(IMG_SavePNG(s, (res.path() / "images" / "square.png").string().c_str()), 0);
    SDL_FreeSurface(s);

    const std::string common = R"("rate": 0, "bursts": [{"count": 1}], "speed": 0, "lifetime": 100,
        "startSize": 40, "startColor": [0, 1, 0, 1], "texture": "images/square.png")";
    auto added = emitter("{" + common + R"(, "blend": "add"})");
    auto painted = emitter("{" + common + R"(, "blend": "normal"})");
    // A refused texture would leave soft circles, and the pixel checks below would then be about
    // the wrong shape.
    ASSERT_FALSE(added->config().texture.empty());
    added->x = 300, painted->x = 900;
    added->y = painted->y = 300;
    added->start(), painted->start();
    h.frames(1);
    // Adding green 00FF00 to red FF0000 gives FFFF00. The mask leaves the alpha byte out of the
    // comparison.
    EXPECT_EQ(h.pixel(300, 300) & 0x00FFFFFF, 0x00FFFF00u);
    EXPECT_EQ(h.pixel(900, 300) & 0x00FFFFFF, 0x0000FF00u);
    // 18 pixels from the centre on both axes is inside the square's half side of 20 but about 25.5
    // from the centre, where a circle of radius 20 would leave the red showing.
    EXPECT_EQ(h.pixel(918, 318) & 0x00FFFFFF, 0x0000FF00u);  // a square picture fills its corners
    EXPECT_EQ(h.pixel(925, 300) & 0x00FFFFFF, 0x00FF0000u);
}

// The same seed gives the same effect, frame for frame; another seed gives another.
TEST(ParticlesDeterminism, SameSeedSamePicture) {
    // Each call builds its own directory, runtime and emitter, so the seed is the one thing that
    // differs between runs. The area and the variances spread the random numbers over position,
    // direction, speed, size and lifetime, where a change shows in the picture.
    auto run = [](uint32_t seed) {
        TempDir res;
        Harness h(withResources(res.path(), seed));
        auto e = Emitter::fromJson(nlohmann::json::parse(R"({"rate": 40, "areaWidth": 1280, "areaHeight": 720,
            "angleVariance": 180, "speedVariance": 50, "startSizeVariance": 8, "lifetimeVariance": 0.5})"));
        h.rt().stage().insert(e);
        e->x = 640, e->y = 360;
        e->start();
        h.advance(700);
        // Called for the drawing it causes, not for the pixel: the surface read next must hold the
        // state after 700 ms.
        h.pixel(0, 0);
        SDL_Surface* s = platform::headlessBackend(h.rt()).surface();
        SDL_LockSurface(s);
        const auto* px = static_cast<const uint8_t*>(s->pixels);
        // The pitch is the length of a row in bytes, padding included, so this covers the whole
        // surface. The bytes are copied while it is locked, because the pixel pointer is not to be
        // relied on after the unlock.
        std::string bytes(px, px + static_cast<size_t>(s->pitch) * s->h);
        SDL_UnlockSurface(s);
        return std::hash<std::string>{}(bytes);
    };
    // Running twice in one process also shows that no random state carries over from one runtime
    // to the next.
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}

}  // namespace
