// The key setup screen.
#include "screens/key_setup.h"

#include <algorithm>
#include <cctype>

#include "app/application.h"
#include "common/key_controller.h"
#include "common/display_helpers.h"
#include "ui/buttons.h"
#include "platform/device.h"
#include "app/startup.h"
#include "app/sounds.h"
#include "game/saved_state.h"
#include "app/language.h"
#include "screens/menu.h"

namespace screens {

namespace {

using platform::Runtime;

// Lets the player give keys to the game's actions, or leave with the default ones. Key events
// arrive in onKeyAction: the first accepted release starts the setup in key_controller, and from
// then on onSetupKey turns the result carried by each Setup event into a prompt, a warning or the
// closing choice. Confirming with Select saves the mapping and opens the menu, while a touch goes
// there through leaveWithDefaults. The flags configuring and asking_ decide whether the back key
// belongs to the setup or to the exit notice.
const char* const kConfigureTimer = "configure";

std::string upper(std::string s) {
    // toupper is undefined for negative values, so bytes above 0x7F must go in as unsigned char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

void playClick(const char* name) {
    sounds::playSound(name, sound_channels::channel::click, true);
}

void scaleToScreen(platform::DisplayObject& o) {
    startup::fitToScreen(o);
}

std::shared_ptr<bitmap_text::Text> text(platform::Group* parent, const std::string& s,
                                   const bitmap_text::FontHandle& font, const bitmap_text::TextOptions& options) {
    auto t = bitmap_text::newText(s, font, options);
    scaleToScreen(*t);
    if (parent) parent->insert(t);
    return t;
}

}  // namespace

// These are the sheets of the two fonts onCreate sets its texts in, so the two have to change
// together.
std::vector<std::string> KeySetupScene::pictureFiles(const bitmap_text::Fonts& fonts) {
    return {fonts.pleasantly->sheet, fonts.arial->sheet};
}

void KeySetupScene::onCreate(platform::SceneEvent&) {
    game::Application& a = app();
    platform::Group* v = view().get();
    const float W = a.screenWidth, H = a.screenHeight;

    // Invisible, yet the whole screen is a button that keeps the default keys.
    background = buttons::newTouchSurface(v, W, H);
    background->x = W / 2;
    background->y = H / 2;

    title = text(v, language::get("setup_key"), a.fonts.pleasantly,
                 {.size = 60, .base = -4, .space = 30, .align = "center"});
    title->x = W / 2;
    title->y = 50;

    prompt = text(v, language::get("press_any_key_config"), a.fonts.arial,
                  {.size = 100, .base = 2, .space = 15, .align = "center"});
    prompt->x = W / 2;
    prompt->y = H / 2 - 130;
    prompt->setFillColor(0, 0, 0);

    keyName = text(v, "", a.fonts.arial, {.size = 150, .base = 2, .space = 15, .align = "center"});
    keyName->x = W / 2;
    keyName->y = H / 2;
    keyName->setFillColor(0, 0, 0);

    btnPlay = text(v, language::get("txt_playnow"), a.fonts.pleasantly,
                   {.size = 50, .base = -4, .space = 30, .align = "right"});
    // Anchored by its right edge, the text keeps its distance of 20 from the screen's side however
    // long the translation is.
    btnPlay->anchorX = 1;
    btnPlay->x = W - 20;
    btnPlay->y = H - 50;

    exitNotice = platform::make<platform::Group>(v);
    exitNotice->x = W / 2;
    exitNotice->y = H - 50;
    exitNotice->alpha = 0;
    exitNoticeBox = platform::make<platform::Rect>(exitNotice.get(), 380.f, 70.f);
    exitNoticeBox->setFillColor({0, 0, 0, 0.7f});
    exitNoticeText = text(exitNotice.get(), language::get("back_again_exit"), a.fonts.arial,
                          {.size = 65, .align = "center"});
}

void KeySetupScene::onShown(platform::SceneEvent&) {
    // Both surfaces share one handler, so touching the play text does the same as touching
    // anywhere else.
    auto touch =
        platform::typed<platform::TouchEvent>([this](platform::TouchEvent& t) { return onTouch(t); });
    display_helpers::claimListener("touch", background, touch);
    display_helpers::claimListener("touch", btnPlay, touch);
    key_controller::clearMapping();
}

void KeySetupScene::onHiding() {
    display_helpers::releaseListener("touch", background);
    display_helpers::releaseListener("touch", btnPlay);
}

bool KeySetupScene::onKeyAction(const key_controller::KeyAction& ev) {
    using key_controller::Phase;
    if (!configuring) {
        // Any key starts the assignment, but only once it is let go, so the key that starts it is not also
        // the first one given. Until keys are asked for, the platform's back key is the way out instead
        // (backPressed); once they are, it is a key like any other.
        if (ev.phase != Phase::None || ev.isDown() || (ev.isBackKey && !asking_)) return true;
        playClick("click2");
        // askFor also sets asking_, and from then on backPressed no longer shows the exit notice.
        if (auto first = key_controller::firstMappedKey()) askFor(first->name);
        configuring = true;
        key_controller::startSetup();
        return true;
    }
    // Events of other phases are dropped here but still reported as handled.
    if (ev.phase == Phase::Setup) onSetupKey(ev);
    return true;
}

// Takes press and release apart: the press shows what the key led to, its name or a warning, and
// the release moves on to the next prompt or carries out the closing choice.
void KeySetupScene::onSetupKey(const key_controller::KeyAction& ev) {
    const bool down = ev.isDown();
    // Each setup event drops the pending reset, so it runs only when a key is held for
    // kHoldResetMs with no other event in between.
    cancelTimer(kConfigureTimer);
    if (down) {
        after(
            kHoldResetMs,
            [this](platform::TimerEvent&) {
                // The reset does not call startSetup itself. With configuring false, the next
                // accepted release in onKeyAction does, and since asking_ stays true the back key
                // may be that key too.
                key_controller::clearMapping();
                configuring = false;
                if (auto first = key_controller::firstMappedKey()) askFor(first->name);
                hideKeyName();
            },
            kConfigureTimer);
    }
    app().cursor.hide();

    using key_controller::SetupResult;
    const SetupResult result = ev.result;
    auto nextName = [&]() -> std::string { return ev.keyNext ? ev.keyNext->name : ""; };
    if (result == SetupResult::Identical || result == SetupResult::NotAllowed) {
        if (down) {
            warn(result == SetupResult::Identical
                     ? language::get("button_early_used", {upper(ev.keyIdentical)})
                     : language::get("key_not_allowed_use"));
        } else {
            playClick("click2");
            // A refused key leaves its action open, so letting it go puts the prompt back in black
            // over the red warning. With no next key the warning stays.
            if (const std::string next = nextName(); !next.empty()) askFor(next);
        }
    } else if (result == SetupResult::SetKey || result == SetupResult::LastKey) {
        if (down) {
            showKeyName(ev.keyName);
        } else if (result == SetupResult::SetKey) {
            playClick("click2");
            hideKeyName();
            askFor(nextName());
        } else {
            playClick("click2");
            // Nothing is saved yet: the prompt line now tells the player to confirm or start over,
            // which arrives as a Confirm result.
            warn(language::get("done_or_back_setupkey", {"SELECT", "BACK"}));
            showKeyName(language::get("txtComplete"));
        }
    } else if (result == SetupResult::Confirm && !down) {
        // Only Select and Back act here; any other action leaves the screen waiting.
        const key_controller::Action action = ev.action();
        if (action == key_controller::Action::Select) {
            playClick("click2");
            key_controller::saveMapping();
            // Set before saveSettings, so that the saved settings carry it.
            app().playerSettings.isGamepad = true;
            saved_state::saveSettings();
            Runtime::current().scenes().open(MenuScene::kName);
        } else if (action == key_controller::Action::Back) {
            playClick("click2");
            // Back throws the new keys away and asks again from the first action. configuring
            // stays true, so setup is restarted right here.
            key_controller::clearMapping();
            key_controller::startSetup();
            if (auto first = key_controller::firstMappedKey()) askFor(first->name);
            hideKeyName();
        }
    }
}

bool KeySetupScene::onTouch(platform::TouchEvent& e) {
    // Acts when the finger lifts, but every phase is reported as handled.
    if (e.phase == "ended") leaveWithDefaults();
    return true;
}

void KeySetupScene::leaveWithDefaults() {
    // A second touch before the menu takes over would otherwise save and open the menu again.
    if (leaving_) return;
    leaving_ = true;
    key_controller::clearMapping();
    key_controller::useDefaultKeys(key_controller::defaultMapping());
    app().playerSettings.isGamepad = false;
    saved_state::saveSettings();
    playClick("click");
    Runtime::current().scenes().open(MenuScene::kName);
}

bool KeySetupScene::backPressed() {
    // While keys are being asked for, the back key is one of them: it may become the back action's.
    if (configuring || asking_) return true;
    // A second back press while the notice is still up quits; once it has faded, the next press
    // only shows it again.
    if (exitNoticeShown) {
        Runtime::current().device().requestQuit();
        return true;
    }
    showExitNotice();
    return true;
}

void KeySetupScene::showExitNotice() {
    // The box is fitted to the translated text each time: a text 300 wide gets a box of 340.
    exitNoticeBox->rectWidth = exitNoticeText->screenBounds().width() + 40;
    exitNoticeShown = true;
    // The callback ends the time in which another back press quits.
    display_helpers::flash(exitNotice, kNoticeFadeMs, kNoticeStayMs, animationTag(),
                           [this] { exitNoticeShown = false; });
}

void KeySetupScene::askFor(const std::string& action) {
    asking_ = true;
    prompt->setFillColor(0, 0, 0);
    prompt->setText(language::get("choice_key", {upper(action)}));
}

// The colour stays red until askFor sets it back to black.
void KeySetupScene::warn(const std::string& s) {
    prompt->setFillColor(1, 0, 0);
    prompt->setText(s);
}

void KeySetupScene::showKeyName(const std::string& s) {
    keyName->setText(s);
    // hideKeyName only turns visibility off, so new text alone would not bring the name back.
    keyName->isVisible = true;
}

void KeySetupScene::hideKeyName() {
    keyName->isVisible = false;
}

}  // namespace screens
