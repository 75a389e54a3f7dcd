// The entry module: builds the application on the SDL backend and runs its loop.
#include "platform/sdl_backend.h"
#include "scripts/app.h"

int main(int, char**) {
    auto backend = std::make_unique<platform::SdlBackend>(
        1280, 720, app::picturesBeforeTheWindow(platform::RuntimeOptions{}.resourceDir));
    if (!backend->ok()) return 1;
    platform::Runtime rt(std::move(backend));
    app::startApplication(rt);
    return rt.run();
}
