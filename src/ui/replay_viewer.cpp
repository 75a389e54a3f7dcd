// The replay viewer: its mark, buttons and keys over the watched play, and the end panel's comparison.
#include "ui/replay_viewer.h"

#include <algorithm>

#include "app/application.h"
#include "app/language.h"
#include "app/sounds.h"
#include "common/sound_channels.h"
#include "game/level_catalogue.h"
#include "game/rules.h"
#include "game/saved_state.h"
#include "platform/runtime.h"
#include "ui/buttons.h"
#include "ui/controls_hint.h"

namespace replay_viewer {

namespace {

using key_controller::Action;
using key_controller::Phase;

// Lays controls over a watched replay and, when it ends, compares the recorded outcome with the
// replayed one. open() builds the viewer and its end panel and then takes the keys; touches, keys
// and back presses end in the same few methods that leave, freeze or change the speed. Those
// methods change the speed index and the frozen flag, and refreshButtons() derives from them what
// is on show. The speed belongs to the shared runtime, so it goes back to the first entry of
// kSpeeds when the play ends, is suspended or is closed. Closing is final: the closed flag turns
// later calls into no-ops.
constexpr int kDigits = 5;
// In the play's units: the mark over the completion bar, the buttons in the gap between the level panel
// and the preview, each with its key beneath.
constexpr float kMarkX = 1160, kMarkY = 62;
constexpr float kButtonsY = 333, kKeyLabelY = 386;
// Pause and resume share one place, and so do the speed pictures; refreshButtons() shows at most
// one at each.
constexpr float kBackX = 70, kPauseX = 170, kSpeedX = 270;
constexpr float kBoardX = 690, kBoardY = 360;
// The end panel's table: the row labels, the recording's and the replay's columns.
constexpr float kLabelX = -190, kColumnX[2] = {-5, 185};
constexpr float kHeaderY = -128, kScoreY = -70, kResultY = -12, kJewelsY = 46, kVerdictY = 118;
constexpr platform::Color kMatchColour{0.55f, 1.f, 0.55f, 1.f};
constexpr platform::Color kMismatchColour{1.f, 0.52f, 0.42f, 1.f};
constexpr platform::Color kLabelColour{0.98f, 0.86f, 0.5f, 1.f};

// The text is inserted into the parent before it is returned, so a caller that needs no later
// access can drop the result, as the row labels do.
std::shared_ptr<bitmap_text::Text> text(platform::Group& parent, const bitmap_text::FontHandle& font,
                                        const std::string& s, float size, float x, float y,
                                        std::optional<float> width = std::nullopt) {
    auto t = bitmap_text::newText(s, font, {.size = size, .space = 22, .align = "center", .width = width});
    t->x = x;
    t->y = y;
    parent.insert(t);
    return t;
}

void tint(bitmap_text::Text& t, const platform::Color& c) {
    t.setFillColor(c.r, c.g, c.b, c.a);
}

void playClick() {
    sounds::playSound("click", sound_channels::channel::click, true);
}

// "LEFT/RIGHT", or the one of them the mapping names.
std::string pairLabel(Action a, Action b) {
    const std::string first = controls_hint::actionKeyLabel(a), second = controls_hint::actionKeyLabel(b);
    // An empty label counts as unmapped: "A" and "" give "A", two equal labels are shown once, and
    // two empty ones give an empty string.
    if (first.empty() || first == second) return second;
    return second.empty() ? first : first + "/" + second;
}

}  // namespace

// ---- the end panel ----

void EndPanel::fillColumn(size_t column, const replay::Outcome* outcome, int world, int level) {
    // Starts from text shown and stars hidden, so that nothing from an earlier fill stays visible;
    // only a win swaps the two.
    starsPicture[column]->isVisible = false;
    resultText[column]->isVisible = true;
    // Without an outcome all three rows get a dash, which also marks a recording that kept none.
    if (!outcome) {
        for (auto* t : {&scoreText, &resultText, &jewelsText}) (*t)[column]->setText("-");
        return;
    }
    scoreText[column]->setText(saved_state::formatNumber(outcome->score, kDigits));
    jewelsText[column]->setText(saved_state::formatNumber(outcome->jewelsCleared, kDigits));
    // A lost level has its score and jewels filled in already, but shows words in place of stars.
    if (!outcome->won) {
        resultText[column]->setText(language::get("txt_gameover"));
        return;
    }
    const level_catalogue::Level* played = level_catalogue::find(world, level);
    // The count becomes part of a file name, so it is held within the range of pictures. A level
    // missing from the catalogue gives 0 and so star1_0.png.
    const int stars = played ? std::clamp(level_catalogue::starsFor(*played, outcome->score), 0, rules::kMostStars) : 0;
    starsPicture[column]->path =
        platform::Runtime::current().resourcePath("images/star1_" + std::to_string(stars) + ".png");
    starsPicture[column]->isVisible = true;
    resultText[column]->isVisible = false;
}

void EndPanel::show(const replay::Recording& recorded, const replay::Outcome& replayed) {
    if (!open()) return;
    const replay::Outcome* kept = recorded.outcome ? &*recorded.outcome : nullptr;
    fillColumn(0, kept, recorded.world, recorded.level);
    fillColumn(1, &replayed, recorded.world, recorded.level);
    // A recording without an outcome has nothing to be compared with and counts as a mismatch.
    present(kept && *kept == replayed);
}

// Compares a whole run of levels. Both columns are first filled from the last level, which decides
// the stars or the result text; then the scores and jewels are overwritten with totals for the
// run.
void EndPanel::showRun(int64_t listedScore,
                       const std::vector<std::shared_ptr<const replay::Recording>>& recorded,
                       const std::vector<replay::Outcome>& replayed) {
    // The empty checks come before open(), so an empty run does not open the panel, and before
    // back(), which needs at least one element.
    if (recorded.empty() || replayed.empty() || !open()) return;
    const replay::Recording& last = *recorded.back();
    fillColumn(0, last.outcome ? &*last.outcome : nullptr, last.world, last.level);
    fillColumn(1, &replayed.back(), last.world, last.level);
    bool match = recorded.size() == replayed.size();
    int64_t recordedJewels = 0, replayedScore = 0, replayedJewels = 0;
    for (size_t i = 0; i < recorded.size(); ++i) {
        const auto& kept = recorded[i]->outcome;
        // Every level has to match by itself. The index check keeps replayed[i] in range when
        // fewer levels were replayed than recorded, a case that is already a mismatch by the
        // sizes.
        match = match && kept && i < replayed.size() && *kept == replayed[i];
        if (kept) recordedJewels += kept->jewelsCleared;
    }
    for (const replay::Outcome& o : replayed) {
        replayedScore += o.score;
        replayedJewels += o.jewelsCleared;
    }
    // The recorded side shows the listed score, not a sum of the recordings, and replaces even a
    // dash left by fillColumn().
    scoreText[0]->setText(saved_state::formatNumber(listedScore, kDigits));
    scoreText[1]->setText(saved_state::formatNumber(replayedScore, kDigits));
    // When the last recording has no outcome, the dash stays instead of a total that would lack
    // that level.
    if (last.outcome) jewelsText[0]->setText(saved_state::formatNumber(recordedJewels, kDigits));
    jewelsText[1]->setText(saved_state::formatNumber(replayedJewels, kDigits));
    // The total must agree as well: levels replayed at 300 and 450 give 750, so a listed score of
    // 760 is a mismatch even if each level matched.
    present(match && replayedScore == listedScore);
}

void EndPanel::present(bool match) {
    match_ = match;
    verdict->setText(language::get(match_ ? "txt_replay_match" : "txt_replay_mismatch"));
    tint(*verdict, match_ ? kMatchColour : kMismatchColour);
    keys_.buttons = {btnOk};
    // The panel goes live from popIn()'s callback, not here, so the verdict and the key buttons
    // have to be set before this call.
    popIn([this] { goLive(); }, {});
}

bool EndPanel::backPressed() {
    // A press while the panel is not shown still returns true, but it neither clicks nor closes
    // anything.
    if (!isShown()) return true;
    playClick();
    onAction("ok");
    return true;
}

void EndPanel::onAction(const std::string& name) {
    // The name has to be the one given to btnOk in newEndPanel(). onOk_ is handed to hide()
    // instead of being called here.
    if (name == "ok") hide(onOk_);
}

std::shared_ptr<EndPanel> newEndPanel(game::Application& app, platform::Group* parent,
                                      std::function<void()> onOk) {
    auto d = std::make_shared<EndPanel>();
    d->build(app, parent);
    d->onOk_ = std::move(onOk);
    platform::Runtime& rt = platform::Runtime::current();
    d->frame = platform::make<platform::Image>(d->view.get(), rt.resourcePath("images/framemes2.png"), 638.f,
                                               497.f);
    d->makeTitle(language::get("txt_replay_end"), 58, -203);
    platform::Group& v = *d->view;
    const bitmap_text::Fonts& fonts = app.fonts;
    for (const auto& [key, y] : {std::pair{"txt_hud_score", kScoreY}, std::pair{"txt_result", kResultY},
                                 std::pair{"txt_hud_jewels", kJewelsY}})
        tint(*text(v, fonts.arial, language::get(key), 48, kLabelX, y), kLabelColour);
    // Column 0 is the recording and column 1 the replay, the same order that show() and showRun()
    // use.
    for (size_t c = 0; c < 2; ++c) {
        const float x = kColumnX[c];
        tint(*text(v, fonts.arial, language::get(c == 0 ? "txt_recorded" : "txt_replayed"), 44, x, kHeaderY),
             kLabelColour);
        d->scoreText[c] = text(v, fonts.amameleta, "", 40, x, kScoreY);
        d->resultText[c] = text(v, fonts.amameleta, "", 24, x, kResultY);
        d->jewelsText[c] = text(v, fonts.amameleta, "", 40, x, kJewelsY);
        // Stands at the same place as the result text; fillColumn() leaves just one of the two
        // visible.
        d->starsPicture[c] = platform::make<platform::Image>(&v, rt.resourcePath("images/star1_0.png"), 128.f, 43.f);
        d->starsPicture[c]->x = x;
        d->starsPicture[c]->y = kResultY;
    }
    d->verdict = text(v, fonts.arial, "", 44, 0, kVerdictY, 540.f);
    d->btnOk = d->addImageButton("images/button/btn_yes.png", 132, 132, 0, 232, "ok");
    d->keys_.buttons = {d->btnOk};
    // The handler is stored in the panel itself, so it holds a raw pointer; a shared one would
    // keep the panel alive for good.
    d->keys_.onBackKey = [raw = d.get()](Phase phase) {
        if (phase == Phase::Began) raw->pressIndex(1, "began");
        if (phase == Phase::Ended) raw->pressIndex(1, "ended");
    };
    return d;
}

// ---- the viewer ----

Viewer::~Viewer() {
    // Covers a viewer dropped without close(). The runtime may already be gone, and after close()
    // the speed has been put back and is no longer this viewer's to change.
    if (auto* rt = platform::Runtime::currentOrNull(); rt && !closed_) rt->setSpeed(kSpeeds[0]);
}

void Viewer::applySpeed() {
    platform::Runtime::current().setSpeed(speed());
}

void Viewer::setSpeedIndex(size_t index) {
    // An index past the end selects the last speed.
    speedIndex_ = std::min(index, kSpeeds.size() - 1);
    applySpeed();
    refreshButtons();
}

void Viewer::cycleSpeed() {
    if (closed_) return;
    // Wraps round: with three speeds the index goes 0, 1, 2 and back to 0.
    setSpeedIndex((speedIndex_ + 1) % kSpeeds.size());
}

void Viewer::stepSpeed(int direction) {
    if (closed_) return;
    const size_t last = kSpeeds.size() - 1;
    // Stops at both ends, unlike cycleSpeed(). The test for 0 is needed because the index is
    // unsigned: 0 - 1 would become a huge number, which setSpeedIndex() would turn into the last
    // speed.
    setSpeedIndex(direction > 0 ? std::min(speedIndex_ + 1, last) : (speedIndex_ == 0 ? 0 : speedIndex_ - 1));
}

void Viewer::setFrozen(bool frozen) {
    frozen_ = frozen;
    // The callback is optional. The flag is set before it runs, so code called from it sees the
    // new state.
    if (controls_.setFrozen) controls_.setFrozen(frozen);
    refreshButtons();
}

void Viewer::togglePause() {
    if (closed_) return;
    setFrozen(!frozen_);
}

void Viewer::refreshButtons() {
    // The controls give way to the end panel while it is open and go for good once the viewer is
    // closed.
    const bool live = !closed_ && !(endPanel && endPanel->isOpen());
    btnPause->isVisible = live && !frozen_;
    btnResume->isVisible = live && frozen_;
    for (size_t i = 0; i < btnSpeed.size(); ++i) btnSpeed[i]->isVisible = live && i == speedIndex_;
    btnBack->isVisible = live;
    // Enabled follows visible, because buttons lie on top of one another and only the one on show
    // should take the touch.
    for (auto* b : {&btnBack, &btnPause, &btnResume}) (*b)->setEnabled((*b)->isVisible);
    for (auto& b : btnSpeed) b->setEnabled(b->isVisible);
    for (auto* t : {&backKeyLabel, &pauseKeyLabel, &speedKeyLabel}) (*t)->isVisible = live;
    pausedLabel->isVisible = live && frozen_;
}

// The play has ended: what it ran at no longer matters, and the panel takes the keys.
void Viewer::endAtNormalSpeed() {
    // Set directly, without setSpeedIndex(), since both callers refresh the buttons themselves
    // after the panel has been shown.
    speedIndex_ = 0;
    applySpeed();
}

void Viewer::showEnd(const replay::Recording& recorded, const replay::Outcome& replayed) {
    if (closed_ || !endPanel) return;
    endAtNormalSpeed();
    endPanel->show(recorded, replayed);
    // Has to follow show(): the buttons are hidden only if the panel already reports itself open.
    refreshButtons();
}

void Viewer::showRunEnd(int64_t listedScore,
                        const std::vector<std::shared_ptr<const replay::Recording>>& recorded,
                        const std::vector<replay::Outcome>& replayed) {
    if (closed_ || !endPanel) return;
    endAtNormalSpeed();
    endPanel->showRun(listedScore, recorded, replayed);
    refreshButtons();
}

void Viewer::suspend() {
    if (closed_) return;
    // The speed is reset even when the play is already frozen or the end panel is open. Freezing
    // is skipped in those two cases, so a second call changes nothing. The play stays frozen until
    // it is resumed.
    if (speedIndex_ != 0) setSpeedIndex(0);
    if (!frozen_ && !(endPanel && endPanel->isOpen())) setFrozen(true);
}

void Viewer::close() {
    if (closed_) return;
    // Set first, so that a callback run below that comes back into act(), togglePause() or close()
    // returns at once.
    closed_ = true;
    speedIndex_ = 0;
    applySpeed();
    // Lets the play go instead of leaving it frozen with no viewer to resume it. The flag is
    // cleared by hand, as one refresh at the end is enough.
    if (frozen_) {
        frozen_ = false;
        if (controls_.setFrozen) controls_.setFrozen(false);
    }
    key_controller::releaseKeys(*this);
    if (endPanel) {
        // The panel was built in the screen group and not in the viewer, so it has to be taken
        // down separately.
        endPanel->destroy();
        endPanel->isVisible = false;
    }
    refreshButtons();
    mark->isVisible = false;
}

// The names are those given to the buttons in open(); an unknown one does nothing. Leaving is left
// to the callback, and the viewer does not close itself here.
void Viewer::act(const std::string& name) {
    if (closed_) return;
    if (name == "back") {
        if (controls_.leave) controls_.leave();
    } else if (name == "pause" || name == "resume") {
        togglePause();
    } else if (name == "speed") {
        cycleSpeed();
    }
}

void Viewer::pressLook(platform::ImageButton& b, bool pressed) {
    buttons::PressLook::at(b).show(b, pressed);
}

void Viewer::onButton(platform::ImageButton& b, const std::string& phase, bool inside) {
    const buttons::PressStep step = buttons::press(b, buttons::PressLook{b.x, b.y}, phase, inside);
    if (step == buttons::PressStep::Began && app_) app_->cursor.hide();
    // Only a completed press acts. The other steps change no more than the look and the cursor.
    if (step != buttons::PressStep::Released) return;
    playClick();
    act(b.name);
}

bool Viewer::onKeyAction(const key_controller::KeyAction& e) {
    if (closed_) return false;
    // An event without a key is reported as handled, but nothing is done with it.
    if (!e.key) return true;
    const Action action = e.action();
    if (action == Action::Back) {
        // The first half of a back press shows on the button; its release leaves.
        if (e.phase == Phase::Began) {
            // Remembered so that only a release whose press was seen here leaves. A back key
            // already held down when the viewer took the keys does nothing on its release.
            backDown_ = true;
            pressLook(*btnBack, true);
        } else if (e.phase == Phase::Ended && backDown_) {
            backDown_ = false;
            pressLook(*btnBack, false);
            playClick();
            act("back");
        }
        return true;
    }
    // The remaining actions work on the press; their releases are swallowed.
    if (e.phase != Phase::Began) return true;
    switch (action) {
        case Action::Select:
            playClick();
            togglePause();
            break;
        case Action::Right:
        case Action::Up:
            playClick();
            // At the last speed the click still sounds, but the speed stays as it is.
            stepSpeed(1);
            break;
        case Action::Left:
        case Action::Down:
            playClick();
            stepSpeed(-1);
            break;
        default:
            break;
    }
    return true;
}

bool Viewer::backPressed() {
    if (closed_) return false;
    // Leaves at once, with no wait for a release as in onKeyAction().
    playClick();
    act("back");
    return true;
}

std::shared_ptr<Viewer> open(game::Application& app, platform::Group* playArea, platform::Group* screen,
                             Controls controls) {
    auto viewer = std::make_shared<Viewer>();
    // A plain pointer, so the application must outlive the viewer.
    viewer->app_ = &app;
    viewer->controls_ = std::move(controls);
    (playArea ? playArea : &platform::Runtime::current().stage())->insert(viewer);
    platform::Runtime& rt = platform::Runtime::current();
    const bitmap_text::Fonts& fonts = app.fonts;

    viewer->mark = platform::make<platform::Group>(viewer.get());
    viewer->mark->x = kMarkX;
    viewer->mark->y = kMarkY;
    platform::make<platform::Image>(viewer->mark.get(), rt.resourcePath("images/replaymark.png"), 224.f, 62.f);
    viewer->markLabel = bitmap_text::newText(language::get("txt_replay"), fonts.pleasantly,
                                             {.size = 38, .base = -4, .space = 15, .align = "center"});
    viewer->markLabel->x = 26;
    viewer->markLabel->y = -1;
    viewer->mark->insert(viewer->markLabel);

    viewer->pausedLabel = bitmap_text::newText(language::get("txt_pause"), fonts.pleasantly,
                                               {.size = 90, .base = -4, .space = 15, .align = "center"});
    viewer->pausedLabel->x = kBoardX;
    viewer->pausedLabel->y = kBoardY;
    viewer->insert(viewer->pausedLabel);

    // The buttons stand inside the viewer and keep this handler, so a shared pointer here would
    // form a cycle.
    auto onTouch = [raw = viewer.get()](platform::ImageButton& b, platform::TouchEvent& e, bool inside) {
        raw->onButton(b, e.phase, inside);
    };
    auto button = [&](const char* file, float w, float h, float x, const char* name) {
        return buttons::newImageButton(*viewer,
                                       {.picture = file, .width = w, .height = h, .x = x, .y = kButtonsY, .name = name},
                                       onTouch);
    };
    viewer->btnBack = button("images/button/btn_close.png", 68, 69, kBackX, "back");
    viewer->btnPause = button("images/button/btn_pause.png", 91, 92, kPauseX, "pause");
    viewer->btnResume = button("images/button/btn_play2.png", 91, 92, kPauseX, "resume");
    // All the speed buttons carry the same name, so pressing whichever is on show moves to the
    // next speed.
    for (size_t i = 0; i < kSpeeds.size(); ++i)
        viewer->btnSpeed[i] = button(i == 0 ? "images/button/btn_speed1.png"
                                     : i == 1 ? "images/button/btn_speed2.png"
                                              : "images/button/btn_speed4.png",
                                     91, 92, kSpeedX, "speed");
    auto keyLabel = [&](const std::string& label, float x) {
        return text(*viewer, fonts.arial, label, 40, x, kKeyLabelY);
    };
    // Escape leaves as the mapped back key does, as it pauses a play of one's own.
    const std::string back = controls_hint::actionKeyLabel(Action::Back);
    // A back key labelled "B" gives "ESC/B"; an unmapped one, or Escape itself, gives just "ESC".
    viewer->backKeyLabel = keyLabel(back.empty() || back == "ESC" ? "ESC" : "ESC/" + back, kBackX);
    viewer->pauseKeyLabel = keyLabel(controls_hint::actionKeyLabel(Action::Select), kPauseX);
    // Only left and right are named, though up and down step the speed as well.
    viewer->speedKeyLabel = keyLabel(pairLabel(Action::Left, Action::Right), kSpeedX);

    // The panel hangs from another group and might outlive the viewer, so its callback is guarded
    // by a weak pointer before it uses the raw one.
    viewer->endPanel = newEndPanel(app, screen, platform::guarded(viewer->weak_from_this(), [raw = viewer.get()] {
        if (raw->controls_.leave) raw->controls_.leave();
    }));
    // Must come after all the buttons, labels and the panel are made, since it dereferences the
    // buttons and labels without a check. The keys are taken last for the same reason.
    viewer->refreshButtons();
    key_controller::takeKeys(*viewer, key_controller::Layer::Screen);
    return viewer;
}

}  // namespace replay_viewer
