// The main menu.
#include "screens/menu.h"

#include "app/application.h"
#include "common/key_controller.h"
#include "ui/house_ads.h"
#include "common/display_helpers.h"
#include "ui/buttons.h"
#include "platform/device.h"
#include "platform/files.h"
#include "app/startup.h"
#include "ui/backdrop.h"
#include "ui/dialogs.h"
#include "app/sounds.h"
#include "game/saved_state.h"
#include "app/language.h"
#include "screens/credits.h"
#include "screens/key_setup.h"
#include "screens/leaderboard.h"
#include "screens/level_select.h"

namespace screens {

namespace {

using platform::Runtime;

// Each name tags one timer so it can be cancelled by name. The hold name serves both the wait for
// the notice and the countdown, so one cancel stops whichever is running.
const char* const kHintTimer = "hint";
const char* const kHoldTimer = "hold";
const char* const kQuitTimer = "quit";

constexpr const char* kTitleFile = "images/titlegame.png";
constexpr const char* kBarFile = "images/framemenu.png";
constexpr const char* kFacebookFile = "images/button/btn_facebook.png";
constexpr const char* kLeaderboardFile = "images/button/btn_leaderboard.png";
constexpr const char* kPlayFile = "images/button/btn_play.png";
constexpr const char* kSettingsFile = "images/button/btn_settings.png";
constexpr const char* kCreditsFile = "images/button/btn_credits.png";

void playClick(const char* name) {
    sounds::playSound(name, sound_channels::channel::click, true);
}

}  // namespace

// Static, as the start-up asks for the list before the menu scene is opened. A picture added to
// the menu has to be added here too, or it is not decoded ahead.
std::vector<std::string> MenuScene::pictureFiles() {
    std::vector<std::string> files;
    for (const char* f :
         {kTitleFile, kBarFile, kFacebookFile, kLeaderboardFile, kPlayFile, kSettingsFile, kCreditsFile})
        files.push_back(Runtime::current().resourcePath(f));
    return files;
}

// The button goes into buttonBar, so x and y count from the bar's centre, not from the screen. The
// button also gets keyFocus, which lets keys reach it.
std::shared_ptr<platform::ImageButton> MenuScene::makeButton(const std::string& name, const std::string& file,
                                                             float w, float h, float x, float y) {
    return buttons::newImageButton(
        *buttonBar, {.picture = file, .width = w, .height = h, .x = x, .y = y, .name = name},
        [this](platform::ImageButton& b, platform::TouchEvent& e, bool inside) {
            // Touches report whether the finger is still inside the button; key presses take the
            // other way in, through keyFocus.onPress, and count as inside.
            press(b, e.phase, true, inside);
        },
        &keyFocus);
}

void MenuScene::onCreate(platform::SceneEvent&) {
    game::Application& a = app();
    Runtime& rt = Runtime::current();
    house_ads::hideAds();
    house_ads::showAdsMenu(3);
    backdrop::setBackground("images/bg1.png");
    platform::Group* v = view().get();
    const float W = a.screenWidth, H = a.screenHeight;

    titlePicture = platform::make<platform::Image>(v, rt.resourcePath(kTitleFile), 722.f, 310.f);
    titlePicture->x = W * 0.5f;
    titlePicture->y = H * 0.5f - 100;
    startup::fitToScreen(*titlePicture);

    // The bar stands on the bottom edge of the screen; the buttons are placed around its centre.
    constexpr float kBarW = 815, kBarH = 150;
    buttonBar = platform::make<platform::Group>(v);
    startup::fitToScreen(*buttonBar);
    buttonBar->x = W * 0.5f;
    // The bar is placed by its centre, so half its corrected height is taken off: with a
    // correction of 1 the centre lies 75 above the bottom edge.
    buttonBar->y = H - kBarH * 0.5f * a.heightCorrection;
    barPicture = platform::make<platform::Image>(buttonBar.get(), rt.resourcePath(kBarFile), kBarW, kBarH);
    btnFacebook = makeButton("facebook", kFacebookFile, 91, 92, -313, 3);
    btnLeaderboard = makeButton("leaderboard", kLeaderboardFile, 91, 92, -172, -40);
    btnPlay = makeButton("play", kPlayFile, 160, 161, -5, -40);
    btnSettings = makeButton("setting", kSettingsFile, 91, 92, 163, -43);
    btnCredits = makeButton("credits", kCreditsFile, 91, 92, 304, 4);
    // Focus indices count from 1, so 3 is the play button, the third one made above.
    keyFocus.defaultIndex = 3;
    keyFocus.onPress = [this](int index, const std::string& phase) {
        // The index is 1-based and the list is not, hence the minus one. The list holds weak
        // references, so a button that is gone is skipped.
        if (auto b =
                std::dynamic_pointer_cast<platform::ImageButton>(keyFocus.buttons[size_t(index - 1)].lock()))
            press(*b, phase, false);
    };

    hint = platform::make<platform::Group>(v);
    hint->x = W * 0.5f;
    hint->y = H - 50;
    hint->alpha = 0;
    // The box starts with no width, as the text it frames does not exist yet. It is made before
    // the text is inserted, so it lies behind it; the 40 added below leaves 20 on each side.
    hintBox = platform::make<platform::Rect>(hint.get(), 0.f, 70.f);
    hintBox->setFillColor({0, 0, 0, 0.7f});
    hintText = bitmap_text::newText(language::get("alert_press_any_key_config"), a.fonts.arial,
                                    {.size = 65, .align = "center"});
    hint->insert(hintText);
    hintBox->rectWidth = hintText->screenBounds().width() + 40;

    settingsDialog = dialogs::newSettings(a, v, {});
    // One dialog serves both the hold notice and the exit confirmation, so each sets its buttons
    // and message again before showing it.
    messageDialog = dialogs::newMessage(a, v, "", "", 2);
    // The hold-to-setup step watches every key, also while one of the menu's dialogs is up.
    settingsDialog->handsKeysDown = true;
    settingsDialog->resetConfirmation->handsKeysDown = true;
    messageDialog->handsKeysDown = true;

    countdownText = bitmap_text::newText("", a.fonts.amameleta, {.size = 80, .align = "center"});
    countdownText->x = W * 0.5f;
    countdownText->y = 60;
    v->insert(countdownText);
}

void MenuScene::onShown(platform::SceneEvent&) {
    // Each showing starts with no button focused, whatever the keys had chosen before.
    keyFocus.current.reset();
    after(
        kHintDelayMs, [this](platform::TimerEvent&) { showHint(); }, kHintTimer);
}

void MenuScene::onDestroy() {
    if (messageDialog) messageDialog->destroy();
    if (settingsDialog) settingsDialog->destroy();
}

// Touches and keys both end here. Only a completed release clicks and acts; the earlier phases
// just change the button's look. A disabled button ignores every phase.
void MenuScene::press(platform::ImageButton& b, const std::string& phase, bool fromTouch, bool inside) {
    if (!b.isEnabled()) return;
    const buttons::PressStep step = buttons::press(b, buttons::PressLook::at(b), phase, inside);
    if (step == buttons::PressStep::Began && fromTouch) app().cursor.hide();
    if (step != buttons::PressStep::Released) return;
    playClick("click");
    act(b);
}

void MenuScene::act(platform::ImageButton& b) {
    auto& scenes = Runtime::current().scenes();
    if (b.name == "facebook") {
        openSocialPage();
    } else if (b.name == "leaderboard") {
        // Disabled before the scene change, so a second press while the screen is leaving is
        // dropped by the check in press().
        b.setEnabled(false);
        scenes.open(LeaderboardScene::kName);
    } else if (b.name == "play") {
        b.setEnabled(false);
        scenes.open(LevelSelectScene::kName);
    } else if (b.name == "setting") {
        settingsDialog->show();
    } else if (b.name == "credits") {
        // The credits open over the menu rather than replacing it, so their button stays enabled
        // for the next time.
        platform::SceneOptions o;
        o.isModal = true;
        scenes.openOverlay(CreditsScene::kName, o);
    }
    cancelHint();
}

void MenuScene::openSocialPage() {
    const game::BuildSettings& s = app().settings;
    platform::Device& device = Runtime::current().device();
    const std::string os = device.platformName();
    // The social application takes the profile form of the link on these systems and the page form elsewhere.
    const bool profile = os == "Android" || os == "iPhone OS" || os == "Mac OS X";
    const std::string& appLink = profile ? s.socialAppProfileLink : s.socialAppPageLink;
    // The web page is the fallback, tried when there is no application link or the device could
    // not open it. With both links empty nothing happens.
    if (!appLink.empty() && device.openUrl(appLink)) return;
    if (!s.socialWebPage.empty()) device.openUrl(s.socialWebPage);
}

bool MenuScene::onKeyAction(const key_controller::KeyAction& e) {
    using key_controller::Action;
    using key_controller::Phase;
    if (e.phase == Phase::None) {
        // The mapping is cleared: the keys still count for holding, but choose nothing.
        if (e.isDown()) {
            playClick("click2");
            holdToSetup();
        } else {
            stopHold();
        }
        return true;
    }
    const Action action = e.action();
    // Beneath one of its dialogs the menu only counts the hold; the dialog handles its own keys.
    const bool blocked = !key_controller::isOnTop(*this);
    if (e.phase == Phase::Began) {
        // Runs before the check for dialogs, because a key held while the hold notice is up is
        // what drives the countdown.
        holdToSetup();
        if (blocked) {
            playClick("click2");
            if (action == Action::Back && exitConfirmationShown) {
                playClick("click");
                closeExitConfirmation();
            }
            return true;
        }
        if (action == Action::Back) {
            if (!exitConfirmationShown) showExitConfirmation();
            // The key down has just started the hold above; without this, holding the back key
            // would go on counting towards the notice while the exit question uses the same
            // dialog.
            stopHold();
            return true;
        }
        if (action != Action::None)
            keyFocus.handle(action, Phase::Began);
        else
            playClick("click2");
    } else if (e.phase == Phase::Ended) {
        // Select needs its release too, since a button acts only when released. Other actions are
        // handled on key down alone.
        if (!blocked && action == Action::Select) keyFocus.handle(action, Phase::Ended);
        stopHold();
    }
    return true;
}

// Works in two stages over separate calls. The first key down starts the 2000 ms wait that opens
// the notice and sets holdNoticeOpened; a later key down, finding the flag set, starts the
// countdown. Releasing the key ends either stage through stopHold().
void MenuScene::holdToSetup() {
    // Each key down starts the time afresh, and two keys pressed in turn never leave two timers
    // running.
    cancelTimer(kHoldTimer);
    // The notice would open under an overlay, unseen, and take the keys from it.
    if (key_controller::isOverlayShown()) return;
    if (!holdNoticeOpened && !key_controller::isDialogShown()) {
        after(
            kNoticeHoldMs,
            [this](platform::TimerEvent&) {
                // Checked again because an overlay, such as the credits opened by touch, may have
                // come up during the wait.
                if (key_controller::isOverlayShown()) return;
                holdNoticeOpened = true;
                messageDialog->setButton(1);
                messageDialog->setMessage(language::get("txt_notice"),
                                          language::get("back_setup_key", {kCountdown}));
                messageDialog->show(guarded([this] { holdNoticeOpened = false; }));
                cancelHint();
            },
            kHoldTimer);
    }
    if (holdNoticeOpened) {
        // The count only runs while the hold notice is up: it must stand above the dialog's dimming.
        countdownText->moveToTop();
        countdownText->setText(kCountdown);
        // The text starts at 3, and the ticks turn it to 2, 1 and 0; the third tick, after three
        // seconds, opens the key setup.
        every(
            1000,
            [this](platform::TimerEvent& t) {
                countdownText->setText(kCountdown - t.count);
                if (t.count < kCountdown) return;
                holdNoticeOpened = false;
                app().cursor.hide();
                Runtime::current().scenes().open(KeySetupScene::kName);
            },
            kCountdown, kHoldTimer);
    }
}

// Leaves holdNoticeOpened as it is: the notice stays up, and the next hold counts from 3 again.
void MenuScene::stopHold() {
    countdownText->setText("");
    cancelTimer(kHoldTimer);
}

void MenuScene::cancelHint() {
    // Stops only a hint still waiting to appear; one already on screen fades out by itself.
    cancelTimer(kHintTimer);
}

void MenuScene::showHint() {
    // The width is measured again right before showing, so the box fits the text as it stands now.
    hintBox->rectWidth = hintText->screenBounds().width() + 40;
    isHintShown = true;
    display_helpers::flash(hint, kHintFadeMs, kHintStayMs, animationTag(), [this] { isHintShown = false; });
}

void MenuScene::showExitConfirmation() {
    playClick("click");
    messageDialog->setButton(2);
    messageDialog->setMessage(language::get("txt_exit"), language::get("exit"));
    // The first callback quits once the player confirms; the other two keep exitConfirmationShown
    // in step with the dialog. The flag rises only when the dialog reports itself shown, so a back
    // press while it is still appearing does not close it.
    messageDialog->show(guarded([this] {
                            after(
                                kQuitDelayMs,
                                [](platform::TimerEvent&) { Runtime::current().device().requestQuit(); },
                                kQuitTimer);
                        }),
                        guarded([this] { exitConfirmationShown = false; }),
                        guarded([this] { exitConfirmationShown = true; }));
}

void MenuScene::closeExitConfirmation() {
    // Cleared at once rather than when the dialog reports itself hidden, so a second back press in
    // between does not close it twice.
    exitConfirmationShown = false;
    messageDialog->hide();
    app().cursor.hide();
}

// Here on top, or handed on by the exit confirmation or the hold notice above.
bool MenuScene::backPressed() {
    // On top, back asks to quit; beneath the exit confirmation, it closes it. In the remaining
    // cases, such as the hold notice being up, the press is consumed without effect.
    const bool onTop = key_controller::isOnTop(*this);
    if (onTop && !exitConfirmationShown) {
        showExitConfirmation();
    } else if (!onTop && exitConfirmationShown) {
        playClick("click");
        closeExitConfirmation();
    }
    return true;
}

}  // namespace screens
