// The key setup screen.
#include "scripts/setupkey.h"

#include <algorithm>
#include <cctype>

#include "global.h"
#include "libraries/keyController.h"
#include "libraries/libFunction.h"
#include "libraries/libUI.h"
#include "platform/device.h"
#include "scripts/app.h"
#include "scripts/class/Function.h"
#include "scripts/class/language.h"

namespace scripts {

namespace {

using platform::Runtime;

// The tag that links after() and cancelTimer() in onSetupKey: the next setup event finds and ends
// the countdown that an earlier key press began.
const char* const kConfigureTimer = "configure";

// The lambda takes unsigned char because std::toupper is undefined for negative values. The work
// goes byte by byte, so a letter made of several UTF-8 bytes is not converted as one letter.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

void playClick(const char* name) {
    Function::playSound(name, libAudio::channel::click, true);
}

void scaleToScreen(platform::DisplayObject& o) {
    app::fitToScreen(o);
}

// A null parent is allowed: the text is then made and scaled but inserted nowhere, and only the
// caller's pointer keeps it.
std::shared_ptr<libBmf::Text> text(platform::Group* parent, const std::string& s,
                                   const libBmf::FontHandle& font, const libBmf::TextOptions& options) {
    auto t = libBmf::newText(s, font, options);
    scaleToScreen(*t);
    if (parent) parent->insert(t);
    return t;
}

}  // namespace

// Both fonts are dereferenced, so they must be loaded by now. These are the two fonts onCreate
// uses; a text in a third font needs its sheet added here.
std::vector<std::string> SetupkeyScene::pictureFiles() {
    const game::Global& g = game::global();
    return {g.bmf.pleasantly->sheet, g.bmf.arial->sheet};
}

// Builds the objects only. Touch listeners come in onShown and go in onHiding, so the screen takes
// no touches through them before it is shown.
void SetupkeyScene::onCreate(platform::SceneEvent&) {
    game::Application& a = game::application();
    game::Global& g = a.global;
    platform::Group* v = view().get();
    const float W = a._W, H = a._H;

    // Invisible, yet the whole screen is a button that keeps the default keys.
    background = libUI::newTouchSurface(v, W, H);
    background->x = W / 2;
    background->y = H / 2;

    title = text(v, language::get("setup_key"), g.bmf.pleasantly,
                 {.size = 60, .base = -4, .space = 30, .align = "center"});
    title->x = W / 2;
    title->y = 50;

    prompt = text(v, language::get("press_any_key_config"), g.bmf.arial,
                  {.size = 100, .base = 2, .space = 15, .align = "center"});
    prompt->x = W / 2;
    prompt->y = H / 2 - 130;
    prompt->setFillColor(0, 0, 0);

    // Empty at first; showKeyName fills it while keys are being assigned.
    keyName = text(v, "", g.bmf.arial, {.size = 150, .base = 2, .space = 15, .align = "center"});
    keyName->x = W / 2;
    keyName->y = H / 2;
    keyName->setFillColor(0, 0, 0);

    btnPlay = text(v, language::get("txt_playnow"), g.bmf.pleasantly,
                   {.size = 50, .base = -4, .space = 30, .align = "right"});
    // Anchored at its right edge, so the label ends 20 units from the screen's right side however
    // long its translation is.
    btnPlay->anchorX = 1;
    btnPlay->x = W - 20;
    btnPlay->y = H - 50;

    exitNotice = platform::make<platform::Group>(v);
    exitNotice->x = W / 2;
    exitNotice->y = H - 50;
    // Transparent until showExitNotice flashes it. The box's width of 380 is provisional too, as
    // it is fitted to the text on each showing.
    exitNotice->alpha = 0;
    exitNoticeBox = platform::make<platform::Rect>(exitNotice.get(), 380.f, 70.f);
    exitNoticeBox->setFillColor({0, 0, 0, 0.7f});
    exitNoticeText = text(exitNotice.get(), language::get("back_again_exit"), g.bmf.arial,
                          {.size = 65, .align = "center"});
}

void SetupkeyScene::onShown(platform::SceneEvent&) {
    // One handler serves both objects: a touch that ends on the surface or on the button leads to
    // leaveWithDefaults.
    auto touch =
        platform::typed<platform::TouchEvent>([this](platform::TouchEvent& t) { return onTouch(t); });
    libFunction::addEventListener("touch", background, touch);
    libFunction::addEventListener("touch", btnPlay, touch);
    keyController::clearKeySetup();
}

void SetupkeyScene::onHiding() {
    libFunction::removeEventListener("touch", background);
    libFunction::removeEventListener("touch", btnPlay);
}

// Works in two stages. Until configuring is set, a key's release starts the assignment; after
// that, events of phase "setup" go to onSetupKey and others are ignored. Each path returns true,
// so no key passes on from this screen.
bool SetupkeyScene::onKeyAction(const keyController::KeyAction& ev) {
    if (!configuring) {
        // Any key starts the assignment, but only once it is let go, so the key that starts it is not also
        // the first one given. The platform's back key is the way out here (backPressed).
        if (!ev.phase.empty() || ev.isDown() || (ev.isBackKey && !asking_)) return true;
        playClick("click2");
        if (auto first = keyController::getKeyFirst()) askFor(first->name);
        configuring = true;
        keyController::startSetup();
        return true;
    }
    if (ev.phase == "setup") onSetupKey(ev);
    return true;
}

// Handles one press or release during the assignment. The press shows what the key would do, and
// the release moves on to the next step.
void SetupkeyScene::onSetupKey(const keyController::KeyAction& ev) {
    game::Global& g = game::global();
    const bool down = ev.isDown();
    // Comes before anything else, so a release or another press ends the countdown. The reset
    // below runs only when kHoldResetMs pass after a press without a further setup event.
    cancelTimer(kConfigureTimer);
    if (down) {
        after(
            kHoldResetMs,
            [this](platform::TimerEvent&) {
                // Back to the first stage: the next release starts the assignment again. asking_
                // stays true, so from here the back key may start it too, and backPressed goes on
                // consuming that key.
                keyController::clearKeySetup();
                configuring = false;
                if (auto first = keyController::getKeyFirst()) askFor(first->name);
                hideKeyName();
            },
            kConfigureTimer);
    }
    game::application()._Cursor.hide();

    const std::string& result = ev.result;
    // Empty when the event carries no next key; the branch for refused keys then leaves the prompt
    // as it is.
    auto nextName = [&]() -> std::string { return ev.keyNext ? ev.keyNext->name : ""; };
    // A refused key: the press shows the reason in red, and the release asks for the next key
    // again, which also turns the prompt black.
    if (result == "identical" || result == "not_allowed") {
        if (down) {
            warn(result == "identical" ? language::get("button_early_used", {upper(ev.keyIdentical)})
                                       : language::get("key_not_allowed_use"));
        } else {
            playClick("click2");
            if (const std::string next = nextName(); !next.empty()) askFor(next);
        }
    } else if (result == "set_key" || result == "last_key") {
        // An accepted key: its name shows while it is down. On release, "set_key" asks for the
        // following action, while "last_key" reports completion and waits for a "confirm" event.
        if (down) {
            showKeyName(ev.keyName);
        } else if (result == "set_key") {
            playClick("click2");
            hideKeyName();
            askFor(nextName());
        } else {
            playClick("click2");
            warn(language::get("done_or_back_setupkey", {"SELECT", "BACK"}));
            showKeyName(language::get("txtComplete"));
        }
    } else if (result == "confirm" && !down) {
        // Only the release counts, and only for two actions: "select" saves and opens the menu,
        // "back" begins again. Other keys do nothing here.
        const std::string& action = ev.action();
        if (action == "select") {
            playClick("click2");
            keyController::saveSetup();
            // Set before saveDataSetting, so that the flag is already in place when the settings
            // are written.
            g.setting.isGamepad = true;
            Function::saveDataSetting();
            Runtime::current().scenes().open("scripts.menu");
        } else if (action == "back") {
            playClick("click2");
            // configuring stays true, so the next key is taken as an assignment at once, without a
            // separate key to start.
            keyController::clearKeySetup();
            keyController::startSetup();
            if (auto first = keyController::getKeyFirst()) askFor(first->name);
            hideKeyName();
        }
    }
}

// Acts when the touch ends, yet returns true for the earlier phases as well.
bool SetupkeyScene::onTouch(platform::TouchEvent& e) {
    if (e.phase == "ended") leaveWithDefaults();
    return true;
}

// leaving_ lets this run once: a second touch that ends before the menu takes over neither resets
// the keys nor opens the menu again.
void SetupkeyScene::leaveWithDefaults() {
    if (leaving_) return;
    leaving_ = true;
    game::Global& g = game::global();
    // The setup is cleared before the defaults go in; the other way round would clear after
    // setting them.
    keyController::clearKeySetup();
    keyController::setKeyDefault(g.key_controller);
    g.setting.isGamepad = false;
    Function::saveDataSetting();
    playClick("click");
    Runtime::current().scenes().open("scripts.menu");
}

bool SetupkeyScene::backPressed() {
    // While keys are being asked for, the back key is one of them: it may become the back action's.
    if (configuring || asking_) return true;
    // isShow is true while the exit notice is up. The first press shows the notice, a second press
    // during that time quits, and a later one shows the notice again.
    if (isShow) {
        Runtime::current().device().requestQuit();
        return true;
    }
    showExitNotice();
    return true;
}

void SetupkeyScene::showExitNotice() {
    // Measured on each showing, since the text's width depends on the language: a text 300 wide
    // gets a box of 340, which leaves 20 on each side.
    exitNoticeBox->rectWidth = exitNoticeText->screenBounds().width() + 40;
    // Set before the flash starts, and cleared by the callback handed to it, which closes the time
    // in which a second back press quits.
    isShow = true;
    libFunction::flash(exitNotice, kNoticeFadeMs, kNoticeStayMs, animationTag(), [this] { isShow = false; });
}

// Setting asking_ makes the back key a key like the others for this screen. The colour is set
// again because warn may have left the prompt red.
void SetupkeyScene::askFor(const std::string& action) {
    asking_ = true;
    prompt->setFillColor(0, 0, 0);
    prompt->setText(language::get("choice_key", {upper(action)}));
}

// The red stays until askFor paints the prompt black again; asking_ and configuring are not
// touched.
void SetupkeyScene::warn(const std::string& s) {
    prompt->setFillColor(1, 0, 0);
    prompt->setText(s);
}

void SetupkeyScene::showKeyName(const std::string& s) {
    keyName->setText(s);
    keyName->isVisible = true;
}

// The old name stays in the hidden text; showKeyName replaces it before making the object visible.
void SetupkeyScene::hideKeyName() {
    keyName->isVisible = false;
}

}  // namespace scripts
