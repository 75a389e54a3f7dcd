// The SDL backend: a resizable window, the hardware (or software) renderer, keyboard, mouse, touch,
// hot-plugged game controllers and SDL_mixer.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime.h"

namespace platform {

class Renderer;

// True for the names an OpenGL driver gives a rasteriser that runs on the CPU (its GL_RENDERER string).
bool isSoftwareRasteriser(std::string_view glRenderer);

// Whether a GPU's device node under `devices` (Linux's /dev) is one this process may open: a DRI node, or
// the nodes of NVIDIA's own driver. Without one, OpenGL on Linux can only run on the CPU.
bool gpuDeviceReachable(const std::string& devices = "/dev");

struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The window may not be made smaller than this: below it the texts of a 1280 x 720 screen are too small to
// read. A display smaller still gets the largest window that fits it.
inline constexpr WindowSize kMinimumWindowSize{640, 360};

// The largest 16:9 window whose frame (the borders the window manager adds on each side) fits the display's
// usable area (the display less its panels and docks).
WindowSize largestWindowFitting(WindowSize usable, int borderTop, int borderLeft, int borderBottom,
                                int borderRight);

class SdlBackend : public Backend {
  public:
    // Opens the window as large as fits the display (see largestWindowFitting).
    static constexpr int kFitDisplay = 0;

    // A window of the given size, or as large as fits the display for kFitDisplay. The pictures in
    // `decodeAhead` start decoding on a worker thread before the window and its renderer are made, which
    // takes a while on most machines.
    explicit SdlBackend(int windowWidth = 1280, int windowHeight = 720,
                        const std::vector<std::string>& decodeAhead = {});
    ~SdlBackend() override;

    bool ok() const { return window_ && sdlRenderer_; }
    std::unique_ptr<Mixer> createMixer() override;
    void attach(Runtime& rt) override;
    int run(Runtime& rt) override;
    Renderer* renderer() override { return renderer_.get(); }
    SDL_Window* window() const { return window_; }

    // What the real-time loop did, for tests and the benchmarks.
    struct LoopStats {
        int64_t framesStepped = 0;
        int64_t presents = 0;
        double sleptMs = 0;
    };
    const LoopStats& loopStats() const { return stats_; }
    // True when the recent presents waited for the display's refresh (a vsync that really holds).
    bool presentsWait() const { return presentsWait_; }

  private:
    void pumpEvents(Runtime& rt, bool& quit);
    void fitWindowToDisplay();
    void followWindowFrame();
    void updateScale(Runtime& rt);
    void followTextInputWish(Runtime& rt);
    void toggleFullscreen();
    void notePresent(double ms);
    void openController(int deviceIndex);
    float toContentX(Runtime& rt, float windowX) const;
    float toContentY(Runtime& rt, float windowY) const;
    // Keys and buttons pass through here, so that those still held can be let go when the window loses
    // the focus or a controller goes away: otherwise their "up" never comes and they repeat for good.
    void queueKeyChange(Input& in, const std::string& name, bool down, int code, SDL_JoystickID from,
                        Uint16 mod = KMOD_NONE);
    void releaseHeldKeys(Input& in, std::optional<SDL_JoystickID> from = std::nullopt);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    LoopStats stats_;
    std::array<double, 32> presentMs_{};  // the last presents' durations, a ring
    size_t presentCount_ = 0;
    bool presentsWait_ = false;
    bool hidden_ = false;  // minimised or hidden: frames go on, nothing is drawn
    // For so many more passes of the loop (two seconds' worth at first) the window waits to learn its
    // frame's size and fit the display with it; a window without a frame stays as it was fitted.
    static constexpr int kFramePasses = 120;
    int framePassesLeft_ = 0;
    bool mouseDown_ = false;
    bool suspended_ = false;
    std::map<SDL_JoystickID, SDL_GameController*> controllers_;
    static constexpr SDL_JoystickID kKeyboard = -1;
    std::map<std::pair<SDL_JoystickID, int>, std::string> heldKeys_;  // (source, native code) -> name
};

}  // namespace platform
