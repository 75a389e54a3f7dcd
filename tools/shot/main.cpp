// gemfall-shot: runs the game headless from a JSON script of steps and saves screenshots, 1280 x 720 unless
// --size asks for another window (4:3, portrait, ...; positions in the steps stay in screen units).
//
//   gemfall-shot --script FILE --out DIR [--docs DIR] [--size WIDTHxHEIGHT]
//
// Steps: {"advance":MS} {"key":NAME,"phase":"down"|"up"} {"press":NAME} {"touch":[X,Y],"phase":P}
//        {"tap":[X,Y]} {"scene":NAME,"World":W,"Level":L} {"shot":"NAME.png"} {"autoplay":MS}
//        {"settle":MS} {"replay":FILE}
//        {"text":"Ann"} {"textBox":[X,Y],"width":W,"text":"Ann"}
//
// "text" types on a computer's keyboard (it arrives only while the on-screen keyboard edits a text).
// "textBox" puts a name box of the game's keyboard on the screen, centred on X, Y; a tap on it opens the
// keyboard.
//
// "settle" runs frames, pausing a moment of real time after each, until every web request has been answered
// (at most MS ms of real time): the service's answers arrive in real time, the game's clock is virtual.
// Each shot prints how many screens' worth of pixels its frame drew.
// "autoplay" plays the falling columns for MS ms with the greedy player, through the mapped keys (the
// default mapping when the player has none yet); it waits whenever no column is falling.
// "replay" opens the play scene watching the replay file FILE (a path, as on the command line); the steps
// after it wait and shoot as the replay plays.
// GEMFALL_SERVICE_URL says which service the game talks to.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>

#include "autoplay/autoplay.h"
#include "app/application.h"
#include "common/key_controller.h"
#include "common/scene_names.h"
#include "platform/device.h"
#include "platform/headless_backend.h"
#include "platform/http.h"
#include "platform/render.h"
#include "app/startup.h"
#include "game/level_catalogue.h"
#include "game/play_request.h"
#include "replay/replay_check.h"
#include "ui/onscreen_keyboard.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "gemfall-shot: %s\n", message.c_str());
    return 1;
}

bool isPoint(const json& v) {
    return v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number();
}

// Runs one step; returns an error message, or "" when it ran.
std::string runStep(platform::Runtime& rt, const json& step, const fs::path& outDir) {
    if (!step.is_object() || step.empty()) return "a step must be an object";
    auto& in = rt.input();
    if (step.contains("advance")) {
        if (!step["advance"].is_number() || step["advance"].get<double>() < 0)
            return "advance needs a number of ms";
        rt.advance(step["advance"].get<double>());
    } else if (step.contains("key")) {
        std::string phase = step.value("phase", "");
        if (!step["key"].is_string() || (phase != "down" && phase != "up"))
            return "key needs a name and a phase";
        in.queueKey(step["key"].get<std::string>(), phase);
        rt.stepFrame();
    } else if (step.contains("press")) {
        if (!step["press"].is_string()) return "press needs a key name";
        in.queueKey(step["press"].get<std::string>(), "down");
        rt.stepFrame();
        in.queueKey(step["press"].get<std::string>(), "up");
        rt.stepFrame();
    } else if (step.contains("touch")) {
        std::string phase = step.value("phase", "");
        if (!isPoint(step["touch"]) || (phase != "began" && phase != "moved" && phase != "ended"))
            return "touch needs [x, y] and a phase";
        in.queueTouch(phase, step["touch"][0].get<float>(), step["touch"][1].get<float>());
        rt.stepFrame();
    } else if (step.contains("tap")) {
        if (!isPoint(step["tap"])) return "tap needs [x, y]";
        float x = step["tap"][0].get<float>(), y = step["tap"][1].get<float>();
        in.queueTouch("began", x, y);
        rt.stepFrame();
        in.queueTouch("ended", x, y);
        rt.stepFrame();
    } else if (step.contains("scene")) {
        if (!step["scene"].is_string()) return "scene needs a name";
        std::string name = step["scene"].get<std::string>();
        if (!rt.scenes().isRegistered(name)) return "no scene named " + name;
        // The scenes stand on what start-up loads; before it, a scene would find none of it.
        if (!game::applicationOrNull())
            return "scene " + name + " before the game has started: advance past the splash first";
        platform::SceneOptions options;
        if (step.contains("World") || step.contains("Level")) {
            if (!step.value("World", json(1)).is_number_integer() ||
                !step.value("Level", json(1)).is_number_integer())
                return "World and Level must be whole numbers";
            options.params = game::PlayRequest{step.value("World", 1), step.value("Level", 1)};
        }
        rt.scenes().open(name, options);
        rt.stepFrame();
    } else if (step.contains("replay")) {
        if (!step["replay"].is_string()) return "replay needs a file name";
        if (!game::applicationOrNull()) return "replay before the game has started: advance past the splash first";
        const std::string file = step["replay"].get<std::string>();
        std::string error;
        std::optional<replay::Recording> recording = replay_check::readFile(file, error);
        if (!recording) return file + ": " + error;
        if (!level_catalogue::find(recording->world, recording->level))
            return file + ": there is no level " + std::to_string(recording->level) + " in world " +
                   std::to_string(recording->world);
        platform::SceneOptions options;
        options.params = game::PlayRequest{recording->world, recording->level,
                                           std::make_shared<const replay::Recording>(std::move(*recording))};
        rt.scenes().open(scene_names::kPlay, options);
        rt.stepFrame();
    } else if (step.contains("autoplay")) {
        if (!step["autoplay"].is_number() || step["autoplay"].get<double>() < 0)
            return "autoplay needs a number of ms";
        // Keys reach the game only through a usable mapping; a first run has none until the setup screen.
        if (game::applicationOrNull() && !key_controller::isMappingUsable())
            key_controller::useDefaultKeys(key_controller::defaultMapping());
        autoplay::play(rt, step["autoplay"].get<double>());
    } else if (step.contains("settle")) {
        if (!step["settle"].is_number() || step["settle"].get<double>() < 0)
            return "settle needs a number of ms";
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration<double, std::milli>(step["settle"].get<double>());
        while (rt.http().pending() > 0 && std::chrono::steady_clock::now() < deadline) {
            rt.stepFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else if (step.contains("textBox")) {
        if (!isPoint(step["textBox"]) || !step.value("width", json(500)).is_number() ||
            !step.value("text", json("")).is_string())
            return "textBox needs [x, y], a number width and a text";
        if (!game::applicationOrNull() || !game::application().keyboard)
            return "textBox needs the game's keyboard: wait for the start-up";
        onscreen_keyboard::TextBox::Options o;
        o.keyboard = game::application().keyboard;
        o.width = step.value("width", 500.f);
        o.height = 70;
        o.text.bmfFont = game::application().fonts.arial;
        o.text.bmfSize = 50;
        auto box = onscreen_keyboard::newTextBox(o);
        box->x = step["textBox"][0].get<float>();
        box->y = step["textBox"][1].get<float>();
        box->setText(step.value("text", ""));
        rt.stage().insert(box);
        rt.stepFrame();
    } else if (step.contains("text")) {
        if (!step["text"].is_string()) return "text needs a string";
        in.queueText(step["text"].get<std::string>());
        rt.stepFrame();
    } else if (step.contains("shot")) {
        if (!step["shot"].is_string()) return "shot needs a file name";
        fs::path name = step["shot"].get<std::string>();
        if (name.empty() || name.has_parent_path() || name.is_absolute() || name.extension() != ".png")
            return "shot needs a plain file name ending in .png";
        auto& backend = platform::headlessBackend(rt);
        backend.renderFrame(rt);
        if (!backend.savePng((outDir / name).string())) return "could not write " + (outDir / name).string();
        // The overdraw of the frame: each layer's pixels counted, in screens' worth.
        std::printf("%s: %.2f screens drawn\n", name.string().c_str(),
                    backend.offscreenRenderer().pixelsDrawn() / (rt.screenWidth() * rt.screenHeight()));
    } else {
        return "unknown step " + step.dump();
    }
    return "";
}

// "1024x768" as a window size, each side 1 to 8192 pixels.
bool parseSize(const std::string& text, int& width, int& height) {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x') return false;
    if (w < 1 || h < 1 || w > 8192 || h > 8192) return false;
    width = w;
    height = h;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path script, outDir, docs;
    int width = 1280, height = 720;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return fail("missing value after " + a);
        if (a == "--script")
            script = argv[++i];
        else if (a == "--out")
            outDir = argv[++i];
        else if (a == "--docs")
            docs = argv[++i];
        else if (a == "--size") {
            if (!parseSize(argv[++i], width, height))
                return fail("--size takes WIDTHxHEIGHT in pixels, such as 1024x768");
        } else
            return fail("unknown option " + a);
    }
    if (script.empty() || outDir.empty())
        return fail("usage: gemfall-shot --script FILE --out DIR [--docs DIR] [--size WIDTHxHEIGHT]");

    std::ifstream in(script);
    if (!in) return fail("cannot read " + script.string());
    json steps = json::parse(in, nullptr, false);
    if (steps.is_discarded() || !steps.is_array())
        return fail(script.string() + " is not a JSON array of steps");

    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (!fs::is_directory(outDir)) return fail("cannot create " + outDir.string());
    bool tempDocs = docs.empty();
    if (tempDocs) {
        std::random_device rd;
        docs = fs::temp_directory_path() / ("gemfall-shot-" + std::to_string(rd()));
    }
    fs::create_directories(docs, ec);

    int status = 0;
    {
        platform::RuntimeOptions options;
        options.documentsDir = docs;
        auto rt = std::make_unique<platform::Runtime>(
            std::make_unique<platform::HeadlessBackend>(width, height), options);
        rt->device().setSimulator(false);  // the shots show what a player's device shows
        startup::startApplication(*rt);
        rt->stepFrame();
        for (size_t i = 0; i < steps.size(); ++i) {
            std::string error = runStep(*rt, steps[i], outDir);
            if (!error.empty()) {
                status = fail("step " + std::to_string(i + 1) + ": " + error);
                break;
            }
        }
    }
    if (tempDocs) fs::remove_all(docs, ec);
    return status;
}
