// The shared state of the game: every constant, default, flag and record that the screens share, and the
// application object that owns everything living for the whole run.
#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/key_controller.h"
#include "ui/bitmap_text.h"
#include "ui/onscreen_keyboard.h"
#include "platform/mixer.h"
#include "ui/cursor.h"
#include "game/level_catalogue.h"
#include "app/build_settings.h"
#include "app/service_client.h"

namespace backdrop {
class Backdrop;
}

namespace game {

using KeyRecord = key_controller::KeyRecord;

// The settings record. Members the game does not know are kept in `extra` and written back unchanged.
struct Setting {
    bool isMusic = true;
    double volumeMusic = 0.7;
    bool isSound = true;
    double volumeSound = 1;
    std::string language = "en";
    bool isVibrate = true;
    bool isGamepad = true;
    nlohmann::json extra = nlohmann::json::object();
};

struct Fonts {
    bitmap_text::FontHandle arial, amameleta, anyong, pleasantly;
};

struct Global {
    static constexpr int MAX_ROW = 12;
    static constexpr int MAX_COL = 9;
    static constexpr int WIDTH_CELL = 70;
    static constexpr int HEIGHT_CELL = 70;
    static constexpr int MAX_TILES_ROW = 3;
    static constexpr int MIN_TILES_EAT = 3;
    static constexpr int MAX_CELL_EXPLOSION = 1;
    static constexpr int TILES_CLEAR = 6;
    static constexpr int TILES_SPECIAL = 7;
    static constexpr int TILES_EXPLOSION = 8;
    static constexpr int NUM_TILES_EFFECT_SPECIAL = 6;
    static constexpr int NUM_TILES_EFFECT_EXPLOSION = 4;
    static constexpr int MAX_STAR = 3;
    const std::vector<int> ARRAY_TILES{1, 2, 3, 4, 5};

    std::string ext_audio = ".mp3";
    Fonts bmf;
    std::string datagameFile = "data_game.sys";
    std::string settingFile = "setting.sys";
    std::string levelFile = "data_level.sys";
    // Who holds the keys, read from the key owners' stack: a dialog is up, an overlay is up, a screen has
    // shown, level play stands still under its pause dialog.
    bool isShowPopup() const;
    bool isShowOverlay() const;
    bool isShowScene() const;
    bool isPause() const;
    // Where play stands: the level last started, which the level select opens on.
    std::optional<int> World, Level;
    int64_t TotalScores = 0;
    int64_t old_score = 0;
    // The id sent with the running total: kept while that total is sent again, so that the service counts
    // it once however many answers are lost; a new total or a new game gets a new one.
    struct ScoreSubmit {
        std::string id;  // 32 lowercase hex digits, "" before the first send
        int64_t total = 0;
    } scoreSubmit;
    nlohmann::json DataGame = nlohmann::json::object();  // the game data record
    level_catalogue::Progress progress;  // the level progress, owned and read through the catalogue module
    double music_volume_max = 0.7;
    double sound_volume_max = 1;
    Setting setting;
    std::map<std::string, platform::SoundHandle> audio;
    std::vector<std::string> list_audio;
    std::vector<KeyRecord> key_controller;
};

// Everything that lives for the whole run. A test builds a fresh one, so no test sees another's state.
class Application {
  public:
    // Loads the shared state, as the start-up scene does first: the values below, the platform's names,
    // the audio extension, the four bitmap fonts and the default records. Needs a runtime.
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* currentOrNull();

    Global global;

    std::string version = "1.0.0";
    std::string platformName;
    std::string deviceName;
    std::string resolution;
    float screenWidth = 1280, screenHeight = 720;
    float widthCorrection = 1, heightCorrection = 1, shapeCorrection = 0;

    cursor::Cursor cursor;
    std::shared_ptr<onscreen_keyboard::Keyboard> keyboard;  // the one on-screen keyboard, made at start-up
    // Art scaled by the correction factors, scaled again when they change (the window took another shape).
    std::vector<std::weak_ptr<platform::DisplayObject>> fittedArt;
    std::shared_ptr<backdrop::Backdrop> backdrop;  // behind every scene, built at start-up
    BuildSettings settings;
    // The one conversation with the publisher's service, shared with the ads that run as long.
    std::shared_ptr<const service_client::ServiceClient> service;

    // The key controller's state (its own module says what is in it).
    std::unique_ptr<key_controller::State> keyControllerState;

  private:
    static Application* current_;
};

Application& application();
Global& global();

}  // namespace game
