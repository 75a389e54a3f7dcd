// The SDL backend and its real-time loop.
#include "platform/sdl_backend.h"

#include <SDL_image.h>
#include <SDL_opengl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/device.h"
#include "platform/diagnostics.h"
#include "platform/input.h"
#include "platform/keynames.h"
#include "platform/render.h"
#include "platform/sdl_mixer.h"

namespace platform {

namespace {
constexpr int kMaxCatchUpFrames = 4;
constexpr int kControllerCodeBase = 0x10000;  // native codes of controller buttons sit above every scancode

// What drives an OpenGL renderer's context, empty for any other renderer. Its context is current right after
// it is made.
std::string glRendererName(SDL_Renderer* r) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(r, &info) != 0 || std::string_view(info.name).rfind("opengl", 0) != 0 ||
        !SDL_GL_GetCurrentContext())
        return {};
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const GLubyte* name = getString ? getString(GL_RENDERER) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

int renderDriverIndex(std::string_view name) {
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info{};
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && name == info.name) return i;
    }
    return -1;
}

// On a Linux desktop with no GPU this process can reach, OpenGL could only run on the CPU. Making it there
// just to read its name would load the CPU rasteriser, and LLVM with it, for good: some 70 MiB that no
// later step gives back.
bool openGlWouldRunOnTheCpu() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::string_view(driver) != "x11" && std::string_view(driver) != "wayland")) return false;
    const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    return (forced && *forced && std::string_view(forced) != "0") || !gpuDeviceReachable();
}

SDL_Renderer* makeSoftwareRenderer(SDL_Window* window, Uint32 flags) {
    const int software = renderDriverIndex("software");
    return software >= 0 ? SDL_CreateRenderer(window, software, flags) : nullptr;
}

// The accelerated renderer, unless its OpenGL runs on the CPU: SDL's software renderer then draws the same
// picture for a fraction of the CPU and memory, since it skips the GL pipeline's emulation. A renderer chosen
// through SDL_RENDER_DRIVER is always kept. Made before any texture, so nothing has to move over.
SDL_Renderer* makeRenderer(SDL_Window* window) {
    constexpr Uint32 kFlags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC;
    const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool choiceMade = chosen && *chosen;
    if (!choiceMade && openGlWouldRunOnTheCpu()) {
        if (SDL_Renderer* r = makeSoftwareRenderer(window, kFlags)) {
            diagnostic(
                "renderer: software, as no GPU is reachable; SDL_RENDER_DRIVER=opengl makes OpenGL anyway");
            return r;
        }
    }
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, kFlags);
    if (!r) {
        std::string why = SDL_GetError();
        r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (r)
            std::fprintf(stderr, "renderer: software, no accelerated one could be made (%s)\n", why.c_str());
        return r;
    }
    const std::string gl = glRendererName(r);
    if (!choiceMade && isSoftwareRasteriser(gl)) {
        // A window holds one renderer at a time.
        SDL_DestroyRenderer(r);
        r = makeSoftwareRenderer(window, kFlags);
        if (r) {
            diagnostic(
                "renderer: software, as OpenGL would run on the CPU (%s); SDL_RENDER_DRIVER=opengl keeps "
                "OpenGL",
                gl.c_str());
            return r;
        }
        r = SDL_CreateRenderer(window, -1, kFlags);
        if (!r) return nullptr;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(r, &info);
    diagnostic("renderer: %s%s%s%s", info.name, gl.empty() ? "" : " on ", gl.c_str(),
               choiceMade ? ", chosen by SDL_RENDER_DRIVER" : "");
    return r;
}
}  // namespace

bool gpuDeviceReachable(const std::string& devices) {
    auto mayOpen = [](const std::string& node) { return access(node.c_str(), R_OK | W_OK) == 0; };
    if (mayOpen(devices + "/nvidiactl") || mayOpen(devices + "/nvidia0")) return true;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(devices + "/dri", error)) {
        const std::string name = entry.path().filename().string();
        if ((name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) && mayOpen(entry.path().string()))
            return true;
    }
    return false;
}

bool isSoftwareRasteriser(std::string_view glRenderer) {
    std::string lower(glRenderer);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::string_view name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "gdi generic"})
        if (lower.find(name) != std::string::npos) return true;
    return false;
}

WindowSize largestWindowFitting(WindowSize usable, int borderTop, int borderLeft, int borderBottom,
                                int borderRight) {
    const int w = std::max(1, usable.width - borderLeft - borderRight);
    const int h = std::max(1, usable.height - borderTop - borderBottom);
    // The wider the area, the more the height decides.
    if (int64_t{w} * 9 > int64_t{h} * 16) return {std::max(1, h * 16 / 9), h};
    return {w, std::max(1, w * 9 / 16)};
}

// Sizes the window to the largest 16:9 that fits its display with the window manager's frame around it, and
// sets its minimum. The window manager tells the frame's size a moment after the window shows: the window is
// fitted once without it, and again when it is known (see followWindowFrame).
void SdlBackend::fitWindowToDisplay() {
    int display = SDL_GetWindowDisplayIndex(window_);
    SDL_Rect area{};
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w <= 0 || area.h <= 0) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    const WindowSize size = largestWindowFitting({area.w, area.h}, top, left, bottom, right);
    SDL_SetWindowMinimumSize(window_, std::min(size.width, kMinimumWindowSize.width),
                             std::min(size.height, kMinimumWindowSize.height));
    SDL_SetWindowSize(window_, size.width, size.height);
    SDL_SetWindowPosition(window_, area.x + left + (area.w - left - right - size.width) / 2,
                          area.y + top + (area.h - top - bottom - size.height) / 2);
}

SdlBackend::SdlBackend(int windowWidth, int windowHeight, const std::vector<std::string>& decodeAhead) {
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    auto decoder = std::make_unique<PictureDecoder>();
    decoder->add(decodeAhead);
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // The software renderer's picture goes straight to the window: through OpenGL, a GPU-less machine would
    // spend a core on the copy alone.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "SDL not started: %s\n", SDL_GetError());
        return;
    }
    const bool fit = windowWidth <= kFitDisplay || windowHeight <= kFitDisplay;
    if (fit) {
        // A first guess without the frame, so that the window does not show larger than the display.
        SDL_Rect area{};
        WindowSize guess{1280, 720};
        if (SDL_GetDisplayUsableBounds(0, &area) == 0 && area.w > 0 && area.h > 0)
            guess = largestWindowFitting({area.w, area.h}, 0, 0, 0, 0);
        windowWidth = guess.width;
        windowHeight = guess.height;
    }
    window_ = SDL_CreateWindow("Gemfall", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowWidth,
                               windowHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        std::fprintf(stderr, "window not created: %s\n", SDL_GetError());
        return;
    }
    if (fit) {
        fitWindowToDisplay();
        framePassesLeft_ = kFramePasses;
    } else
        SDL_SetWindowMinimumSize(window_, std::min(windowWidth, kMinimumWindowSize.width),
                                 std::min(windowHeight, kMinimumWindowSize.height));
    sdlRenderer_ = makeRenderer(window_);
    if (!sdlRenderer_) {
        std::fprintf(stderr, "renderer not created: %s\n", SDL_GetError());
        return;
    }
    renderer_ = std::make_unique<Renderer>(sdlRenderer_, std::move(decoder));
    for (int i = 0; i < SDL_NumJoysticks(); ++i) openController(i);
}

SdlBackend::~SdlBackend() {
    for (auto& [id, c] : controllers_) SDL_GameControllerClose(c);
    renderer_.reset();
    if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
    if (window_) SDL_DestroyWindow(window_);
    IMG_Quit();
    SDL_Quit();
}

std::unique_ptr<Mixer> SdlBackend::createMixer() {
    return createSdlMixer();
}

void SdlBackend::attach(Runtime& rt) {
    updateScale(rt);
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    rt.device().setIdleTimer(rt.device().idleTimer());
    rt.device().setClipboardReader([] {
        char* text = SDL_GetClipboardText();
        std::string copy = text ? text : "";
        SDL_free(text);
        return copy;
    });
}

void SdlBackend::followTextInputWish(Runtime& rt) {
    // SDL starts with text input on; it stays off (no input method popping up) until the game edits a text.
    // Where starting it would raise the system's own screen keyboard over the game's (phones, tablets),
    // it stays off: the game's keyboard is the one to type on there.
    bool wanted = rt.device().textInput() && SDL_HasScreenKeyboardSupport() == SDL_FALSE;
    if (wanted == (SDL_IsTextInputActive() == SDL_TRUE)) return;
    if (wanted) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

void SdlBackend::openController(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    if (SDL_GameController* c = SDL_GameControllerOpen(deviceIndex))
        controllers_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
}

void SdlBackend::updateScale(Runtime& rt) {
    if (!sdlRenderer_) return;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdlRenderer_, &w, &h);
    if (w <= 0 || h <= 0) return;
    // The logical screen is stretched on each axis, so the art is corrected by the game's own factors.
    SDL_RenderSetScale(sdlRenderer_, static_cast<float>(w) / rt.screenWidth(),
                       static_cast<float>(h) / rt.screenHeight());
    rt.setWindowPixelSize(w, h);
}

void SdlBackend::toggleFullscreen() {
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

float SdlBackend::toContentX(Runtime& rt, float windowX) const {
    int w = 1, h = 1;
    SDL_GetWindowSize(window_, &w, &h);
    return windowX * rt.screenWidth() / static_cast<float>(std::max(1, w));
}

float SdlBackend::toContentY(Runtime& rt, float windowY) const {
    int w = 1, h = 1;
    SDL_GetWindowSize(window_, &w, &h);
    return windowY * rt.screenHeight() / static_cast<float>(std::max(1, h));
}

void SdlBackend::queueKeyChange(Input& in, const std::string& name, bool down, int code, SDL_JoystickID from,
                                Uint16 mod) {
    const auto key = std::make_pair(from, code);
    if (down) {
        heldKeys_[key] = name;
    } else if (heldKeys_.erase(key) == 0) {
        return;  // already let go when the focus left
    }
    in.queueKey(name, down ? "down" : "up", code, (mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0,
                (mod & KMOD_ALT) != 0);
}

void SdlBackend::releaseHeldKeys(Input& in, std::optional<SDL_JoystickID> from) {
    for (auto it = heldKeys_.begin(); it != heldKeys_.end();) {
        if (from && it->first.first != *from) {
            ++it;
            continue;
        }
        in.queueKey(it->second, "up", it->first.second);
        it = heldKeys_.erase(it);
    }
}

void SdlBackend::followWindowFrame() {
    if (framePassesLeft_ <= 0) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    const bool known = SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0 &&
                       (top > 0 || left > 0 || bottom > 0 || right > 0);
    if (known) fitWindowToDisplay();
    framePassesLeft_ = known ? 0 : framePassesLeft_ - 1;
}

void SdlBackend::pumpEvents(Runtime& rt, bool& quit) {
    Input& in = rt.input();
    followTextInputWish(rt);
    followWindowFrame();
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_TEXTINPUT:
                in.queueText(ev.text.text);
                break;
            case SDL_QUIT:
                in.queueSystem("applicationExit");
                quit = true;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const SDL_Keysym& k = ev.key.keysym;
                bool down = ev.type == SDL_KEYDOWN;
                bool altEnter = k.sym == SDLK_RETURN && (k.mod & KMOD_ALT);
                if (k.sym == SDLK_F11 || altEnter) {
                    if (down && !ev.key.repeat) toggleFullscreen();
                    break;
                }
                if (ev.key.repeat) break;  // the game times its own repeats
                queueKeyChange(in, keyName(k.sym), down, static_cast<int>(k.scancode), kKeyboard, k.mod);
                break;
            }
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: {
                auto b = static_cast<SDL_GameControllerButton>(ev.cbutton.button);
                std::string name = controllerButtonName(b);
                if (!name.empty())
                    queueKeyChange(in, name, ev.type == SDL_CONTROLLERBUTTONDOWN, kControllerCodeBase + b,
                                   ev.cbutton.which);
                break;
            }
            case SDL_CONTROLLERDEVICEADDED:
                openController(ev.cdevice.which);
                break;
            case SDL_CONTROLLERDEVICEREMOVED: {
                releaseHeldKeys(in, ev.cdevice.which);
                auto it = controllers_.find(ev.cdevice.which);
                if (it != controllers_.end()) {
                    SDL_GameControllerClose(it->second);
                    controllers_.erase(it);
                }
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
                if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
                mouseDown_ = true;
                in.queueTouch("began", toContentX(rt, static_cast<float>(ev.button.x)),
                              toContentY(rt, static_cast<float>(ev.button.y)));
                break;
            case SDL_MOUSEMOTION:
                if (ev.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
                in.queueTouch("moved", toContentX(rt, static_cast<float>(ev.motion.x)),
                              toContentY(rt, static_cast<float>(ev.motion.y)));
                break;
            case SDL_MOUSEBUTTONUP:
                if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT ||
                    !mouseDown_)
                    break;
                mouseDown_ = false;
                in.queueTouch("ended", toContentX(rt, static_cast<float>(ev.button.x)),
                              toContentY(rt, static_cast<float>(ev.button.y)));
                break;
            case SDL_MOUSEWHEEL: {
                float dy = ev.wheel.preciseY;
                if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
                if (dy != 0) in.queueWheel(dy);
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // Finger ids never collide with the mouse's touch 0.
                TouchId id = static_cast<TouchId>(ev.tfinger.fingerId) + 1;
                const char* phase = ev.type == SDL_FINGERDOWN ? "began"
                                    : ev.type == SDL_FINGERUP ? "ended"
                                                              : "moved";
                in.queueTouch(phase, ev.tfinger.x * rt.screenWidth(), ev.tfinger.y * rt.screenHeight(), id);
                break;
            }
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) updateScale(rt);
                if (ev.window.event == SDL_WINDOWEVENT_HIDDEN || ev.window.event == SDL_WINDOWEVENT_MINIMIZED)
                    hidden_ = true;
                if (ev.window.event == SDL_WINDOWEVENT_SHOWN || ev.window.event == SDL_WINDOWEVENT_RESTORED ||
                    ev.window.event == SDL_WINDOWEVENT_EXPOSED)
                    hidden_ = false;
                if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    releaseHeldKeys(in);
                    in.queueSystem("focusLost");
                }
                if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED && !suspended_) {
                    suspended_ = true;
                    in.queueSystem("applicationSuspend");
                }
                if (ev.window.event == SDL_WINDOWEVENT_RESTORED && suspended_) {
                    suspended_ = false;
                    in.queueSystem("applicationResume");
                }
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                if (!suspended_) {
                    suspended_ = true;
                    in.queueSystem("applicationSuspend");
                }
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                if (suspended_) {
                    suspended_ = false;
                    in.queueSystem("applicationResume");
                }
                break;
            default:
                break;
        }
    }
}

void SdlBackend::notePresent(double ms) {
    presentMs_[presentCount_++ % presentMs_.size()] = ms;
    size_t n = std::min(presentCount_, presentMs_.size());
    std::array<double, 32> sorted = presentMs_;
    std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.begin() + n);
    // A present that waits for the display's refresh takes a good part of a frame on most passes; one that
    // only hands the picture over returns at once, whatever the renderer says about vsync.
    presentsWait_ = n >= 8 && sorted[n / 2] > Runtime::kFrameMs / 4;
}

int SdlBackend::run(Runtime& rt) {
    if (!ok()) return 1;
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    const uint64_t start = SDL_GetPerformanceCounter();
    auto elapsedMs = [&] { return static_cast<double>(SDL_GetPerformanceCounter() - start) * 1000.0 / freq; };
    int64_t framesRun = 0;      // frames stepped since the loop began
    int64_t framesSkipped = 0;  // frames dropped after a stall
    bool quit = false;
    bool exitDelivered = false;
    while (!exitDelivered) {
        pumpEvents(rt, quit);
        int64_t due =
            static_cast<int64_t>(std::floor(elapsedMs() / Runtime::kFrameMs)) - framesSkipped - framesRun;
        if (due > kMaxCatchUpFrames) {
            framesSkipped += due - kMaxCatchUpFrames;
            due = kMaxCatchUpFrames;
        }
        // The final frame delivers applicationExit.
        if (quit && due == 0) due = 1;
        for (int64_t i = 0; i < due && !exitDelivered; ++i) {
            rt.stepRealFrame();
            ++framesRun;
            ++stats_.framesStepped;
            if (quit) exitDelivered = true;
            // The game asked to leave: it hears applicationExit in one last frame, as on a close.
            if (rt.device().quitRequested() && !quit) {
                rt.input().queueSystem("applicationExit");
                quit = true;
                due = std::max<int64_t>(due, i + 2);
            }
        }
        // A picture changes only when a frame was stepped, and nobody sees one while the window is away.
        if (due > 0 && !hidden_) {
            rt.render(*renderer_);
            double before = elapsedMs();
            SDL_RenderPresent(sdlRenderer_);
            notePresent(elapsedMs() - before);
            ++stats_.presents;
        }
        if (exitDelivered) break;
        // Sleep until the next frame is due, so that no pass turns without a frame to step. Without a waiting
        // present the sleep rounds up (waking early would only spin); with one it rounds down, since
        // oversleeping there misses the display's refresh.
        double next = static_cast<double>(framesRun + framesSkipped + 1) * Runtime::kFrameMs;
        double wait = std::min(next - elapsedMs(), Runtime::kFrameMs);
        if (wait > 0) {
            double slept = presentsWait_ ? std::floor(wait) : std::ceil(wait);
            SDL_Delay(static_cast<uint32_t>(slept));
            stats_.sleptMs += slept;
        }
    }
    return 0;
}

}  // namespace platform
