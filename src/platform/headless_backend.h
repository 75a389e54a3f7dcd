// The headless backend: no window and no sound device; frames render into an off-screen surface on request.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "platform/runtime.h"

namespace platform {

class Renderer;

class HeadlessBackend : public Backend {
  public:
    HeadlessBackend(int width = 1280, int height = 720);
    ~HeadlessBackend() override;

    std::unique_ptr<Mixer> createMixer() override;
    void attach(Runtime& rt) override;
    int run(Runtime& rt) override;  // steps frames until the game asks to quit (for tools), no real clock

    // Draws the stage into the off-screen surface with SDL's software renderer.
    void renderFrame(Runtime& rt);
    bool savePng(const std::string& path);
    SDL_Surface* surface() const { return surface_; }
    Renderer& offscreenRenderer();
    Renderer* renderer() override { return renderer_.get(); }

  private:
    int width_, height_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
};

// A runtime on the headless backend, as tests and tools use it.
std::unique_ptr<Runtime> makeHeadlessRuntime(RuntimeOptions options = {});
HeadlessBackend& headlessBackend(Runtime& rt);

}  // namespace platform
