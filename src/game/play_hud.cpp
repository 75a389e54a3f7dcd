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

void PlayController::buildHud() {
    const Application& a = app_;
    const float screenWidth = a.screenWidth, screenHeight = a.screenHeight;

    touchSurface = buttons::newTouchSurface(this, screenWidth, screenHeight);
    touchSurface->x = screenWidth / 2;
    touchSurface->y = screenHeight / 2;

    // The rest of play is laid out on the 1280 x 720 screen and scaled as a whole about its centre, so that
    // the board, its jewels and the panels keep their proportions in any window, as the menus do.
    auto fitted = platform::make<platform::Group>(this);
    fitted->x = screenWidth / 2;
    fitted->y = screenHeight / 2;
    startup::fitToScreen(*fitted);
    playArea = platform::make<platform::Group>(fitted.get());
    playArea->x = -screenWidth / 2;
    playArea->y = -screenHeight / 2;
    platform::Group* play = playArea.get();

    boardFrame = image(play, "images/board.png", 708, 684, 690, 360);
    board = ::board::create(play, 690, 360);
    board->useClock(Runtime::current().newSteppedClock());
    board->useRandom(random_);

    scorePanel = panel(app_.fonts, play, "images/scoresframe.png", 290, 73, 170, 70, "txt_hud_score");
    scoreText = digits(app_.fonts, scorePanel.get(), "00000", 15, kNumberX, 2);
    jewelPanel = panel(app_.fonts, play, "images/jewelryframe.png", 279, 61, 175, 160, "txt_hud_jewels");
    jewelText = digits(app_.fonts, jewelPanel.get(), "00000", 15, kNumberX - 5, 2);
    levelPanel = panel(app_.fonts, play, "images/levelframe.png", 292, 73, 170, 250, "txt_hud_level");
    levelText = digits(app_.fonts, levelPanel.get(), "000", 10, kNumberX, 0);

    previewWindow = std::make_shared<jewels::PreviewWindow>();
    previewWindow->clock = clock_;
    previewWindow->random = random_;
    previewWindow->x = 170;
    previewWindow->y = 400 + previewWindow->boxHeight / 2;  // its top edge at 400
    play->insert(previewWindow);
    previewWindow->advance(true);

    progressBar = platform::make<platform::Group>(play);
    progressBar->x = screenWidth - 130;
    progressBar->y = screenHeight / 2 - 50;
    barFrame = image(progressBar.get(), "images/completebar1.png", 59, 372);
    barFillMask = platform::make<platform::Group>(progressBar.get());
    barFillMask->x = -1;
    barFillMask->y = -6;
    barFillMask->setMask(Runtime::current().resourcePath("images/mask_completebar.png"), 27, kBarFill);
    barFill = image(barFillMask.get(), "images/completebar2.png", 27, kBarFill);
    barStar = image(progressBar.get(), "images/star.png", 93, 97, 0, 246);
    updateBar(false);

    pauseButton = std::make_shared<platform::ImageButton>(platform::ImageButtonOptions{
        .defaultFile = "images/button/btn_menu.png",
        .overFile = "",
        .baseDir = platform::BaseDir::Resource,
        .width = 91,
        .height = 92,
        .onEvent =
            platform::guarded(weak_from_this(), [this](platform::TouchEvent& e, platform::ImageButton& b) {
                const bool inside = b.screenBounds().contains({e.x, e.y});
                onPauseButton(e.phase, inside, true);
            })});
    pauseButton->name = "pause";
    play->insert(pauseButton);
    onPauseButton("", true, false);  // the resting look
    pauseButton->setEnabled(false);

    effectLayer = platform::make<platform::Group>(play);
}

void PlayController::showScore(int64_t value) {
    if (scoreText) scoreText->setText(saved_state::formatNumber(value, 5));
}

void PlayController::showJewels() {
    if (jewelText) jewelText->setText(saved_state::formatNumber(int64_t{carriedJewels_} + levelJewels_, 5));
}

void PlayController::updateBar(bool animate) {
    if (!barFillMask) return;
    float y = 0;
    if (target_ > 0)
        y = std::max(0.f,
                     kBarFill - kBarFill * static_cast<float>(levelJewels_) / static_cast<float>(target_));
    if (!animate) {
        clock_->animations().cancel(barFillMask.get());
        barFillMask->maskOffsetY = y;
        return;
    }
    platform::Tween t;
    t.maskOffsetY = y;
    t.time = 200;
    clock_->animations().animate(barFillMask, t);
}

// The points rise where the jewels were, then fly into the score panel; the score counts them only when
// they have risen, so a level stopped in the middle drops what has not been added yet.
void PlayController::scorePopup(int points, float x, float y) {
    if (!effectLayer) return;
    auto popup = bitmap_text::newText(saved_state::formatNumber(points, 5), app_.fonts.anyong,
                                      {.size = 70, .base = 15, .align = "center"});
    const platform::Point at = effectLayer->fromScreen({x, y});
    popup->x = at.x;
    popup->y = at.y;
    effectLayer->insert(popup);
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
        levelScore_ += points;
        const platform::Point target = effectLayer->fromScreen(scoreText->toScreen({0, 0}));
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
            showScore(scoreBefore() + levelScore_);
        });
        clock_->animations().animate(p, fly);
    });
    clock_->animations().animate(popup, rise);
}

// Over the lower board, where the first columns have not come yet.
void PlayController::showControlsHint() {
    if (controlsHint) return;
    controlsHint = controls_hint::make(this);
    controlsHint->x = 690;
    controlsHint->y = 615;
    startup::fitToScreen(*controlsHint);
}

void PlayController::hideControlsHint() {
    if (!controlsHint) return;
    platform::Tween t;
    t.alpha = 0;
    t.time = 250;
    t.onComplete = [hint = controlsHint] { hint->remove(); };
    Runtime::current().animations().animate(controlsHint, std::move(t));
    controlsHint.reset();
}

}  // namespace game
