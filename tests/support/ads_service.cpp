// The publisher service as a child process of the test.
#include "support/ads_service.h"

#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "ui/bitmap_text.h"
#include "platform/http.h"
#include "support.h"

namespace testing_support {

// The folder and the configuration are written before the service starts, because its command line
// names both paths.
AdsService::AdsService(const nlohmann::json& config) {
    namespace fs = std::filesystem;
    const fs::path ads = dir_.path() / "ads";
    // Without copy options this creates the target and copies the files directly inside the
    // source, but not the contents of nested folders.
    fs::copy(GEMFALL_SERVICE_ADS_DIR, ads);
    writeConfig(config);
    service_ = std::make_unique<testing_service::Service>(
        std::vector<std::string>{"--bind", "127.0.0.1", "--threads", "1", "--database",
                                 "sqlite:" + (dir_.path() / "scores.db").string(), "--ads-config",
                                 (dir_.path() / "ads.json").string(), "--ads-dir", ads.string()});
}

// Defined here because the header only forward-declares Service, and unique_ptr needs the complete
// type to delete it. Members go in reverse order, so service_ is destroyed before dir_ removes the
// folder holding its database.
AdsService::~AdsService() = default;

bool AdsService::running() const {
    return service_ && service_->running();
}

int AdsService::port() const {
    return service_ ? service_->port() : 0;
}

// Identity fields not named here keep their default values.
std::shared_ptr<const service_client::ServiceClient> serviceClient(Harness& h, const std::string& url,
                                                                   const std::string& interstitialAppId,
                                                                   const std::string& interstitialSignature) {
    return std::make_shared<service_client::ServiceClient>(
        h.rt().http(), service_client::Identity{.baseAddress = url,
                                                .interstitialAppId = interstitialAppId,
                                                .interstitialSignature = interstitialSignature});
}

// The temporary stream truncates the old file and closes at the end of the statement, so the new
// text is on disk when this returns.
void AdsService::writeConfig(const nlohmann::json& config) {
    std::ofstream(dir_.path() / "ads.json") << config.dump();
}

void writePng(const std::filesystem::path& path, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 40, 120, 200, 255));
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
}

// A name already in the folder is overwritten, including one of the copied pictures.
void AdsService::writePicture(const std::string& name, int w, int h) {
    writePng(dir_.path() / "ads" / name, w, h);
}

namespace {

// Alpha multiplies down the tree: a text at 0.8 in a group at 0.6 comes to 0.48 and does not
// count, as it must exceed 0.5. A hidden child is skipped with everything below it.
bool showsTextAt(const platform::Group& group, const std::string& words, float alpha) {
    for (size_t i = 0; i < group.childCount(); ++i) {
        auto child = group.child(i);
        if (!child->isVisible) continue;
        const float a = alpha * child->alpha;
        if (auto text = std::dynamic_pointer_cast<bitmap_text::Text>(child);
            text && text->text() == words && a > 0.5f)
            return true;
        if (auto inner = std::dynamic_pointer_cast<platform::Group>(child);
            inner && showsTextAt(*inner, words, a))
            return true;
    }
    return false;
}

}  // namespace

// Starts from alpha 1, so the group's own alpha and visibility are not considered, only those of
// its descendants.
bool showsText(const platform::Group& group, const std::string& words) {
    return showsTextAt(group, words, 1);
}

// `done` is checked before the deadline, so a condition that already holds costs no frame, and one
// met by the last frame still counts. The limit runs on the real clock, whatever virtual time the
// frames add.
bool waitFor(Harness& h, const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        h.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Returns true at once if nothing is pending, so the request must have been started before the
// call. Gives false after waitFor's default ten seconds.
bool settle(Harness& h) {
    return waitFor(h, [&h] { return h.rt().http().pending() == 0; });
}

}  // namespace testing_support
