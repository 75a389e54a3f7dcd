// The level select "level_select": built from the catalogue and the progress, opened where play
// stands, and browsed by touch and keys.
#include "screens/level_select.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/application.h"
#include "common/key_controller.h"
#include "ui/bitmap_text.h"
#include "common/display_helpers.h"
#include "ui/buttons.h"
#include "app/startup.h"
#include "app/sounds.h"
#include "app/language.h"
#include "game/level_catalogue.h"
#include "game/play_request.h"
#include "game/replay_store.h"
#include "game/rules.h"
#include "screens/menu.h"
#include "screens/play_screen.h"

namespace screens {

namespace {

using nlohmann::json;
using platform::Runtime;

// The width is also the distance between neighbouring pages in buildWorld, so a change here moves
// the tiles of later pages along with the pager's window.
constexpr float kLevelPagerWidth = 647, kLevelPagerHeight = 408;
constexpr float kTouchToSwipe = 30;  // a finger that wanders this far off a tile is swiping the pages
constexpr double kRepeatMs = 150;
// The watch button sits on the tile's top right corner, small enough to leave the number clear.
constexpr float kWatchSize = 50, kWatchX = 60, kWatchY = -66;

// The picture is returned so that a caller can move it afterwards, as buildTile does with the
// stars.
std::shared_ptr<platform::Image> picture(platform::Group* parent, const std::string& file, float w, float h) {
    return platform::make<platform::Image>(parent, Runtime::current().resourcePath(file), w, h);
}

void playClick() {
    sounds::playSound("click", sound_channels::channel::click, true);
}

// startRepeat and the key release in onKey both use this name, so letting go of an arrow finds the
// timer that its press started.
const char* const kRepeatTimer = "moveLevel";

}  // namespace

LevelSelectScene::LevelSelectScene() {
    focus_.onPress = [this](int index, const std::string& phase) {
        // Focus indices count from 1 and the list holds weak pointers. An index outside the list,
        // or a tile that is gone, gives null and the key press is dropped.
        auto tile = index >= 1 && index <= int(focus_.buttons.size())
                        ? std::dynamic_pointer_cast<LevelTile>(focus_.buttons[size_t(index - 1)].lock())
                        : nullptr;
        if (!tile) return;
        // "began" shows the tile pressed and other phases show it at rest. This comes before the
        // release below, which may open another screen.
        pressTile(*tile, phase == "began");
        // A key release acts as a release at the tile's centre.
        if (phase == "ended") releaseTile(*tile, true);
    };
}

void LevelSelectScene::onCreate(platform::SceneEvent& e) {
    Runtime& rt = Runtime::current();
    const int worldCount = int(level_catalogue::worlds().size());
    worldPager_ = std::make_unique<pager::Pager>(
        *view(), pager::Pager::Options{rt.screenWidth(), rt.screenHeight(), worldCount, 320, 31, 32, 41,
                                       animationTag()});
    worldPager_->container->x = rt.screenWidth() / 2;
    worldPager_->container->y = rt.screenHeight() / 2;
    // The worlds are built before a pager is placed or given a turn handler, because both the
    // placing and refillFocus look worlds up in worlds_.
    for (int w = 1; w <= worldCount; ++w) buildWorld(w);

    // Where play stands is the fallback. It holds when the screen was opened without a PlayRequest
    // (the pointer form of any_cast then gives null) or when the request names a level with no
    // progress record.
    level_catalogue::StartPosition start = level_catalogue::startPosition();
    // Back from watching a level's best play: that level's page, its tile under the keys' focus.
    if (const auto* asked = std::any_cast<game::PlayRequest>(&e.params))
        if (level_catalogue::levelProgress(asked->world, asked->level)) {
            // Levels count from 1, hence the subtraction before dividing and the 1 added after.
            // With eight tiles to a page, level 11 gives page 10 / 8 + 1 = 2 and, below, slot 10 %
            // 8 + 1 = 3.
            start = {asked->world, asked->level, (asked->level - 1) / kTilesPerPage + 1};
            // Kept aside until onShown, which makes it the current focus.
            openingFocus_ = (asked->level - 1) % kTilesPerPage + 1;
        }
    worldPager_->placeAt(start.world);
    // Worlds other than the starting one open at their first page.
    for (int w = 1; w <= worldCount; ++w) world(w).levelPager->placeAt(w == start.world ? start.page : 1);
    // The keys' focus follows the page on screen however it was turned.
    worldPager_->onTurn = [this] {
        onWatch_ = false;
        refillFocus();
    };
    for (WorldPage& page : worlds_)
        page.levelPager->onTurn = [this] {
            onWatch_ = false;
            refillFocus();
        };
}

// Builds one world completely: its frame, buttons, title, level pager and tiles. Worlds are
// appended, so buildWorld has to be called in order from 1 for a world's place in worlds_ to match
// its number.
void LevelSelectScene::buildWorld(int w) {
    Runtime& rt = Runtime::current();
    game::Application& a = app();
    WorldPage page;
    page.group = platform::make<platform::Group>(worldPager_->strip.get());
    // Worlds lie side by side in the strip, one screen width apart: world 1 at 0, world 3 at two
    // widths.
    page.group->x = rt.screenWidth() * float(w - 1);
    startup::fitToScreen(*page.group);
    platform::Group& root = *page.group;

    picture(&root, "images/framelevel.png", 825, 576);
    page.btnClose = buildButton(root, "images/button/btn_close.png", 68, 69, 375, -237, "close");
    page.btnLeft = buildButton(root, "images/button/btn_left.png", 116, 118, -400, -20, "left");
    page.btnRight = buildButton(root, "images/button/btn_right.png", 116, 118, 400, -20, "right");
    bitmap_text::TextOptions titleOptions;
    titleOptions.size = 60;
    titleOptions.base = -4;
    titleOptions.space = 15;
    titleOptions.align = "center";
    auto title = bitmap_text::newText(language::get("txt_world", {w}), a.fonts.pleasantly, titleOptions);
    root.insert(title);
    title->y = -235;

    const int levels = int(level_catalogue::worlds()[size_t(w - 1)].levels.size());
    // Rounded up, so that leftover levels get a page of their own. With eight tiles to a page, 20
    // levels give 27 / 8 = 3 pages.
    const int pages = (levels + kTilesPerPage - 1) / kTilesPerPage;
    page.levelPager = std::make_unique<pager::Pager>(
        root,
        pager::Pager::Options{kLevelPagerWidth, kLevelPagerHeight, pages, 185, 21, 22, 31, animationTag()});
    page.levelPager->container->y = 30;
    for (int p = 1; p <= pages; ++p) {
        auto strip = platform::make<platform::Group>(page.levelPager->strip.get());
        strip->x = kLevelPagerWidth * float(p - 1);
        std::vector<std::shared_ptr<LevelTile>> tiles;
        for (int slot = 1; slot <= kTilesPerPage; ++slot) {
            const int level = (p - 1) * kTilesPerPage + slot;
            // The last page may be shorter than the others.
            if (level > levels) break;
            // A level without a progress record leaves its place in the grid empty. The page's
            // list holds just the tiles that were built, and this is the list the keys walk.
            if (auto tile = buildTile(*strip, w, level, slot)) tiles.push_back(tile);
        }
        page.pages.push_back(std::move(tiles));
    }
    worlds_.push_back(std::move(page));
}

// Returns null when the level has no progress record. Otherwise the tile is already in the page
// when it is returned, and the caller keeps it for touches and focus.
std::shared_ptr<LevelTile> LevelSelectScene::buildTile(platform::Group& page, int w, int level, int slot) {
    const level_catalogue::LevelProgress* record = level_catalogue::levelProgress(w, level);
    if (!record) return nullptr;
    auto tile = std::make_shared<LevelTile>();
    page.insert(tile);
    tile->isActive = record->isActive;
    tile->idWorld = record->idWorld;
    tile->idLevel = record->idLevel;
    // Four tiles to a row, centred on the page. Slot 6 is column 5 % 4 + 1 = 2 and row 9 / 4 = 2,
    // so x = 160 * -0.5 = -80 and y = 175 * 0.5 = 87.5.
    const int column = (slot - 1) % 4 + 1, row = (slot + 3) / 4;
    tile->x = 160 * (float(column) - 2.5f);
    tile->y = 175 * (float(row) - 1.5f);
    // A locked tile stops at the lock picture, with no stars, number or watch button. It still
    // takes touches and the keys' focus; releaseTile is what keeps it from opening.
    if (!tile->isActive) {
        picture(tile.get(), "images/itemlock.png", 140, 155);
        return tile;
    }
    picture(tile.get(), "images/item.png", 140, 155);
    // The star count becomes part of a file name, so it is held to the range from 0 to kMostStars;
    // two stars load star1_2.png.
    const int star = std::clamp(record->star, 0, rules::kMostStars);
    picture(tile.get(), "images/star1_" + std::to_string(star) + ".png", 128, 43)->y = 45;
    bitmap_text::TextOptions numberOptions;
    numberOptions.size = 68;
    numberOptions.align = "center";
    auto number = bitmap_text::newText(double(tile->idLevel), app().fonts.pleasantly, numberOptions);
    tile->insert(number);
    number->y = -25;
    const std::optional<replay::Recording> best = replay_store::best(w, level);
    // A play kept under other rules would not play out as it did: nothing to watch.
    if (best && best->rulesVersion == replay::kRulesVersion)
        tile->watchButton = buildButton(*tile, "images/button/btn_watch.png", kWatchSize, kWatchSize, kWatchX,
                                        kWatchY, "watch");
    return tile;
}

std::shared_ptr<platform::ImageButton> LevelSelectScene::buildButton(platform::Group& page, const char* file,
                                                                     float w, float h, float x, float y,
                                                                     const char* name) {
    // Disabled until the screen has finished opening.
    return buttons::newImageButton(
        page, {.picture = file, .width = w, .height = h, .x = x, .y = y, .name = name, .enabled = false},
        [this](platform::ImageButton& b, platform::TouchEvent& e, bool inside) {
            onButton(b, e.phase, inside);
        });
}

void LevelSelectScene::onShown(platform::SceneEvent&) {
    attachTouches();
    // Set before refillFocus, which lowers the index if the page on screen has fewer tiles.
    focus_.current = openingFocus_;
    onWatch_ = false;
    refillFocus();
}

// The base ends the screen's timers as it hides: the key repeat too, even while a key is held.
void LevelSelectScene::onHiding() {
    detachTouches();
}

bool LevelSelectScene::backPressed() {
    playClick();
    Runtime::current().scenes().open(MenuScene::kName);
    return true;
}

// ---- Touch

void LevelSelectScene::attachTouches() {
    // Touches are attached for all worlds and pages at once, including those off screen, so
    // turning a page needs no further set-up.
    worldPager_->attach();
    for (WorldPage& page : worlds_) {
        page.levelPager->attach();
        for (auto* b : {&page.btnClose, &page.btnLeft, &page.btnRight}) (*b)->setEnabled(true);
        for (auto& tiles : page.pages)
            for (auto& tile : tiles) {
                if (tile->watchButton) tile->watchButton->setEnabled(true);
                // The handler captures a plain pointer, so it holds no share in the tile it is
                // attached to.
                display_helpers::claimListener(
                    "touch", tile, platform::typed<platform::TouchEvent>([this, t = tile.get()](auto& ev) {
                        return onTileTouch(*t, ev);
                    }));
            }
    }
}

void LevelSelectScene::detachTouches() {
    // Without a world pager nothing has been built yet, so there is nothing to detach.
    if (!worldPager_) return;
    worldPager_->detach();
    for (WorldPage& page : worlds_) {
        page.levelPager->detach();
        for (auto* b : {&page.btnClose, &page.btnLeft, &page.btnRight}) (*b)->setEnabled(false);
        for (auto& tiles : page.pages)
            for (auto& tile : tiles) {
                if (tile->watchButton) tile->watchButton->setEnabled(false);
                display_helpers::releaseListener("touch", tile);
            }
    }
}

// Follows one finger from press to release. It ends either as a tap, judged by where the finger
// lifts, or as a swipe handed to the pager of the tile's world.
bool LevelSelectScene::onTileTouch(LevelTile& tile, platform::TouchEvent& e) {
    platform::Input& input = Runtime::current().input();
    if (e.phase == "began") {
        // The tile claims this finger by its id, so that its later moves and its release arrive
        // here even once it is off the tile.
        input.setFocus(tile.shared_from_this(), e.id);
        pressTile(tile, true);
        app().cursor.hide();
        return true;
    }
    if (e.phase == "moved") {
        // Sideways travel alone makes a swipe. From x = 200, a finger at 230 still belongs to the
        // tile and one at 231 goes to the pager. Moving up or down leaves it with the tile, and
        // the bounds test at release decides.
        if (std::fabs(e.x - e.xStart) > kTouchToSwipe) {
            // The tile drops its pressed look and its hold on the finger here, because the rest of
            // the gesture belongs to the pager and no release will come to clear them.
            pressTile(tile, false);
            input.setFocus(nullptr, e.id);
            worldOf(tile).levelPager->takeOver(e);
        }
        return true;
    }
    pressTile(tile, false);
    releaseTile(tile, tile.screenBounds().contains({e.x, e.y}));
    input.setFocus(nullptr, e.id);
    return true;
}

void LevelSelectScene::pressTile(LevelTile& tile, bool pressed) {
    buttons::PressLook::at(tile).show(tile, pressed);
}

// Shared by touch and keys. A release outside does nothing, not even a click; a locked tile clicks
// but opens no level.
void LevelSelectScene::releaseTile(LevelTile& tile, bool inside) {
    if (!inside) return;
    playClick();
    if (!tile.isActive) return;
    platform::SceneOptions play;
    play.params = game::PlayRequest{tile.idWorld, tile.idLevel};
    Runtime::current().scenes().open(PlayScene::kName, play);
}

// Reads the recording from the store again, as the tile keeps just the button and not the play. If
// there is none by now, nothing opens.
void LevelSelectScene::watchBest(const LevelTile& tile) {
    std::optional<replay::Recording> best = replay_store::best(tile.idWorld, tile.idLevel);
    if (!best) return;
    platform::SceneOptions play;
    // Unlike the request in releaseTile, this one carries a recording. It is held by shared
    // pointer, so copying the request does not copy the recording.
    play.params = game::PlayRequest{tile.idWorld, tile.idLevel,
                                    std::make_shared<const replay::Recording>(std::move(*best))};
    Runtime::current().scenes().open(PlayScene::kName, play);
}

void LevelSelectScene::onButton(platform::ImageButton& b, const std::string& phase, bool inside) {
    const buttons::PressStep step = buttons::press(b, buttons::PressLook::at(b), phase, inside);
    if (step == buttons::PressStep::Began) app().cursor.hide();
    // Acts on a completed press alone; the other steps change no more than the button's look and
    // the cursor.
    if (step != buttons::PressStep::Released) return;
    buttonAction(b.name, b);
}

void LevelSelectScene::buttonAction(const std::string& name, platform::ImageButton& b) {
    // A key press reaches this method without going through buttons::press, so the pressed look
    // set in onKey is cleared here.
    buttons::PressLook::at(b).show(b, false);
    playClick();
    if (name == "close") {
        Runtime::current().scenes().open(MenuScene::kName);
        return;
    }
    if (name == "watch") {
        // The watch button was built as a child of its tile, so its parent tells which level to
        // watch.
        if (auto* tile = dynamic_cast<LevelTile*>(b.parent())) watchBest(*tile);
        return;
    }
    for (WorldPage& page : worlds_) {
        // Each world has its own arrows under the same two names. Comparing addresses finds the
        // world whose level pager is to turn.
        if (page.btnLeft.get() != &b && page.btnRight.get() != &b) continue;
        page.levelPager->turn(name == "right" ? 1 : -1);
    }
}

// ---- Keys

bool LevelSelectScene::onKeyAction(const key_controller::KeyAction& e) {
    // An action without a key is ignored, yet the answer is true either way, whatever onKey
    // returns.
    if (e.key) onKey(e.action(), e.phase);
    return true;
}

// Began starts a step or shows a press, and Ended carries out Select and Back. The result tells
// whether the action was used.
bool LevelSelectScene::onKey(key_controller::Action action, key_controller::Phase phase) {
    using key_controller::Action;
    using key_controller::Phase;
    if (worlds_.empty()) return false;
    cursor::Cursor& cursor = app().cursor;
    if (phase == Phase::Began) {
        if (action == Action::Right || action == Action::Left) {
            const int direction = action == Action::Right ? 1 : -1;
            // The first step is immediate; the timer adds the further ones while the key stays
            // down.
            step(direction);
            startRepeat(direction);
        } else if (action == Action::Up || action == Action::Down) {
            // The arrow is hidden first because the tile it points at is about to slide away.
            cursor.hide();
            worldPager_->turn(action == Action::Up ? 1 : -1);
        } else if (action == Action::Select) {
            // onWatch_ is set just where the focused tile has a watch button and is cleared when a
            // page turns, so the button is used here without a test. Code that moves the focus has
            // to keep to that.
            if (auto tile = onWatch_ && cursor.isShown() ? focusedTile() : nullptr) {
                cursor.effectPress();
                buttons::PressLook::at(*tile->watchButton).show(*tile->watchButton, true);
            } else {
                focus_.handle(Action::Select, Phase::Began);
            }
        } else if (action == Action::Back) {
            platform::ImageButton& close = *currentWorld().btnClose;
            buttons::PressLook::at(close).show(close, true);
        } else {
            return false;
        }
        return true;
    }
    if (phase != Phase::Ended) return false;
    if (action == Action::Select) {
        if (auto tile = onWatch_ && cursor.isShown() ? focusedTile() : nullptr) {
            // Select has three outcomes on release: with the arrow on a watch button it plays the
            // recording, with it on a tile it opens the level, and with it hidden it merely brings
            // the arrow up.
            cursor.hide();
            buttonAction("watch", *tile->watchButton);
        } else if (cursor.isShown()) {
            focus_.handle(Action::Select, Phase::Ended);
        } else {
            showCursorOnFocus();
        }
    } else if (action == Action::Back) {
        buttonAction("close", *currentWorld().btnClose);
    } else if (action == Action::Up || action == Action::Left || action == Action::Right) {
        // Left and Right share one timer name, so releasing either stops the repeat.
        cancelTimer(kRepeatTimer);
    } else {
        return false;
    }
    return true;
}

void LevelSelectScene::startRepeat(int direction) {
    every(
        kRepeatMs, [this, direction](platform::TimerEvent&) { step(direction); }, 0, kRepeatTimer);
}

// Makes one move of the keys, from a press or from the repeat timer. The cases are tried in order:
// show a hidden arrow, wait for a slide, pick a first tile, move between a tile and its button,
// turn the page, and last go to the neighbouring tile.
void LevelSelectScene::step(int direction) {
    cursor::Cursor& cursor = app().cursor;
    pager::Pager& pager = *currentWorld().levelPager;
    const key_controller::Action key =
        direction > 0 ? key_controller::Action::Right : key_controller::Action::Left;
    if (!cursor.isShown()) {
        showCursorOnFocus();
        return;
    }
    // Nothing to step onto while the tiles are still sliding in (a world swipe slides them too).
    if (pager.isStartMove || worldPager_->isStartMove) return;
    if (!focus_.current) {
        focus_.handle(key, key_controller::Phase::Began);  // the first tile, and the arrow slides to it
        return;
    }
    // A tile with a watch button is two stops: the tile, then its button.
    if (auto tile = focusedTile(); tile && tile->watchButton && (direction > 0) != onWatch_) {
        onWatch_ = direction > 0;
        showCursorOnFocus();
        return;
    }
    onWatch_ = false;
    const int count = int(focus_.buttons.size());
    const bool atEnd = direction > 0 ? *focus_.current >= count : *focus_.current <= 1;
    const bool hasMore = direction > 0 ? pager.pos < pager.pageCount : pager.pos > 1;
    if (atEnd && hasMore) {
        cursor.hide();
        // The callback brings the arrow back after the turn, unless it is already showing by then.
        pager.turn(direction, guarded([this] {
                       if (!app().cursor.isShown()) showCursorOnFocus();
                   }));
        // Set after turn(), since the turn handler refills the list of tiles. Going right starts
        // at the first tile; going left takes the last one in the list.
        focus_.current = direction > 0 ? 1 : int(focus_.buttons.size());
        // A page without tiles would otherwise leave an index that points at nothing.
        if (focus_.buttons.empty()) focus_.current.reset();
        return;
    }
    // Remembered to tell a real move from a clamped one. On the world's first tile, Left leaves
    // the index at 1; without this check the arrow would jump from that tile to its own watch
    // button.
    const std::optional<int> before = focus_.current;
    focus_.handle(key, key_controller::Phase::Began);  // clamped at the world's first and last tile
    // Walking back, the tile before is reached by its watch button first.
    if (auto tile = focusedTile(); direction < 0 && focus_.current != before && tile && tile->watchButton) {
        onWatch_ = true;
        showCursorOnFocus();
    }
}

// Null when there is no focus, when the index is outside the list, or when the tile no longer
// exists, so callers test the result before using it.
std::shared_ptr<LevelTile> LevelSelectScene::focusedTile() const {
    if (!focus_.current || *focus_.current < 1 || *focus_.current > int(focus_.buttons.size())) return nullptr;
    return std::dynamic_pointer_cast<LevelTile>(focus_.buttons[size_t(*focus_.current - 1)].lock());
}

// The focus follows the page on screen; on a page shorter than the index it takes the page's last tile.
void LevelSelectScene::refillFocus() {
    if (worlds_.empty()) return;
    WorldPage& page = currentWorld();
    const int p = page.levelPager->pos;
    focus_.buttons.clear();
    // Pages count from 1. A world without levels has no pages, and the list then stays empty.
    if (p >= 1 && p <= int(page.pages.size()))
        for (auto& tile : page.pages[size_t(p - 1)]) focus_.buttons.push_back(tile);
    const int count = int(focus_.buttons.size());
    // With the focus on tile 8, turning to a page of three moves it to tile 3.
    if (focus_.current && *focus_.current > count) {
        if (count > 0)
            focus_.current = count;
        else
            focus_.current.reset();
    }
}

void LevelSelectScene::showCursorOnFocus() {
    // Refilled first, so that the index and the position are taken from the page now on screen.
    refillFocus();
    if (focus_.buttons.empty()) return;
    if (!focus_.current) focus_.current = focus_.defaultIndex;
    auto p = tileCentre(*focus_.current);
    if (!p) return;
    // Only the distance between the two centres is added, because p already stands where the tile
    // will land. Tile and button slide together, so that distance holds during a slide, while the
    // button's own position would not.
    if (auto tile = focusedTile(); onWatch_ && tile && tile->watchButton) {
        // The button's offset from its tile's centre, on screen.
        const platform::Point centre = focus::KeyFocus::centre(*tile);
        const platform::Point button = focus::KeyFocus::centre(*tile->watchButton);
        p->x += button.x - centre.x;
        p->y += button.y - centre.y;
    }
    // An arrow already shown slides between a tile and its watch button.
    if (app().cursor.isShown())
        app().cursor.setPosition(p->x, p->y);
    else
        app().cursor.show(p->x, p->y);
}

// The tile's centre on screen once the strips have landed, so an arrow shown during a slide waits where
// its tile is going.
std::optional<platform::Point> LevelSelectScene::tileCentre(int index) {
    if (index < 1 || index > int(focus_.buttons.size())) return std::nullopt;
    auto tile = std::dynamic_pointer_cast<LevelTile>(focus_.buttons[size_t(index - 1)].lock());
    // A tile can outlive its place on screen while something still holds it, so removal is tested
    // besides the pointer.
    if (!tile || tile->isRemoved()) return std::nullopt;
    platform::Point c = focus::KeyFocus::centre(*tile);
    // Both strips may be moving, so the remaining travel of each is added to the present centre.
    // At a scale of 1, a strip at -400 that will rest at -647 adds -247; a strip at rest adds 0.
    for (const pager::Pager* pager : {worldPager_.get(), worldOf(*tile).levelPager.get()}) {
        // Both points go through the same container, so its own position cancels out and the
        // screen's scale is taken into account.
        const platform::Point from = pager->container->toScreen({pager->strip->x, 0});
        const platform::Point to = pager->container->toScreen({pager->restingX(), 0});
        c.x += to.x - from.x;
        c.y += to.y - from.y;
    }
    return c;
}

}  // namespace screens
