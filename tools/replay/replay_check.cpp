// The headless replay: a runtime and an application of its own, what the play needs loaded and nothing
// else, and the real play controller watching the recording, stepped as fast as the machine can.
#include "replay/replay_check.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "app/application.h"
#include "app/preload.h"
#include "app/service_client.h"
#include "game/level_catalogue.h"
#include "game/play_controller.h"
#include "game/play_request.h"
#include "game/replay_file.h"
#include "platform/headless_backend.h"
#include "platform/particles.h"
#include "platform/runtime.h"

namespace replay_check {

namespace {

namespace fs = std::filesystem;

// No request of a replay may reach a service: the client speaks to an address where nothing listens, and
// nothing waits on it. Watching neither uploads nor shows ads, so it is never asked anything.
service_client::Identity nowhere() {
    service_client::Identity identity;
    identity.baseAddress = "http://127.0.0.1:9";
    return identity;
}

// What the replay needs before the play can start: the jewels' sheets and sequences and the catalogue.
// No sounds (the replay is silent), no backdrop, no pointer cursor and no particles (nothing is drawn:
// the effects' emitters took a third of a check's time), no key mapping (a watched play takes no live
// keys) and no saved records (it reads and writes none): none of them steers the play.
void loadForReplay(game::Application& app) {
    platform::Runtime::current().state<platform::Effects>().shown = false;
    app.playerSettings.isSound = false;
    app.playerSettings.isMusic = false;
    app.service =
        std::make_shared<service_client::ServiceClient>(platform::Runtime::current().http(), nowhere());
    preload::loadGameModules();
}

// The last play frame worth waiting for.
uint64_t frameBound(const replay::Recording& recording) {
    uint64_t end = recording.outcome ? recording.outcome->frames : 0;
    if (!recording.inputs.empty()) end = std::max<uint64_t>(end, recording.inputs.back().frame);
    return end + kFramesPastTheEnd;
}

}  // namespace

ScratchFolder::ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "gemfall-replay-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

std::optional<replay::Recording> readFile(const std::string& path, std::string& error, size_t* bytes) {
    std::ifstream file;
    if (path != "-") {
        file.open(path, std::ios::binary);
        if (!file) {
            error = "cannot open the file";
            return std::nullopt;
        }
    }
    std::istream& in = path == "-" ? std::cin : file;
    std::string content(replay_file::kMaxBytes + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    if (in.bad()) {
        error = "cannot read the file";
        return std::nullopt;
    }
    content.resize(static_cast<size_t>(in.gcount()));
    if (bytes) *bytes = content.size();
    // Read only this far, its size is not known: the reader would name a size the file may not have.
    if (content.size() > replay_file::kMaxBytes) {
        error = "the file is larger than " + std::to_string(replay_file::kMaxBytes) + " bytes";
        return std::nullopt;
    }
    std::optional<replay::Recording> recording = replay_file::decode(content, &error);
    if (!recording && error.empty()) error = "not a replay file";
    return recording;
}

Check play(const replay::Recording& recording) {
    Check check;
    if (platform::Runtime::currentOrNull()) {
        check.error = "a replay needs a runtime of its own, and another one is running";
        return check;
    }
    if (recording.rulesVersion != replay::kRulesVersion) {
        check.error = "recorded under rules version " + std::to_string(recording.rulesVersion) +
                      ", and this build plays version " + std::to_string(replay::kRulesVersion);
        return check;
    }
    if (!level_catalogue::find(recording.world, recording.level)) {
        check.error = "there is no level " + std::to_string(recording.level) + " in world " +
                      std::to_string(recording.world);
        return check;
    }
    ScratchFolder docs;
    if (docs.path().empty()) {
        check.error = "cannot make a scratch folder in " + fs::temp_directory_path().string();
        return check;
    }
    platform::RuntimeOptions options;
    options.documentsDir = docs.path();
    std::unique_ptr<platform::Runtime> rt = platform::makeHeadlessRuntime(options);
    {
        game::Application app;
        loadForReplay(app);
        auto watched = std::make_shared<const replay::Recording>(recording);
        auto controller =
            game::newPlayController(app, &rt->stage(), {recording.world, recording.level, watched});
        std::optional<replay::Recording> ended;
        controller->onWatchEnded = [&ended](const replay::Recording& replayed) { ended = replayed; };
        // As the play scene opens a replay.
        if (!controller->watch(watched)) check.error = "the play cannot watch this recording";
        // A play that stops stepping (it never should while watched) is bounded by the runtime's frames.
        const uint64_t bound = frameBound(recording);
        while (check.error.empty() && !ended && controller->playFrame() <= bound &&
               static_cast<uint64_t>(rt->frame()) <= 2 * bound)
            rt->stepFrame();
        if (check.error.empty() && !ended) {
            ended = controller->recording();
            ended->outcome.reset();
        }
        check.replayed = std::move(ended);
        controller->stop();
        controller->destroy();
        controller->remove();
    }
    rt.reset();
    return check;
}

std::vector<std::string> differences(const std::optional<replay::Outcome>& recorded,
                                     const std::optional<replay::Outcome>& replayed) {
    if (!recorded || !replayed) return {"score", "won", "jewels", "frames", "board"};
    std::vector<std::string> names;
    if (recorded->score != replayed->score) names.push_back("score");
    if (recorded->won != replayed->won) names.push_back("won");
    if (recorded->jewelsCleared != replayed->jewelsCleared) names.push_back("jewels");
    if (recorded->frames != replayed->frames) names.push_back("frames");
    if (recorded->boardDigest != replayed->boardDigest) names.push_back("board");
    return names;
}

}  // namespace replay_check
