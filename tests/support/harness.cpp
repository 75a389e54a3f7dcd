// The headless harness.
#include "support/harness.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace testing_support {

// create_directory returns false when the name is already taken, so the loop draws another number
// and two tests never share a folder; other errors throw.
TempDir::TempDir() {
    std::random_device rd;
    for (;;) {
        path_ = std::filesystem::temp_directory_path() / ("gemfall-test-" + std::to_string(rd()));
        if (std::filesystem::create_directory(path_)) break;
    }
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string fileContents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A documents folder chosen by the caller is kept; otherwise the harness's own temporary one is
// used.
Harness::Harness(platform::RuntimeOptions options) {
    if (options.documentsDir.empty()) options.documentsDir = docs_.path();
    rt_ = platform::makeHeadlessRuntime(std::move(options));
}

// Ends the runtime before any member is destroyed, so its documents folder still exists while it
// shuts down.
Harness::~Harness() {
    rt_.reset();
}

// The event is only queued; the frame that follows lets the runtime process it.
void Harness::touch(const std::string& phase, float x, float y, platform::TouchId id) {
    rt_->input().queueTouch(phase, x, y, id);
    frames(1);
}

void Harness::tap(float x, float y) {
    touch("began", x, y);
    touch("ended", x, y);
}

// From 0 to 100 in 4 steps the moves land on 25, 50, 75 and 100, so the last one is already at the
// release point. The whole drag takes steps + 2 frames.
void Harness::drag(float x0, float y0, float x1, float y1, int steps) {
    touch("began", x0, y0);
    for (int i = 1; i <= steps; ++i) touch("moved", x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    touch("ended", x1, y1);
}

void Harness::key(const std::string& name, const std::string& phase, int code) {
    rt_->input().queueKey(name, phase, code);
    frames(1);
}

void Harness::press(const std::string& name) {
    key(name, "down");
    key(name, "up");
}

// Draws afresh, so changes since the last frame are included. A missing surface or a point outside
// it gives 0.
uint32_t Harness::pixel(int x, int y) {
    auto& backend = platform::headlessBackend(*rt_);
    backend.renderFrame(*rt_);
    SDL_Surface* s = backend.surface();
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return 0;
    SDL_LockSurface(s);
    // pitch counts bytes, so it is divided by 4 to index 32-bit pixels.
    uint32_t v = static_cast<const uint32_t*>(s->pixels)[static_cast<size_t>(y) * s->pitch / 4 + x];
    SDL_UnlockSurface(s);
    return v;
}

// Arrows map to themselves, select to "center" and back to "buttonX".
void Harness::saveRemoteKeys() const {
    std::ofstream(docs() / "key_setup.sys")
        << R"([{"name":"left","keyName":"left"},{"name":"right","keyName":"right"},)"
           R"({"name":"up","keyName":"up"},{"name":"down","keyName":"down"},)"
           R"({"name":"select","keyName":"center"},{"name":"back","keyName":"buttonX"}])";
}

}  // namespace testing_support
