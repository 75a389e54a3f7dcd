// The entry module: builds the application on the SDL backend and runs its loop.
#include "platform/sdl_backend.h"
#include "scripts/demo.h"

int main(int, char**) {
    auto backend = std::make_unique<platform::SdlBackend>();
    if (!backend->ok()) return 1;
    platform::Runtime rt(std::move(backend));
    scripts::registerDemo(rt);
    rt.scenes().gotoScene("scripts.demo");
    return rt.run();
}
