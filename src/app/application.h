// The application: everything that lives for the whole run, one owner for each part of it. It is the one
// context of the game: a screen gets it from its base and hands it on to what it makes.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/build_settings.h"
#include "app/service_client.h"
#include "app/sounds.h"
#include "common/player_settings.h"
#include "game/level_catalogue.h"
#include "game/score_ledger.h"
#include "ui/bitmap_text.h"
#include "ui/cursor.h"

namespace backdrop {
class Backdrop;
}
namespace key_controller {
struct State;
}
namespace onscreen_keyboard {
class Keyboard;
}
namespace platform {
class DisplayObject;
}

namespace game {

// A test builds a fresh one on a fresh runtime, so no test sees another's state.
class Application {
  public:
    // Loads what the start-up scene loads first: the platform's names, the build settings, the four bitmap
    // fonts, the sound table and the default records. Needs a runtime, and enters it for the run.
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The build and the device.
    std::string version = "1.0.0";
    std::string platformName;
    std::string deviceName;
    std::string resolution;
    float screenWidth = 1280, screenHeight = 720;
    float widthCorrection = 1, heightCorrection = 1, shapeCorrection = 0;
    BuildSettings settings;

    // The player's records and the running game.
    player_settings::Settings playerSettings;
    nlohmann::json gameData = nlohmann::json::object();  // the game data record
    level_catalogue::Progress progress;                  // read and changed through the catalogue module
    level_catalogue::PlayPosition lastStarted;           // which the level select opens on
    score_ledger::ScoreLedger scores;

    // What the screens are made with.
    bitmap_text::Fonts fonts;
    sounds::SoundTable soundTable;
    cursor::Cursor cursor;
    std::shared_ptr<onscreen_keyboard::Keyboard> keyboard;  // the one on-screen keyboard, made at start-up
    // Art scaled by the correction factors, scaled again when they change (the window took another shape).
    std::vector<std::weak_ptr<platform::DisplayObject>> fittedArt;
    std::shared_ptr<backdrop::Backdrop> backdrop;  // behind every scene, built at start-up
    // The one conversation with the publisher's service, shared with the ads that run as long.
    std::shared_ptr<const service_client::ServiceClient> service;
    std::unique_ptr<key_controller::State> keyControllerState;  // the live key mapping and key owners
};

// The application of the running game, found through the runtime: none before the start-up has made it.
// For the modules that serve every screen; a screen has its own (screens::GameScene::app).
Application* applicationOrNull();
Application& application();

}  // namespace game
