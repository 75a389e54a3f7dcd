// The level select "level_select": a pager of worlds, each with a pager of level pages of eight
// tiles, browsed by swipes, arrow buttons and keys; an open tile starts its level, and its watch button
// plays its best kept play. Opened with a game::PlayRequest, it shows that level's page.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "common/scene_names.h"
#include "platform/button.h"
#include "platform/display.h"
#include "platform/runtime.h"
#include "ui/pager.h"
#include "ui/focus.h"
#include "screens/screen.h"

namespace screens {

// One level's tile; its members are copied from the level progress.
class LevelTile : public platform::Group {
  public:
    bool isActive = false;
    int idWorld = 0, idLevel = 0;
    // On an open level with a kept best play: watches it. The keys reach it one step after its tile.
    std::shared_ptr<platform::ImageButton> watchButton;
};

class LevelSelectScene : public GameScene {
  public:
    static constexpr const char* kName = scene_names::kLevelSelect;
    static constexpr int kTilesPerPage = 8;

    struct WorldPage {
        std::shared_ptr<platform::Group> group;
        std::shared_ptr<platform::ImageButton> btnClose, btnLeft, btnRight;
        std::unique_ptr<pager::Pager> levelPager;
        std::vector<std::vector<std::shared_ptr<LevelTile>>> pages;  // pages[p - 1]: the tiles of page p
    };

    LevelSelectScene();

    bool backPressed() override;
    bool onKeyAction(const key_controller::KeyAction& e) override;

    // What the player sees: the world pager, and each world's level pager and tiles.
    const pager::Pager& worldPager() const { return *worldPager_; }
    const WorldPage& world(int w) const { return worlds_[size_t(w - 1)]; }
    int worldCount() const { return int(worlds_.size()); }
    // The focused tile (1 to 8 on the current page of the current world), none until a key chose one.
    std::optional<int> focusIndex() const { return focus_.current; }
    // The keys stand on the focused tile's watch button rather than on the tile.
    bool isWatchFocused() const { return onWatch_; }

  private:
    void onCreate(platform::SceneEvent& e) override;
    void onShown(platform::SceneEvent& e) override;
    void onHiding() override;
    WorldPage& currentWorld() { return worlds_[size_t(worldPager_->pos - 1)]; }
    WorldPage& worldOf(const LevelTile& tile) {
        return tile.idWorld >= 1 && tile.idWorld <= worldCount() ? worlds_[size_t(tile.idWorld - 1)]
                                                                 : currentWorld();
    }
    void buildWorld(int w);
    std::shared_ptr<LevelTile> buildTile(platform::Group& page, int w, int level, int slot);
    std::shared_ptr<platform::ImageButton> buildButton(platform::Group& page, const char* file, float w,
                                                       float h, float x, float y, const char* name);

    void attachTouches();
    void detachTouches();
    bool onTileTouch(LevelTile& tile, platform::TouchEvent& e);
    void pressTile(LevelTile& tile, bool pressed);
    void releaseTile(LevelTile& tile, bool inside);
    void onButton(platform::ImageButton& button, const std::string& phase, bool inside);
    void buttonAction(const std::string& name, platform::ImageButton& button);

    bool onKey(key_controller::Action action, key_controller::Phase phase);
    void step(int direction);
    void startRepeat(int direction);
    void refillFocus();
    void showCursorOnFocus();
    std::shared_ptr<LevelTile> focusedTile() const;
    void watchBest(const LevelTile& tile);
    std::optional<platform::Point> tileCentre(int index);

    std::unique_ptr<pager::Pager> worldPager_;
    std::vector<WorldPage> worlds_;
    focus::KeyFocus focus_;
    bool onWatch_ = false;
    std::optional<int> openingFocus_;  // the tile of the level the screen was asked to open on
};

}  // namespace screens
