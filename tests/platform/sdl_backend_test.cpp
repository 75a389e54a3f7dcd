// The SDL backend on SDL's dummy video driver: its real-time loop, the key names and the mouse as a touch.
#include "platform/sdl_backend.h"

#include <SDL_image.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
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

// A 64 x 32 opaque picture in DIR.
std::string writeOpaquePng(const std::filesystem::path& dir) {
    std::string path = (dir / "splash.png").string();
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 10, 20, 30, 255));
    EXPECT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
    return path;
}

// Empty frames until a picture decoded ahead has become a texture, for 20 s at most.
bool framesUntilPictureMade(Renderer& r, const std::string& path) {
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!r.hasPicture(path) && std::chrono::steady_clock::now() < giveUp) {
        r.beginFrame({0, 0, 0, 1});
        r.endFrame();
        SDL_Delay(2);
    }
    return r.hasPicture(path);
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

void pushWheel(float dy, bool flipped) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = static_cast<Sint32>(dy);
    e.wheel.preciseY = dy;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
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
    rt.addEventListener("wheel", typed<WheelEvent>([&](WheelEvent& w) {
                            log.push_back("wheel:" + std::to_string(w.dy));
                            return false;
                        }));
    pushKey(SDLK_LEFT, true);
    pushKey(SDLK_LEFT, false);
    pushKey(SDLK_F11, true);  // the window's own: never reaches the game
    pushKey(SDLK_F11, false);
    pushKey(SDLK_BACKSPACE, true);
    pushMouse(SDL_MOUSEBUTTONDOWN, 100, 200);
    pushMouse(SDL_MOUSEMOTION, 110, 200);
    pushMouse(SDL_MOUSEBUTTONUP, 110, 200);
    pushWheel(1, false);    // away from the player
    pushWheel(2.5f, true);  // a touchpad set to move the content with the fingers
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
                                             "touch:ended" + at(110, 200), "wheel:1.000000",
                                             "wheel:-2.500000", "applicationExit"}));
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

// A 1280 x 720 window with its title bar does not fit a 720-pixel display: the window opens at the largest
// 16:9 size whose frame fits the usable area, and cannot be made smaller than the minimum.
TEST(SdlBackend, OpensAtTheLargest16By9ThatFitsTheDisplayWithItsFrame) {
    const struct {
        WindowSize usable;
        int top, left, bottom, right;
        WindowSize expected;
    } cases[] = {
        {{1280, 720}, 30, 0, 0, 0, {1226, 690}},  // the title bar takes 30 rows of a 720-pixel display
        {{1366, 768}, 37, 1, 1, 1, {1297, 730}}, {{1920, 1080}, 0, 0, 0, 0, {1920, 1080}},
        {{1024, 768}, 0, 0, 0, 0, {1024, 576}},  // taller than 16:9: the width decides
        {{800, 1280}, 24, 0, 0, 0, {800, 450}},  // a portrait display
        {{0, 0}, 30, 5, 5, 5, {1, 1}},           // no usable area reported: still a window
    };
    for (const auto& c : cases) {
        const WindowSize got = largestWindowFitting(c.usable, c.top, c.left, c.bottom, c.right);
        EXPECT_EQ(got, c.expected) << c.usable.width << "x" << c.usable.height << ": " << got.width << "x"
                                   << got.height;
    }

    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlBackend backend(SdlBackend::kFitDisplay, SdlBackend::kFitDisplay);
    ASSERT_TRUE(backend.ok()) << SDL_GetError();
    SDL_Rect area{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &area), 0) << SDL_GetError();
    int w = 0, h = 0;
    SDL_GetWindowSize(backend.window(), &w, &h);
    EXPECT_EQ((WindowSize{w, h}), largestWindowFitting({area.w, area.h}, 0, 0, 0, 0));
    SDL_SetWindowSize(backend.window(), 320, 200);
    SDL_GetWindowSize(backend.window(), &w, &h);
    EXPECT_EQ((WindowSize{w, h}), kMinimumWindowSize);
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
    std::string path = writeOpaquePng(dir.path());

    SdlBackend backend(640, 360, {path});
    ASSERT_TRUE(backend.ok()) << SDL_GetError();
    ASSERT_TRUE(framesUntilPictureMade(*backend.renderer(), path));
    EXPECT_EQ(backend.renderer()->picture(path)->width, 64);
    EXPECT_TRUE(backend.renderer()->picture(path)->opaque);
}

TEST(SoftwareRasteriser, TheNamesOfOpenGlOnTheCpuAreKnownWhateverTheirCase) {
    const std::pair<const char*, bool> names[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"LLVMPIPE", true},
        {"softpipe", true},
        {"Mesa DRI swrast", true},
        {"Software Rasterizer", true},
        {"GDI Generic", true},
        // A GPU's driver may be built on LLVM too.
        {"AMD Radeon RX 580 Series (radeonsi, polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"virgl (NVIDIA GeForce GTX 1060)", false},
        {"", false}};
    for (auto [name, software] : names) EXPECT_EQ(isSoftwareRasteriser(name), software) << name;
}

// A GPU counts only through a node this process may open; a directory, a stray file or a node it may not
// open leave OpenGL to the CPU.
TEST(SoftwareRasteriser, AGpuIsReachableOnlyThroughADeviceNodeThatMayBeOpened) {
    const std::pair<std::vector<const char*>, bool> cases[] = {
        {{}, false},
        {{"dri/"}, false},
        {{"dri/by-path/"}, false},
        {{"dri/renderD128"}, true},
        {{"dri/card0"}, true},
        {{"nvidiactl"}, true},
        {{"nvidia0"}, true},
        {{"dri/renderD128!"}, false},  // no read or write right
        {{"dri/card0!", "dri/renderD129"}, true},
        {{"input/event0", "null"}, false}};
    for (const auto& [nodes, reachable] : cases) {
        testing_support::TempDir dir;
        std::string listed;
        for (std::string node : nodes) {
            listed += node + " ";
            const bool closed = node.back() == '!', directory = node.back() == '/';
            if (closed || directory) node.pop_back();
            std::filesystem::path path = dir.path() / node;
            std::filesystem::create_directories(directory ? path : path.parent_path());
            if (directory) continue;
            std::FILE* f = std::fopen(path.c_str(), "w");
            ASSERT_TRUE(f);
            std::fclose(f);
            if (closed) std::filesystem::permissions(path, std::filesystem::perms::none);
        }
        // Root may open anything, so the closed nodes are open to it.
        if (geteuid() == 0 && listed.find('!') != std::string::npos) continue;
        EXPECT_EQ(gpuDeviceReachable(dir.path().string()), reachable) << listed;
    }
}

// An X server of the test's own, on a free display it picks itself, gone with the object. It does not reset
// when its last client leaves, which would turn away the next one that comes meanwhile.
class OwnXvfb {
  public:
    OwnXvfb() {
        std::string bin;
        std::stringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
        for (std::string dir; bin.empty() && std::getline(dirs, dir, ':');)
            if (access((dir + "/Xvfb").c_str(), X_OK) == 0) bin = dir + "/Xvfb";
        if (bin.empty()) return;
        found_ = true;
        int fds[2];
        if (pipe(fds) != 0) return;
        std::vector<std::string> args = {bin,         "-displayfd", std::to_string(fds[1]),
                                         "-screen",   "0",          "1280x720x24",
                                         "-nolisten", "tcp",        "-noreset"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, bin.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // The server writes its display's number, then a newline, once it takes connections; it dies if the
        // pipe is closed before the newline.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && number.size() < 8 && poll(&p, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 &&
               c != '\n')
            number += c;
        if (c == '\n' && !number.empty()) display_ = ":" + number;
        close(fds[0]);
    }
    ~OwnXvfb() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    OwnXvfb(const OwnXvfb&) = delete;
    OwnXvfb& operator=(const OwnXvfb&) = delete;
    bool found() const { return found_; }
    const std::string& display() const { return display_; }

  private:
    bool found_ = false;
    pid_t pid_ = -1;
    std::string display_;
};

// Without a GPU, OpenGL is Mesa's llvmpipe: the backend moves to SDL's software renderer unless told
// otherwise, and the pictures decoded before the window become textures of the renderer it kept.
TEST(SdlBackend, OpenGlOnTheCpuGivesWayToTheSoftwareRendererUnlessChosen) {
    OwnXvfb x;
    if (!x.found()) GTEST_SKIP() << "no Xvfb on this machine";
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    // Mesa unloads its CPU rasteriser with each display, and what that keeps from one display to the next
    // then looks leaked to the leak checker at exit: loaded for good here, it stays reachable.
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib64/dri", "/usr/lib/dri"})
        if (dlopen((std::string(dir) + "/swrast_dri.so").c_str(), RTLD_NOW | RTLD_NODELETE)) break;
    testing_support::TempDir dir;
    std::string path = writeOpaquePng(dir.path());
    const std::pair<const char*, const char*> cases[] = {{"", "software"}, {"opengl", "opengl"}};
    for (auto [chosen, expected] : cases) {
        SCOPED_TRACE("DISPLAY=" + x.display() + " SDL_RENDER_DRIVER=" + chosen);
        setenv("DISPLAY", x.display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_RENDER_DRIVER", chosen, 1);
        {
            SdlBackend backend(640, 360, {path});
            ASSERT_TRUE(backend.ok()) << SDL_GetError();
            SDL_Renderer* sdl = SDL_GetRenderer(backend.window());
            ASSERT_EQ(sdl, backend.renderer()->sdl());
            SDL_RendererInfo info{};
            ASSERT_EQ(SDL_GetRendererInfo(sdl, &info), 0);
            EXPECT_STREQ(info.name, expected);
            ASSERT_TRUE(framesUntilPictureMade(*backend.renderer(), path));
            EXPECT_EQ(SDL_RenderCopy(sdl, backend.renderer()->picture(path)->texture, nullptr, nullptr), 0)
                << SDL_GetError();
        }
        unsetenv("SDL_RENDER_DRIVER");
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
}

}  // namespace
