// The SDL backend: a resizable window, the hardware (or software) renderer, keyboard, mouse, touch,
// hot-plugged game controllers and SDL_mixer.
#pragma once

#include <SDL.h>

#include <map>
#include <memory>

#include "platform/runtime.h"

namespace platform {

class Renderer;

class SdlBackend : public Backend {
  public:
    SdlBackend(int windowWidth = 1280, int windowHeight = 720);
    ~SdlBackend() override;

    bool ok() const { return window_ && sdlRenderer_; }
    std::unique_ptr<Mixer> createMixer() override;
    void attach(Runtime& rt) override;
    int run(Runtime& rt) override;
    Renderer* renderer() override { return renderer_.get(); }

  private:
    void pumpEvents(Runtime& rt, bool& quit);
    void updateScale(Runtime& rt);
    void toggleFullscreen();
    void openController(int deviceIndex);
    float toContentX(Runtime& rt, float windowX) const;
    float toContentY(Runtime& rt, float windowY) const;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    bool vsync_ = false;
    bool mouseDown_ = false;
    bool suspended_ = false;
    std::map<SDL_JoystickID, SDL_GameController*> controllers_;
};

}  // namespace platform
