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
#include "screens/menu.h"
#include "screens/play_screen.h"

namespace screens {

namespace {

using nlohmann::json;
using platform::Runtime;

constexpr float kLevelPagerWidth = 647, kLevelPagerHeight = 408;
constexpr float kTouchToSwipe = 30;  // a finger that wanders this far off a tile is swiping the pages
constexpr double kRepeatMs = 150;

std::shared_ptr<platform::Image> picture(platform::Group* parent, const std::string& file, float w, float h) {
    return platform::make<platform::Image>(parent, Runtime::current().resourcePath(file), w, h);
}

void playClick() {
    sounds::playSound("click", sound_channels::channel::click, true);
}

const char* const kRepeatTimer = "moveLevel";

}  // namespace

Choicelevel::Choicelevel() {
    focus_.onPress = [this](int index, const std::string& phase) {
        auto tile = index >= 1 && index <= int(focus_.buttons.size())
                        ? std::dynamic_pointer_cast<LevelTile>(focus_.buttons[size_t(index - 1)].lock())
                        : nullptr;
        if (!tile) return;
        pressTile(*tile, phase == "began");
        // A key release acts as a release at the tile's centre.
        if (phase == "ended") releaseTile(*tile, true);
    };
}

void Choicelevel::onCreate(platform::SceneEvent&) {
    Runtime& rt = Runtime::current();
    const int worldCount = int(level_catalogue::worlds().size());
    containerWorld_ = std::make_unique<pager::Pager>(
        *view(), pager::Pager::Options{rt.screenWidth(), rt.screenHeight(), worldCount, 320, 31, 32, 41,
                                             animationTag()});
    containerWorld_->container->x = rt.screenWidth() / 2;
    containerWorld_->container->y = rt.screenHeight() / 2;
    for (int w = 1; w <= worldCount; ++w) buildWorld(w);

    const level_catalogue::StartPosition start = level_catalogue::startPosition();
    containerWorld_->placeAt(start.world);
    for (int w = 1; w <= worldCount; ++w) world(w).containerLevel->placeAt(w == start.world ? start.page : 1);
    // The keys' focus follows the page on screen however it was turned.
    containerWorld_->onTurn = [this] { refillFocus(); };
    for (WorldPage& page : worlds_) page.containerLevel->onTurn = [this] { refillFocus(); };
}

void Choicelevel::buildWorld(int w) {
    Runtime& rt = Runtime::current();
    game::Application& a = game::application();
    game::Global& g = a.global;
    WorldPage page;
    page.group = platform::make<platform::Group>(containerWorld_->groupScroll.get());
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
    auto title = bitmap_text::newText(language::get("txt_world", {w}), g.bmf.pleasantly, titleOptions);
    root.insert(title);
    title->y = -235;

    const int levels = int(level_catalogue::worlds()[size_t(w - 1)].levels.size());
    const int pages = (levels + kTilesPerPage - 1) / kTilesPerPage;
    page.containerLevel = std::make_unique<pager::Pager>(
        root, pager::Pager::Options{kLevelPagerWidth, kLevelPagerHeight, pages, 185, 21, 22, 31,
                                          animationTag()});
    page.containerLevel->container->y = 30;
    for (int p = 1; p <= pages; ++p) {
        auto strip = platform::make<platform::Group>(page.containerLevel->groupScroll.get());
        strip->x = kLevelPagerWidth * float(p - 1);
        std::vector<std::shared_ptr<LevelTile>> tiles;
        for (int slot = 1; slot <= kTilesPerPage; ++slot) {
            const int level = (p - 1) * kTilesPerPage + slot;
            if (level > levels) break;
            if (auto tile = buildTile(*strip, w, level, slot)) tiles.push_back(tile);
        }
        page.pages.push_back(std::move(tiles));
    }
    worlds_.push_back(std::move(page));
}

std::shared_ptr<LevelTile> Choicelevel::buildTile(platform::Group& page, int w, int level, int slot) {
    const level_catalogue::LevelProgress* record = level_catalogue::levelProgress(w, level);
    if (!record) return nullptr;
    auto tile = std::make_shared<LevelTile>();
    page.insert(tile);
    tile->isActive = record->isActive;
    tile->idWorld = record->idWorld;
    tile->idLevel = record->idLevel;
    const int column = (slot - 1) % 4 + 1, row = (slot + 3) / 4;
    tile->x = 160 * (float(column) - 2.5f);
    tile->y = 175 * (float(row) - 1.5f);
    if (!tile->isActive) {
        picture(tile.get(), "images/itemlock.png", 140, 155);
        return tile;
    }
    picture(tile.get(), "images/item.png", 140, 155);
    const int star = std::clamp(record->star, 0, game::Global::MAX_STAR);
    picture(tile.get(), "images/star1_" + std::to_string(star) + ".png", 128, 43)->y = 45;
    bitmap_text::TextOptions numberOptions;
    numberOptions.size = 68;
    numberOptions.align = "center";
    auto number = bitmap_text::newText(double(tile->idLevel), game::global().bmf.pleasantly, numberOptions);
    tile->insert(number);
    number->y = -25;
    return tile;
}

std::shared_ptr<platform::ImageButton> Choicelevel::buildButton(platform::Group& page, const char* file,
                                                                float w, float h, float x, float y,
                                                                const char* name) {
    platform::ImageButtonOptions options;
    options.defaultFile = file;
    options.width = w;
    options.height = h;
    options.onEvent = [this](platform::TouchEvent& e, platform::ImageButton& b) { onButton(e, b); };
    auto button = std::make_shared<platform::ImageButton>(options);
    page.insert(button);
    button->x = x;
    button->y = y;
    button->name = name;
    button->setEnabled(false);  // until the screen has finished opening
    return button;
}

void Choicelevel::onShown(platform::SceneEvent&) {
    attachTouches();
    focus_.current.reset();
    refillFocus();
}

// The base ends the screen's timers as it hides: the key repeat too, even while a key is held.
void Choicelevel::onHiding() {
    detachTouches();
}

bool Choicelevel::backPressed() {
    playClick();
    Runtime::current().scenes().open(MenuScene::kName);
    return true;
}

// ---- Touch

void Choicelevel::attachTouches() {
    containerWorld_->attach();
    for (WorldPage& page : worlds_) {
        page.containerLevel->attach();
        for (auto* b : {&page.btnClose, &page.btnLeft, &page.btnRight}) (*b)->setEnabled(true);
        for (auto& tiles : page.pages)
            for (auto& tile : tiles)
                display_helpers::addEventListener(
                    "touch", tile, platform::typed<platform::TouchEvent>([this, t = tile.get()](auto& ev) {
                        return onTileTouch(*t, ev);
                    }));
    }
}

void Choicelevel::detachTouches() {
    if (!containerWorld_) return;
    containerWorld_->detach();
    for (WorldPage& page : worlds_) {
        page.containerLevel->detach();
        for (auto* b : {&page.btnClose, &page.btnLeft, &page.btnRight}) (*b)->setEnabled(false);
        for (auto& tiles : page.pages)
            for (auto& tile : tiles) display_helpers::removeEventListener("touch", tile);
    }
}

bool Choicelevel::onTileTouch(LevelTile& tile, platform::TouchEvent& e) {
    platform::Input& input = Runtime::current().input();
    if (e.phase == "began") {
        input.setFocus(tile.shared_from_this(), e.id);
        pressTile(tile, true);
        game::application().cursor.hide();
        return true;
    }
    if (e.phase == "moved") {
        if (std::fabs(e.x - e.xStart) > kTouchToSwipe) {
            pressTile(tile, false);
            input.setFocus(nullptr, e.id);
            worldOf(tile).containerLevel->takeOver(e);
        }
        return true;
    }
    pressTile(tile, false);
    releaseTile(tile, tile.screenBounds().contains({e.x, e.y}));
    input.setFocus(nullptr, e.id);
    return true;
}

void Choicelevel::pressTile(LevelTile& tile, bool pressed) {
    buttons::PressLook::at(tile).show(tile, pressed);
}

void Choicelevel::releaseTile(LevelTile& tile, bool inside) {
    if (!inside) return;
    playClick();
    if (!tile.isActive) return;
    platform::SceneOptions play;
    play.params = game::PlayRequest{tile.idWorld, tile.idLevel};
    Runtime::current().scenes().open(PlaygameScene::kName, play);
}

void Choicelevel::onButton(platform::TouchEvent& e, platform::ImageButton& b) {
    const buttons::PressStep step = buttons::press(b, buttons::PressLook::at(b), e.phase, b.showsPressed());
    if (step == buttons::PressStep::Began) game::application().cursor.hide();
    if (step != buttons::PressStep::Released) return;
    buttonAction(b.name, b);
}

void Choicelevel::buttonAction(const std::string& name, platform::ImageButton& b) {
    buttons::PressLook::at(b).show(b, false);
    playClick();
    if (name == "close") {
        Runtime::current().scenes().open(MenuScene::kName);
        return;
    }
    for (WorldPage& page : worlds_) {
        if (page.btnLeft.get() != &b && page.btnRight.get() != &b) continue;
        page.containerLevel->turn(name == "right" ? 1 : -1);
    }
}

// ---- Keys

bool Choicelevel::onKeyAction(const key_controller::KeyAction& e) {
    if (e.key) onKey(e.action(), e.phase);
    return true;
}

bool Choicelevel::onKey(key_controller::Action action, key_controller::Phase phase) {
    using key_controller::Action;
    using key_controller::Phase;
    if (worlds_.empty()) return false;
    cursor::Cursor& cursor = game::application().cursor;
    if (phase == Phase::Began) {
        if (action == Action::Right || action == Action::Left) {
            const int direction = action == Action::Right ? 1 : -1;
            step(direction);
            startRepeat(direction);
        } else if (action == Action::Up || action == Action::Down) {
            cursor.hide();
            containerWorld_->turn(action == Action::Up ? 1 : -1);
        } else if (action == Action::Select) {
            focus_.handle(Action::Select, Phase::Began);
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
        if (cursor.isShown())
            focus_.handle(Action::Select, Phase::Ended);
        else
            showCursorOnFocus();
    } else if (action == Action::Back) {
        buttonAction("close", *currentWorld().btnClose);
    } else if (action == Action::Up || action == Action::Left || action == Action::Right) {
        cancelTimer(kRepeatTimer);
    } else {
        return false;
    }
    return true;
}

void Choicelevel::startRepeat(int direction) {
    every(
        kRepeatMs, [this, direction](platform::TimerEvent&) { step(direction); }, 0, kRepeatTimer);
}

void Choicelevel::step(int direction) {
    cursor::Cursor& cursor = game::application().cursor;
    pager::Pager& pager = *currentWorld().containerLevel;
    const key_controller::Action key =
        direction > 0 ? key_controller::Action::Right : key_controller::Action::Left;
    if (!cursor.isShown()) {
        showCursorOnFocus();
        return;
    }
    // Nothing to step onto while the tiles are still sliding in (a world swipe slides them too).
    if (pager.isStartMove || containerWorld_->isStartMove) return;
    if (!focus_.current) {
        focus_.handle(key, key_controller::Phase::Began);  // the first tile, and the arrow slides to it
        return;
    }
    const int count = int(focus_.buttons.size());
    const bool atEnd = direction > 0 ? *focus_.current >= count : *focus_.current <= 1;
    const bool hasMore = direction > 0 ? pager.pos < pager.numBoard : pager.pos > 1;
    if (atEnd && hasMore) {
        cursor.hide();
        pager.turn(direction, guarded([this] {
                       if (!game::application().cursor.isShown()) showCursorOnFocus();
                   }));
        focus_.current = direction > 0 ? 1 : int(focus_.buttons.size());
        if (focus_.buttons.empty()) focus_.current.reset();
        return;
    }
    focus_.handle(key, key_controller::Phase::Began);  // clamped at the world's first and last tile
}

// The focus follows the page on screen; on a page shorter than the index it takes the page's last tile.
void Choicelevel::refillFocus() {
    if (worlds_.empty()) return;
    WorldPage& page = currentWorld();
    const int p = page.containerLevel->pos;
    focus_.buttons.clear();
    if (p >= 1 && p <= int(page.pages.size()))
        for (auto& tile : page.pages[size_t(p - 1)]) focus_.buttons.push_back(tile);
    const int count = int(focus_.buttons.size());
    if (focus_.current && *focus_.current > count) {
        if (count > 0)
            focus_.current = count;
        else
            focus_.current.reset();
    }
}

void Choicelevel::showCursorOnFocus() {
    refillFocus();
    if (focus_.buttons.empty()) return;
    if (!focus_.current) focus_.current = focus_.defaultIndex;
    if (auto p = tileCentre(*focus_.current)) game::application().cursor.show(p->x, p->y);
}

// The tile's centre on screen once the strips have landed, so an arrow shown during a slide waits where
// its tile is going.
std::optional<platform::Point> Choicelevel::tileCentre(int index) {
    if (index < 1 || index > int(focus_.buttons.size())) return std::nullopt;
    auto tile = std::dynamic_pointer_cast<LevelTile>(focus_.buttons[size_t(index - 1)].lock());
    if (!tile || tile->isRemoved()) return std::nullopt;
    platform::Point c = focus::KeyFocus::centre(*tile);
    for (const pager::Pager* pager : {containerWorld_.get(), worldOf(*tile).containerLevel.get()}) {
        const platform::Point from = pager->container->toScreen({pager->groupScroll->x, 0});
        const platform::Point to = pager->container->toScreen({pager->restingX(), 0});
        c.x += to.x - from.x;
        c.y += to.y - from.y;
    }
    return c;
}

}  // namespace screens
