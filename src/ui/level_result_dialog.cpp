// The level result dialog: the stars counted in one by one, the final numbers and the way on.
#include <algorithm>

#include "common/scene_names.h"
#include "app/application.h"
#include "ui/interstitial.h"
#include "ui/house_ads.h"
#include "common/display_helpers.h"
#include "platform/particles.h"
#include "platform/runtime.h"
#include "ui/dialogs.h"
#include "app/sounds.h"
#include "game/saved_state.h"
#include "app/language.h"
#include "game/rules.h"

namespace dialogs {

namespace {

constexpr int kDigits = 5;
constexpr double kStarPopMs = 180;
// A star appears at four times its size and shrinks to scale 1 over kStarPopMs while it fades in.
constexpr float kStarStartScale = 4;
constexpr float kRowGap = 20;  // between a row's label and its number
constexpr double kAdRotationSeconds = 3;
constexpr float kWatchX = 306, kWatchY = 150;

// The size of a star's picture and its position in the dialog's view. The shadow and the earned
// star are both built from the same entry, so the star lands exactly on its shadow.
struct StarPlace {
    float w, h, x, y;
};
constexpr StarPlace kStars[3] = {{107, 111, -148, -33}, {155, 150, 0, -42}, {107, 111, 150, -25}};
// A star not earned: the shadow of the star, night blue like the level select's empty stars.
constexpr platform::Color kEmptyStarTint{0.05f, 0.06f, 0.2f, 0.5f};

// Makes a centred text inside the parent and leaves its position to the caller: layoutRows places
// the score rows, while the total score rows get a fixed height when they are built.
std::shared_ptr<bitmap_text::Text> rowText(const bitmap_text::FontHandle& font, platform::Group& parent,
                                           const std::string& text, float size, float space) {
    bitmap_text::TextOptions o;
    o.size = size;
    o.space = space;
    o.align = "center";
    auto t = bitmap_text::newText(text, font, o);
    parent.insert(t);
    return t;
}

// The best score recorded for the level being played, which already counts this play.
int64_t recordedBest(const level_catalogue::PlayPosition& played) {
    // World and level are empty when no level has been started; then, as for a level without a
    // record, the best is 0.
    if (!played.world || !played.level) return 0;
    const level_catalogue::LevelProgress* record =
        level_catalogue::levelProgress(*played.world, *played.level);
    return record ? record->score : 0;
}

// The label and its number side by side, centred together on the row's height.
void centreRow(bitmap_text::Text& label, bitmap_text::Text& number, float y) {
    // The widths are those of the texts as they stand, so the row has to be centred again after
    // either text changes.
    const float wl = label.width(), wn = number.width();
    // With widths 200 and 100 the row is 320 wide and starts at -160. The label's centre is then
    // -60 and the number's 110, which leaves the gap of 20 between 40 and 60.
    const float left = -(wl + kRowGap + wn) / 2;
    label.x = left + wl / 2;
    number.x = left + wl + kRowGap + wn / 2;
    label.y = number.y = y;
}

}  // namespace

// Switches the one set of objects between the cleared form and the others. It reads result_, so
// show stores the result before calling it.
void LevelResultDialog::applyVariant() {
    const bool cleared = isCleared();
    title->setText(language::get(cleared                             ? "txt_levelclear"
                                 : result_ == game::LevelResult::Won ? "txt_complete"
                                                                     : "txt_gameover"));
    // The score rows and the total score rows stand at the same heights, 110 and 170, so exactly
    // one pair may be visible.
    for (auto* t : {&lblScore, &textScore, &lblHighScore, &textHighScore}) (*t)->alpha = cleared ? 1.f : 0.f;
    for (auto* t : {&lblTotalScore, &textTotalScore}) (*t)->alpha = cleared ? 0.f : 1.f;
    // Next and upload share one place on the row, so the keys get only the one this variant shows.
    // The order is that of the screen, left to right.
    keys_.buttons = {btnMenu, btnReload, cleared ? btnNext : btnUpload};
    onWatchButton_ = false;
}

// The watch button is not in keys_.buttons. This handler adds it as a stop above the row: up
// enters it, and while onWatchButton_ is set the base dialog sees no key action as long as the
// button can be watched.
bool LevelResultDialog::onKeyAction(const key_controller::KeyAction& e) {
    using key_controller::Action;
    using key_controller::Phase;
    // The button's alpha becomes 1 only on the last tick of the count, so until then the keys go
    // to the base dialog.
    const bool watchable = onWatch && isShown() && btnWatch->alpha == 1 && e.key;
    if (!watchable) return Dialog::onKeyAction(e);
    const Action action = e.action();
    cursor::Cursor& cursor = app().cursor;
    if (!onWatchButton_) {
        if (action != Action::Up || e.phase != Phase::Began) return Dialog::onKeyAction(e);
        onWatchButton_ = true;
        const platform::Point at = focus::KeyFocus::centre(*btnWatch);
        if (cursor.isShown())
            cursor.setPosition(at.x, at.y);
        else
            cursor.show(at.x, at.y);
        return true;
    }
    if (action == Action::Select) {
        if (e.phase == Phase::Began) {
            press(*btnWatch, "began", true, true);
            cursor.effectPress();
        } else if (e.phase == Phase::Ended) {
            // The flag and the cursor are put back before the release is passed on, so whatever
            // the press sets off finds the dialog already away from the watch button.
            onWatchButton_ = false;
            cursor.hide();
            press(*btnWatch, "ended", true, true);
        }
        return true;
    }
    // Any other direction goes back down to the row, to the button chosen there.
    if (e.phase == Phase::Began && action != Action::Up && action != Action::Back) {
        onWatchButton_ = false;
        // The index counts from 1, hence the -1 below: a current of 2 is buttons[1], the reload
        // button. With nothing chosen yet the default index is used and stored.
        const int index = keys_.current.value_or(keys_.defaultIndex);
        keys_.current = index;
        if (auto back = keys_.buttons[size_t(index - 1)].lock()) {
            const platform::Point at = focus::KeyFocus::centre(*back);
            cursor.setPosition(at.x, at.y);
        }
    }
    // Up and back are taken as well, though they change nothing here.
    return true;
}

// Has to run after each change of a score text, since a longer number shifts both halves of its
// row.
void LevelResultDialog::layoutRows() {
    centreRow(*lblScore, *textScore, 110);
    centreRow(*lblHighScore, *textHighScore, 170);
}

// Resets the dialog and lets a timer count the result in: showStar gets one tick for each star and
// a last one for the numbers and buttons. When open() refuses, the previous result stays
// untouched.
void LevelResultDialog::show(game::LevelResult result, int stars, int64_t score, bool lastLevel) {
    if (!open()) return;
    result_ = result;
    lastLevel_ = lastLevel;
    // The count of stars sets the number of ticks and, through them, the index into the star
    // array, so it must stay in range.
    stars_ = std::clamp(stars, 0, rules::kMostStars);
    score_ = score;
    applyVariant();
    // Three stars make four ticks, and no stars make one, so the closing tick comes in either
    // case.
    const int n = stars_ > 0 ? stars_ + 1 : 1;

    textScore->setText(saved_state::formatNumber(0, kDigits));
    textHighScore->setText(saved_state::formatNumber(recordedBest(app().lastStarted), kDigits));
    textTotalScore->setText(saved_state::formatNumber(0, kDigits));
    layoutRows();
    // Only the earned stars are hidden; their shadows stay visible and mark the places still to be
    // filled.
    for (auto& s : star) s->alpha = 0;
    for (auto* b : {&btnMenu, &btnReload, &btnNext, &btnUpload, &btnWatch}) (*b)->alpha = 0;

    // A count left over from an earlier showing would otherwise go on calling showStar beside the
    // new one.
    showTimer = display_helpers::cancelTimer(showTimer);
    popIn(
        [this, n] {
            showTimer = platform::Runtime::current().timers().every(
                kStarTickMs, [this, n](platform::TimerEvent& e) { showStar(e.count, n); }, n, view);
        },
        {});
}

// Ticks count from 1. With two stars n is 3: ticks 1 and 2 pop star[0] and star[1], and tick 3
// closes the count.
void LevelResultDialog::showStar(int k, int n) {
    if (k < n) {
        sounds::playSound(sounds::sound("star" + std::to_string(k)));
        auto s = star[size_t(k - 1)];
        // A tween still running on this star would work against the start values set next.
        platform::Runtime::current().animations().cancel(s.get());
        s->scaleX = s->scaleY = kStarStartScale;
        s->alpha = 0;
        platform::Tween t;
        t.scaleX = t.scaleY = 1;
        t.alpha = 1;
        t.time = kStarPopMs;
        t.onComplete = [this, raw = s.get()] { burst(*raw); };
        platform::Runtime::current().animations().animate(s, std::move(t));
        return;
    }
    showTimer = {};
    sounds::playSound("count_complete", sound_channels::channel::countComplete, true);
    const bool cleared = isCleared();
    (cleared ? btnNext : btnUpload)->alpha = 1;
    if (cleared) {
        textScore->setText(saved_state::formatNumber(score_, kDigits));
        // The final score is usually wider than the zeros it replaces, so the row is centred anew.
        layoutRows();
    } else {
        textTotalScore->setText(saved_state::formatNumber(app().scores.total(), kDigits));
    }
    btnMenu->alpha = btnReload->alpha = 1;
    btnWatch->alpha = onWatch ? 1.f : 0.f;
    goLive();  // hidden buttons take no touches, so all of them can be live
    // Ads are asked for only on this last tick, so a dialog hidden during the count, which cancels
    // the timer, asks for none.
    house_ads::showAds(kAdRotationSeconds);
    ShowInterstitialAds();
}

// The star and the emitter share the dialog's view as parent, so the star's coordinates can be
// copied as they are. If the effect cannot be loaded, the star simply stands without it.
void LevelResultDialog::burst(const platform::Image& s) {
    auto e = platform::Emitter::load("data/star.json");
    if (!e) return;
    e->x = s.x;
    e->y = s.y;
    view->insert(e);
    // The listener holds a bare pointer because an emitter owning itself through its own listener
    // would never be freed. Removing it from the view ends its life there.
    e->addEventListener("emitterFinished", [raw = e.get()](platform::Event&) {
        raw->remove();
        return true;
    });
    e->start();
}

// Brings the same result back after the upload dialog: numbers, stars and button visibility are
// kept as they were, and nothing is counted in again.
void LevelResultDialog::show() {
    if (!open()) return;
    applyVariant();
    popIn([this] { goLive(); }, {});
}

void LevelResultDialog::hide(Callback onHidden) {
    // Without this, later ticks would pop stars on a hidden dialog, and the last one would make
    // its buttons live.
    showTimer = display_helpers::cancelTimer(showTimer);
    Dialog::hide(std::move(onHidden));
}

void LevelResultDialog::destroy() {
    // The upload dialog was made together with this one on the same parent, so it goes with it.
    if (uploadDialog) uploadDialog->destroy();
    showTimer = display_helpers::cancelTimer(showTimer);
    Dialog::destroy();
}

void LevelResultDialog::onAction(const std::string& name) {
    if (name == "menu") {
        platform::Runtime::current().scenes().open(scene_names::kMenu);
    } else if (name == "reload") {
        hide([this] {
            if (onReplay_) onReplay_(result_);
        });
    } else if (name == "next") {
        // The callback is copied, not moved, so it is still there for the next result.
        hide(onNext_);
    } else if (name == "watch") {
        // The ad would stand over the play being watched, and hold keys the viewer needs.
        house_ads::hideAds();
        hide(guard([this] {
            if (onWatch) onWatch();
        }));
    } else if (name == "upload") {
        // The house ad belongs to the result: left up, it would cover the upload dialog that has the keys.
        house_ads::hideAds();
        hide(guard([this] {
            // The upload dialog gets this dialog's plain show() as its callback, which makes the
            // way back to the result.
            if (uploadDialog) uploadDialog->show(guard([this] { show(); }));
        }));
    }
}

std::shared_ptr<LevelResultDialog> newLevelResult(game::Application& app, platform::Group* parent,
                                                  Callback onNext,
                                                  std::function<void(game::LevelResult result)> onReplay) {
    if (!platform::Runtime::currentOrNull()) return nullptr;
    auto d = std::make_shared<LevelResultDialog>();
    d->build(app, parent);
    d->onNext_ = std::move(onNext);
    d->onReplay_ = std::move(onReplay);
    platform::Runtime& rt = platform::Runtime::current();
    // The frame goes into the view first, so that everything inserted later is drawn over it.
    d->frame = platform::make<platform::Image>(d->view.get(), rt.resourcePath("images/framelevelclear.png"),
                                               740.f, 569.f);
    d->makeTitle("", 48, -190);
    for (size_t k = 0; k < 3; ++k) {
        const StarPlace& p = kStars[k];
        const std::string file = rt.resourcePath("images/star" + std::to_string(k + 1) + ".png");
        d->starEmpty[k] = platform::make<platform::Image>(d->view.get(), file, p.w, p.h);
        d->starEmpty[k]->x = p.x;
        d->starEmpty[k]->y = p.y;
        d->starEmpty[k]->setFillColor(kEmptyStarTint);
        d->star[k] = platform::make<platform::Image>(d->view.get(), file, p.w, p.h);
        d->star[k]->x = p.x;
        d->star[k]->y = p.y;
        d->star[k]->alpha = 0;
    }
    platform::Group& v = *d->view;
    const std::string zero = saved_state::formatNumber(0, kDigits);
    const bitmap_text::FontHandle& font = app.fonts.amameleta;
    d->lblScore = rowText(font, v, language::get("txt_score") + ":", 50, LevelResultDialog::kWordSpace);
    d->textScore = rowText(font, v, zero, 50, LevelResultDialog::kWordSpace);
    d->lblHighScore =
        rowText(font, v, language::get("txt_highscore") + ":", 40, LevelResultDialog::kWordSpace);
    d->textHighScore = rowText(font, v, zero, 40, LevelResultDialog::kWordSpace);
    d->lblTotalScore = rowText(font, v, language::get("txt_totalscore"), 40, LevelResultDialog::kWordSpace);
    d->lblTotalScore->y = 110;
    d->textTotalScore = rowText(font, v, zero, 60, LevelResultDialog::kWordSpace);
    d->textTotalScore->y = 170;
    d->layoutRows();
    d->btnMenu = d->addImageButton("images/button/btn_menu.png", 91, 92, -122, 270, "menu");
    d->btnReload = d->addImageButton("images/button/btn_replay.png", 91, 92, 4, 270, "reload");
    d->btnNext = d->addImageButton("images/button/btn_next.png", 92, 92, 132, 270, "next");
    d->btnUpload = d->addImageButton("images/button/btn_upload.png", 92, 92, 132, 270, "upload");
    // Above the row, at the end of the numbers' well: the keys reach it with up.
    d->btnWatch = d->addImageButton("images/button/btn_watch.png", 80, 80, kWatchX, kWatchY, "watch");
    d->btnWatch->alpha = 0;
    // Fills the key row and the title, which was made empty, even before a first result is shown.
    d->applyVariant();
    // The platform's own back key does nothing here; a mapped one brings the cursor up.
    d->keys_.onBackKey = [raw = d.get()](key_controller::Phase phase) {
        if (phase == key_controller::Phase::Began) raw->keys_.showCurrent();
    };
    d->uploadDialog = newUpload(app, parent);
    return d;
}

}  // namespace dialogs
