// The entry module: builds the application on the SDL backend and runs its loop.
#include <cstdlib>

#include "platform/sdl_backend.h"
#include "app/startup.h"
#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int, char**) {
#ifdef __GLIBC__
    // Pictures, textures and sounds are large blocks that come and go with the screens: given back to the
    // system when freed, they leave no high-water mark behind (glibc's own threshold rises after the first
    // large block is freed, and later ones then stay in the heap).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    auto backend = std::make_unique<platform::SdlBackend>(
        platform::SdlBackend::kFitDisplay, platform::SdlBackend::kFitDisplay,
        startup::picturesBeforeTheWindow(platform::RuntimeOptions{}.resourceDir));
    if (!backend->ok()) return 1;
    platform::Runtime rt(std::move(backend));
    startup::startApplication(rt);
    return rt.run();
}
