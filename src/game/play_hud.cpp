// The play screen around the board: touch surface, panels, preview window, completion bar, pause button,
// and the score pop-ups that fly into the score panel.
#include <algorithm>

#include "app/application.h"
#include "ui/buttons.h"
#include "platform/animation.h"
#include "platform/runtime.h"
#include "app/startup.h"
#include "app/sounds.h"
#include "game/saved_state.h"
#include "ui/controls_hint.h"
#include "game/play_controller.h"
#include "game/board.h"
#include "app/language.h"
#include "game/jewels.h"

namespace game {

namespace {

using platform::Runtime;

constexpr float kBarFill = 324;  // the fill's height: the mask travels this far from empty to full
constexpr float kCaptionSize = 40, kCaptionCentre = 64;  // the caption's centre from the frame's left end
constexpr float kNumberX = 42;                           // the panels' numbers, right of their captions

std::shared_ptr<platform::Image> image(platform::Group* parent, const std::string& file, float w, float h,
                                       float x = 0, float y = 0) {
    auto img = platform::make<platform::Image>(parent, Runtime::current().resourcePath(file), w, h);
    img->x = x;
    img->y = y;
    return img;
}

std::shared_ptr<bitmap_text::Text> digits(const bitmap_text::Fonts& fonts, platform::Group* parent,
                                          const std::string& text, float space, float x, float y) {
    auto t = bitmap_text::newText(text, fonts.anyong, {.size = 70, .base = space, .align = "center"});
    t->x = x;
    t->y = y;
    parent->insert(t);
    return t;
}

// A panel: the frame picture with its caption on the left end, and a number beside it (the frames carry no
// words, and three bare numbers would not say which is which).
std::shared_ptr<platform::Group> panel(const bitmap_text::Fonts& fonts, platform::Group* parent,
                                       const std::string& frame, float w, float h, float x, float y,
                                       const std::string& captionKey) {
    auto group = platform::make<platform::Group>(parent);
    group->x = x;
    group->y = y;
    image(group.get(), frame, w, h);
    auto caption = bitmap_text::newText(language::get(captionKey), fonts.arial,
                                        {.size = kCaptionSize, .align = "center"});
    caption->x = -w / 2 + kCaptionCentre;
    caption->y = 2;
    caption->setFillColor(0.98f, 0.86f, 0.5f);
    group->insert(caption);
    return group;
}

}  // namespace

void Game::buildHud() {
    const Application& a = app_;
    const float W = a.screenWidth, H = a.screenHeight;

    bgtouch = buttons::newTouchSurface(this, W, H);
    bgtouch->x = W / 2;
    bgtouch->y = H / 2;

    // The rest of play is laid out on the 1280 x 720 screen and scaled as a whole about its centre, so that
    // the board, its jewels and the panels keep their proportions in any window, as the menus do.
    auto fitted = platform::make<platform::Group>(this);
    fitted->x = W / 2;
    fitted->y = H / 2;
    startup::fitToScreen(*fitted);
    groupPlay = platform::make<platform::Group>(fitted.get());
    groupPlay->x = -W / 2;
    groupPlay->y = -H / 2;
    platform::Group* play = groupPlay.get();

    boardFrame = image(play, "images/board.png", 708, 684, 690, 360);
    board = ::board::create(play, 690, 360);

    groupScore = panel(app_.fonts, play, "images/scoresframe.png", 290, 73, 170, 70, "txt_hud_score");
    textScore = digits(app_.fonts, groupScore.get(), "00000", 15, kNumberX, 2);
    groupJewelry = panel(app_.fonts, play, "images/jewelryframe.png", 279, 61, 175, 160, "txt_hud_jewels");
    textJewelry = digits(app_.fonts, groupJewelry.get(), "00000", 15, kNumberX - 5, 2);
    groupLevel = panel(app_.fonts, play, "images/levelframe.png", 292, 73, 170, 250, "txt_hud_level");
    textLevel = digits(app_.fonts, groupLevel.get(), "000", 10, kNumberX, 0);

    groupTilesNext = std::make_shared<jewels::PreviewWindow>();
    groupTilesNext->clock = clock_;
    groupTilesNext->x = 170;
    groupTilesNext->y = 400 + groupTilesNext->boxHeight / 2;  // its top edge at 400
    play->insert(groupTilesNext);
    groupTilesNext->newTilesNext(true);
    tiles_next1 = groupTilesNext->tiles_next1;
    tiles_next2 = groupTilesNext->tiles_next2;

    groupCompletebar = platform::make<platform::Group>(play);
    groupCompletebar->x = W - 130;
    groupCompletebar->y = H / 2 - 50;
    bar1 = image(groupCompletebar.get(), "images/completebar1.png", 59, 372);
    bar2Mask = platform::make<platform::Group>(groupCompletebar.get());
    bar2Mask->x = -1;
    bar2Mask->y = -6;
    bar2Mask->setMask(Runtime::current().resourcePath("images/mask_completebar.png"), 27, kBarFill);
    bar2 = image(bar2Mask.get(), "images/completebar2.png", 27, kBarFill);
    star = image(groupCompletebar.get(), "images/star.png", 93, 97, 0, 246);
    updateBar(false);

    btnPause = std::make_shared<platform::ImageButton>(platform::ImageButtonOptions{
        .defaultFile = "images/button/btn_menu.png",
        .overFile = "",
        .baseDir = platform::BaseDir::Resource,
        .width = 91,
        .height = 92,
        .onEvent =
            platform::guarded(weak_from_this(), [this](platform::TouchEvent& e, platform::ImageButton& b) {
                const bool inside = b.screenBounds().contains({e.x, e.y});
                pauseButton(e.phase, inside, true);
            })});
    btnPause->name = "pause";
    play->insert(btnPause);
    pauseButton("", true, false);  // the resting look
    btnPause->setEnabled(false);

    group_emitter = platform::make<platform::Group>(play);
}

void Game::showScore(int64_t value) {
    if (textScore) textScore->setText(saved_state::formatNumber(value, 5));
}

void Game::showJewels() {
    if (textJewelry) textJewelry->setText(saved_state::formatNumber(int64_t{J_} + j_, 5));
}

void Game::updateBar(bool animate) {
    if (!bar2Mask) return;
    float y = 0;
    if (target_ > 0)
        y = std::max(0.f, kBarFill - kBarFill * static_cast<float>(j_) / static_cast<float>(target_));
    if (!animate) {
        clock_->animations().cancel(bar2Mask.get());
        bar2Mask->maskOffsetY = y;
        return;
    }
    platform::Tween t;
    t.maskOffsetY = y;
    t.time = 200;
    clock_->animations().animate(bar2Mask, t);
}

// The points rise where the jewels were, then fly into the score panel; the score counts them only when
// they have risen, so a level stopped in the middle drops what has not been added yet.
void Game::scorePopup(int points, float x, float y) {
    if (!group_emitter) return;
    auto popup = bitmap_text::newText(saved_state::formatNumber(points, 5), app_.fonts.anyong,
                                      {.size = 70, .base = 15, .align = "center"});
    const platform::Point at = group_emitter->fromScreen({x, y});
    popup->x = at.x;
    popup->y = at.y;
    group_emitter->insert(popup);
    popup->scaleX = popup->scaleY = 1.2f;

    std::weak_ptr<platform::DisplayObject> weakPopup = popup;
    auto drop = [weakPopup] {
        if (auto p = weakPopup.lock()) display_helpers::removeObject(p);
    };
    platform::Tween rise;
    rise.y = at.y - 80;
    rise.time = 800;
    rise.tag = "tran1";
    rise.onCancel = drop;
    // The pop-up lives inside the controller, so a live pop-up means a live controller.
    rise.onComplete = platform::guarded(weakPopup, [this, weakPopup, points, drop] {
        auto p = weakPopup.lock();
        s_ += points;
        const platform::Point target = group_emitter->fromScreen(textScore->toScreen({0, 0}));
        platform::Tween fly;
        fly.x = target.x;
        fly.y = target.y;
        fly.scaleX = 1;
        fly.scaleY = 1;
        fly.delay = 200;
        fly.time = 400;
        fly.tag = "tran1";
        fly.onCancel = drop;
        fly.onComplete = platform::guarded(weak_from_this(), [this, drop] {
            drop();
            showScore(app_.scores.total() + s_);
        });
        clock_->animations().animate(p, fly);
    });
    clock_->animations().animate(popup, rise);
}

// Over the lower board, where the first columns have not come yet.
void Game::showControlsHint() {
    if (controlsHint) return;
    controlsHint = controls_hint::make(this);
    controlsHint->x = 690;
    controlsHint->y = 615;
    startup::fitToScreen(*controlsHint);
}

void Game::hideControlsHint() {
    if (!controlsHint) return;
    platform::Tween t;
    t.alpha = 0;
    t.time = 250;
    t.onComplete = [hint = controlsHint] { hint->remove(); };
    Runtime::current().animations().animate(controlsHint, std::move(t));
    controlsHint.reset();
}

}  // namespace game
