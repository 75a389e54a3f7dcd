// The headless backend.
#include "platform/headless_backend.h"

#include <SDL_image.h>

#include <cstdio>

#include "platform/device.h"
#include "platform/mixer.h"
#include "platform/render.h"

namespace platform {

HeadlessBackend::HeadlessBackend(int width, int height) : width_(width), height_(height) {}

HeadlessBackend::~HeadlessBackend() {
    // Reverse order of creation: renderer_ holds sdlRenderer_, which draws into surface_. Both SDL
    // pointers are still null if no frame was ever drawn.
    renderer_.reset();
    if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

std::unique_ptr<Mixer> HeadlessBackend::createMixer() {
    return Mixer::createHeadless();
}

void HeadlessBackend::attach(Runtime& rt) {
    // Content units per surface pixel, the inverse of the scale in renderFrame: 640 units across
    // 1280 pixels give 0.5 here and 2 there.
    rt.setUnitsPerPixel(rt.screenWidth() / static_cast<float>(width_),
                        rt.screenHeight() / static_cast<float>(height_));
    rt.device().setPixelSize(width_, height_);
    // Links are recorded, never opened, when nobody can see them.
    rt.device().setUrlOpener([](const std::string&) { return true; });
}

int HeadlessBackend::run(Runtime& rt) {
    while (!rt.device().quitRequested()) rt.stepFrame();
    return 0;
}

Renderer& HeadlessBackend::offscreenRenderer() {
    // Built on first use. renderer_ is set even when SDL fails, so the failure is reported once,
    // never retried, and callers still get a valid reference.
    if (!renderer_) {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_ARGB8888);
        sdlRenderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
        if (!sdlRenderer_) std::fprintf(stderr, "software renderer not created: %s\n", SDL_GetError());
        renderer_ = std::make_unique<Renderer>(sdlRenderer_);
    }
    return *renderer_;
}

void HeadlessBackend::renderFrame(Runtime& rt) {
    Renderer& r = offscreenRenderer();
    // Tested only after offscreenRenderer(), which is what fills sdlRenderer_.
    if (!sdlRenderer_) return;
    SDL_RenderSetScale(sdlRenderer_, static_cast<float>(width_) / rt.screenWidth(),
                       static_cast<float>(height_) / rt.screenHeight());
    rt.render(r);
    // Flushes SDL's queued drawing into surface_, where savePng reads it.
    SDL_RenderPresent(sdlRenderer_);
}

bool HeadlessBackend::savePng(const std::string& path) {
    // Nothing is drawn here: the surface holds the last rendered frame, and is null before the
    // first offscreenRenderer() call.
    if (!surface_) return false;
    if (IMG_SavePNG(surface_, path.c_str()) != 0) {
        std::fprintf(stderr, "screenshot not saved: %s (%s)\n", path.c_str(), IMG_GetError());
        return false;
    }
    return true;
}

std::unique_ptr<Runtime> makeHeadlessRuntime(RuntimeOptions options) {
    return std::make_unique<Runtime>(std::make_unique<HeadlessBackend>(), std::move(options));
}

HeadlessBackend& headlessBackend(Runtime& rt) {
    // The reference cast throws std::bad_cast if the runtime has another backend.
    return dynamic_cast<HeadlessBackend&>(rt.backend());
}

}  // namespace platform
