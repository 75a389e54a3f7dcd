// The publisher service as a child process of the test.
#include "support/ads_service.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/http.h"

namespace testing_support {

AdsService::AdsService(const nlohmann::json& config) {
    namespace fs = std::filesystem;
    const fs::path ads = dir_.path() / "ads";
    fs::copy(GEMFALL_SERVICE_ADS_DIR, ads);
    writeConfig(config);
    std::vector<std::string> args = {GEMFALL_SERVICE_BINARY,
                                     "--port",
                                     "0",
                                     "--bind",
                                     "127.0.0.1",
                                     "--threads",
                                     "1",
                                     "--database",
                                     "sqlite:" + (dir_.path() / "scores.db").string(),
                                     "--ads-config",
                                     (dir_.path() / "ads.json").string(),
                                     "--ads-dir",
                                     ads.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        if (read(out[0], &c, 1) != 1) break;
        line += c;
    }
    close(out[0]);
    const auto colon = line.rfind(':');
    if (line.find("ready") == std::string::npos || colon == std::string::npos) {
        ADD_FAILURE() << "gemfall-service did not start: " << line;
        return;
    }
    port_ = std::atoi(line.c_str() + colon + 1);
}

AdsService::~AdsService() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

void AdsService::writeConfig(const nlohmann::json& config) {
    std::ofstream(dir_.path() / "ads.json") << config.dump();
}

void writePng(const std::filesystem::path& path, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 40, 120, 200, 255));
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
}

void AdsService::writePicture(const std::string& name, int w, int h) {
    writePng(dir_.path() / "ads" / name, w, h);
}

bool waitFor(Harness& h, const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        h.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool settle(Harness& h) {
    return waitFor(h, [&h] { return h.rt().http().pending() == 0; });
}

}  // namespace testing_support
