// The entry module: builds the application on the SDL backend and runs its loop.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/sdl_backend.h"
#include "app/startup.h"
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// What --help prints; the manual page is made from this text too, so the two cannot drift apart.
constexpr const char* kUsage = R"(Usage: gemfall [--help]
Gemfall, a falling-jewel puzzle game: columns of three jewels fall into the board, and lines of three or
more of a kind clear in chains. 128 levels in worlds earn stars; scores go to the publisher's leaderboards.

  --help    this text

On the first start the game asks for the six keys it plays with (left, right, up, down, select and
back), on a keyboard, a gamepad or a TV remote; holding any key on the menu sets them again.

Environment:
  GEMFALL_SERVICE_URL    the publisher web service to talk to for this run (http or https), in
                         place of the built-in one
  XDG_DATA_HOME          where the player's files live: $XDG_DATA_HOME/gemfall
                         (~/.local/share/gemfall when unset)
  GEMFALL_TRACE          a file the game appends its scenes, key owners and keys to
)";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "gemfall: unknown option %s (see --help)\n", argv[i]);
        return 2;
    }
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
