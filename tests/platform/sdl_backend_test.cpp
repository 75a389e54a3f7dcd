// The SDL backend on SDL's dummy video driver: its real-time loop, the key names and the mouse as a touch.
#include "platform/sdl_backend.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/keynames.h"
#include "platform/render.h"
#include "support/harness.h"

using namespace platform;

namespace {

TEST(KeyNames, KeysAndButtonsGetTheNamesTheGameKnows) {
    const std::pair<SDL_Keycode, const char*> keys[] = {
        {SDLK_LEFT, "left"},   {SDLK_RIGHT, "right"},   {SDLK_UP, "up"},
        {SDLK_DOWN, "down"},   {SDLK_RETURN, "center"}, {SDLK_KP_ENTER, "center"},
        {SDLK_ESCAPE, "back"}, {SDLK_AC_BACK, "back"},  {SDLK_BACKSPACE, "deleteBack"},
        {SDLK_a, "a"},         {SDLK_z, "z"},           {SDLK_7, "7"},
        {SDLK_SPACE, "space"}};
    for (auto [key, name] : keys) EXPECT_EQ(keyName(key), name) << name;
    const std::pair<SDL_GameControllerButton, const char*> buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, "buttonA"},
        {SDL_CONTROLLER_BUTTON_B, "buttonB"},
        {SDL_CONTROLLER_BUTTON_X, "buttonX"},
        {SDL_CONTROLLER_BUTTON_Y, "buttonY"},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "leftShoulderButton1"},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "rightShoulderButton1"},
        {SDL_CONTROLLER_BUTTON_START, "buttonStart"},
        {SDL_CONTROLLER_BUTTON_BACK, "buttonSelect"},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "left"},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "down"}};
    for (auto [button, name] : buttons) EXPECT_EQ(controllerButtonName(button), name) << name;
}

std::unique_ptr<SdlBackend> dummyBackend() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return std::make_unique<SdlBackend>(1280, 720);
}

// Writes every key ("name:phase") and system event the runtime hears into the log.
void logKeysAndSystemEvents(Runtime& rt, std::vector<std::string>& log) {
    rt.addEventListener("key", typed<KeyEvent>([&log](KeyEvent& k) {
                            log.push_back(k.keyName + ":" + k.phase);
                            return false;
                        }));
    rt.addEventListener("system", typed<SystemEvent>([&log](SystemEvent& s) {
                            log.push_back(s.type);
                            return false;
                        }));
}

void pushKey(SDL_Keycode key, bool down, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

void pushMouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

TEST(SdlBackend, TheLoopDeliversKeysAndTheMouseAndEndsWithApplicationExit) {
    auto backend = dummyBackend();
    ASSERT_TRUE(backend->ok()) << SDL_GetError();
    Runtime rt(std::move(backend));
    std::vector<std::string> log;
    logKeysAndSystemEvents(rt, log);
    auto surface = make<Rect>(&rt.stage(), 1280.f, 720.f);
    surface->anchorX = surface->anchorY = 0;
    surface->addEventListener("touch", typed<TouchEvent>([&](TouchEvent& t) {
                                  log.push_back("touch:" + t.phase + "@" + std::to_string(int(t.x)) + "," +
                                                std::to_string(int(t.y)));
                                  return true;
                              }));
    pushKey(SDLK_LEFT, true);
    pushKey(SDLK_LEFT, false);
    pushKey(SDLK_F11, true);  // the window's own: never reaches the game
    pushKey(SDLK_F11, false);
    pushKey(SDLK_BACKSPACE, true);
    pushMouse(SDL_MOUSEBUTTONDOWN, 100, 200);
    pushMouse(SDL_MOUSEMOTION, 110, 200);
    pushMouse(SDL_MOUSEBUTTONUP, 110, 200);
    int64_t frameAtQuit = 0;
    rt.timers().after(300, [&](TimerEvent&) {
        frameAtQuit = rt.frame();
        rt.device().requestQuit();
    });
    EXPECT_EQ(rt.run(), 0);
    // The window may be smaller than asked (the dummy display is 1024 x 768): the content is stretched to it.
    float sx = 1280.f / static_cast<float>(rt.device().pixelWidth());
    float sy = 720.f / static_cast<float>(rt.device().pixelHeight());
    auto at = [&](int x, int y) {
        return "@" + std::to_string(int(x * 1280 / rt.device().pixelWidth())) + "," +
               std::to_string(int(y * 720 / rt.device().pixelHeight()));
    };
    EXPECT_EQ(log, (std::vector<std::string>{"applicationStart", "left:down", "left:up", "deleteBack:down",
                                             "touch:began" + at(100, 200), "touch:moved" + at(110, 200),
                                             "touch:ended" + at(110, 200), "applicationExit"}));
    EXPECT_EQ(frameAtQuit, 18);  // virtual time followed whole frames
    EXPECT_FLOAT_EQ(rt.unitsPerPixelX(), sx);
    EXPECT_FLOAT_EQ(rt.unitsPerPixelY(), sy);
}

void pushWindowEvent(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    SDL_PushEvent(&e);
}

void pushController(Uint32 type, SDL_JoystickID which,
                    SDL_GameControllerButton button = SDL_CONTROLLER_BUTTON_A) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_CONTROLLERDEVICEREMOVED) {
        e.cdevice.which = which;
    } else {
        e.cbutton.which = which;
        e.cbutton.button = static_cast<Uint8>(button);
    }
    SDL_PushEvent(&e);
}

// A key held while the window loses the focus, or a button of a controller that goes away, would never
// hear its "up" and repeat for good.
TEST(SdlBackend, HeldKeysAreLetGoWhenTheFocusLeavesOrTheirControllerGoesAway) {
    auto backend = dummyBackend();
    ASSERT_TRUE(backend->ok()) << SDL_GetError();
    Runtime rt(std::move(backend));
    std::vector<std::string> log;
    logKeysAndSystemEvents(rt, log);
    pushKey(SDLK_LEFT, true);
    pushController(SDL_CONTROLLERBUTTONDOWN, 5, SDL_CONTROLLER_BUTTON_A);
    pushController(SDL_CONTROLLERBUTTONDOWN, 6, SDL_CONTROLLER_BUTTON_B);
    pushController(SDL_CONTROLLERDEVICEREMOVED, 5);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    pushKey(SDLK_LEFT, false);  // the platform's own late "up": already given
    pushController(SDL_CONTROLLERBUTTONUP, 6, SDL_CONTROLLER_BUTTON_B);
    pushKey(SDLK_RIGHT, true);
    pushKey(SDLK_RIGHT, false);
    rt.timers().after(100, [&](TimerEvent&) { rt.device().requestQuit(); });
    EXPECT_EQ(rt.run(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"applicationStart", "left:down", "buttonA:down", "buttonB:down",
                                             "buttonA:up", "left:up", "buttonB:up", "focusLost", "right:down",
                                             "right:up", "applicationExit"}));
}

TEST(SdlBackend, EveryResizeUpdatesTheUnitsPerPixelAndIsAnnounced) {
    auto owned = dummyBackend();
    ASSERT_TRUE(owned->ok()) << SDL_GetError();
    SdlBackend& backend = *owned;
    Runtime rt(std::move(owned));
    const std::vector<std::pair<int, int>> sizes = {{1920, 1080}, {1024, 768}, {2560, 1080}};
    std::vector<std::string> seen, expected;
    rt.addEventListener("resize", typed<ResizeEvent>([&](ResizeEvent& e) {
                            char line[96];
                            std::snprintf(line, sizeof line, "%dx%d %.4f %.4f", e.pixelWidth, e.pixelHeight,
                                          rt.unitsPerPixelX(), rt.unitsPerPixelY());
                            seen.push_back(line);
                            return false;
                        }));
    for (size_t i = 0; i < sizes.size(); ++i) {
        auto [w, h] = sizes[i];
        char line[96];
        std::snprintf(line, sizeof line, "%dx%d %.4f %.4f", w, h, 1280.0 / w, 720.0 / h);
        expected.push_back(line);
        rt.timers().after(50.0 * (i + 1),
                          [&backend, w, h](TimerEvent&) { SDL_SetWindowSize(backend.window(), w, h); });
    }
    rt.timers().after(250, [&](TimerEvent&) { rt.device().requestQuit(); });
    seen.clear();  // the dummy display may have resized the window as it opened
    EXPECT_EQ(rt.run(), 0);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(rt.device().pixelWidth(), 2560);
}

// The dummy driver's present returns at once, as an unsynchronised one does on a real desktop: the loop
// must sleep to the next frame itself, present once per pass that stepped, and draw nothing while hidden.
TEST(SdlBackend, TheLoopSleepsToTheNextFramePresentsOnlyAfterASteppedFrameAndNotWhileHidden) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto owned = std::make_unique<SdlBackend>(640, 360);
    ASSERT_TRUE(owned->ok()) << SDL_GetError();
    SdlBackend& backend = *owned;
    Runtime rt(std::move(owned));
    make<Rect>(&rt.stage(), 100.f, 100.f);
    int64_t presentsWhenHidden = 0, presentsBeforeShown = 0;
    rt.timers().after(200, [&](TimerEvent&) { pushWindowEvent(SDL_WINDOWEVENT_HIDDEN); });
    rt.timers().after(250, [&](TimerEvent&) { presentsWhenHidden = backend.loopStats().presents; });
    rt.timers().after(400, [&](TimerEvent&) {
        presentsBeforeShown = backend.loopStats().presents;
        pushWindowEvent(SDL_WINDOWEVENT_SHOWN);
    });
    rt.timers().after(600, [&](TimerEvent&) { rt.device().requestQuit(); });
    uint64_t start = SDL_GetTicks64();
    ASSERT_EQ(rt.run(), 0);
    double wallMs = static_cast<double>(SDL_GetTicks64() - start);
    const SdlBackend::LoopStats& stats = backend.loopStats();
    EXPECT_FALSE(backend.presentsWait());
    EXPECT_GE(stats.framesStepped, 36);
    EXPECT_LE(stats.presents, stats.framesStepped);
    EXPECT_GT(presentsWhenHidden, 0);
    EXPECT_EQ(presentsBeforeShown, presentsWhenHidden) << "drew while hidden";
    EXPECT_GT(stats.presents, presentsBeforeShown) << "never drew again once shown";
    // Each frame's own work is tiny here: nearly all the time between frames is spent asleep.
    EXPECT_GT(stats.sleptMs, 0.5 * wallMs);
}

// The window and its renderer take a while to make: pictures asked for before are decoded meanwhile, and the
// first frames make their textures without anything drawing them.
TEST(SdlBackend, PicturesAskedForBeforeTheWindowAreMadeWithoutADraw) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    testing_support::TempDir dir;
    std::string path = (dir.path() / "splash.png").string();
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 10, 20, 30, 255));
    ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);

    SdlBackend backend(640, 360, {path});
    ASSERT_TRUE(backend.ok()) << SDL_GetError();
    Renderer& r = *backend.renderer();
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!r.hasPicture(path) && std::chrono::steady_clock::now() < giveUp) {
        r.beginFrame({0, 0, 0, 1});
        r.endFrame();
        SDL_Delay(2);
    }
    ASSERT_TRUE(r.hasPicture(path));
    EXPECT_EQ(r.picture(path)->width, 64);
    EXPECT_TRUE(r.picture(path)->opaque);
}

}  // namespace
