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

const char* const kHintTimer = "showAlertConfig";
const char* const kHoldTimer = "gotoSetupKey";
const char* const kQuitTimer = "hidePopup";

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

cursor::Cursor& cursor() {
    return game::application().cursor;
}

}  // namespace

std::vector<std::string> MenuScene::pictureFiles() {
    std::vector<std::string> files;
    for (const char* f :
         {kTitleFile, kBarFile, kFacebookFile, kLeaderboardFile, kPlayFile, kSettingsFile, kCreditsFile})
        files.push_back(Runtime::current().resourcePath(f));
    return files;
}

std::shared_ptr<platform::ImageButton> MenuScene::makeButton(const std::string& name, const std::string& file,
                                                             float w, float h, float x, float y) {
    platform::ImageButtonOptions o;
    o.defaultFile = file;
    o.width = w;
    o.height = h;
    o.onEvent = [this](platform::TouchEvent& e, platform::ImageButton& b) {
        press(b, e.phase, true, b.localBounds().contains(b.fromScreen({e.x, e.y})));
    };
    auto b = std::make_shared<platform::ImageButton>(std::move(o));
    b->name = name;
    b->x = x;
    b->y = y;
    groupMenu->insert(b);
    keyFocus.buttons.push_back(b);
    return b;
}

void MenuScene::onCreate(platform::SceneEvent&) {
    game::Application& a = game::application();
    game::Global& g = a.global;
    Runtime& rt = Runtime::current();
    house_ads::hideAds();
    house_ads::showAdsMenu(3);
    backdrop::setBackground("images/bg1.png");
    platform::Group* v = view().get();
    const float W = a.screenWidth, H = a.screenHeight;

    titlegame = platform::make<platform::Image>(v, rt.resourcePath(kTitleFile), 722.f, 310.f);
    titlegame->x = W * 0.5f;
    titlegame->y = H * 0.5f - 100;
    startup::fitToScreen(*titlegame);

    // The bar stands on the bottom edge of the screen; the buttons are placed around its centre.
    constexpr float kBarW = 815, kBarH = 150;
    groupMenu = platform::make<platform::Group>(v);
    startup::fitToScreen(*groupMenu);
    groupMenu->x = W * 0.5f;
    groupMenu->y = H - kBarH * 0.5f * a.heightCorrection;
    frameMenu = platform::make<platform::Image>(groupMenu.get(), rt.resourcePath(kBarFile), kBarW, kBarH);
    btnFacebook = makeButton("facebook", kFacebookFile, 91, 92, -313, 3);
    btnLeaderboard = makeButton("leaderboard", kLeaderboardFile, 91, 92, -172, -40);
    btnPlay = makeButton("play", kPlayFile, 160, 161, -5, -40);
    btnSetting = makeButton("setting", kSettingsFile, 91, 92, 163, -43);
    btnInfo = makeButton("credits", kCreditsFile, 91, 92, 304, 4);
    keyFocus.defaultIndex = 3;
    keyFocus.onPress = [this](int index, const std::string& phase) {
        if (auto b =
                std::dynamic_pointer_cast<platform::ImageButton>(keyFocus.buttons[size_t(index - 1)].lock()))
            press(*b, phase, false);
    };

    alertMessage = platform::make<platform::Group>(v);
    alertMessage->x = W * 0.5f;
    alertMessage->y = H - 50;
    alertMessage->alpha = 0;
    alertBox = platform::make<platform::Rect>(alertMessage.get(), 0.f, 70.f);
    alertBox->setFillColor({0, 0, 0, 0.7f});
    alertText = bitmap_text::newText(language::get("alert_press_any_key_config"), g.bmf.arial,
                                {.size = 65, .align = "center"});
    alertMessage->insert(alertText);
    alertBox->rectWidth = alertText->screenBounds().width() + 40;

    boxSettings = dialogs::newSetting(v, {});
    boxMessage = dialogs::newMessage(v, "", "", 2);
    // The hold-to-setup step watches every key, also while one of the menu's dialogs is up.
    boxSettings->handsKeysDown = true;
    boxSettings->boxMessageReset->handsKeysDown = true;
    boxMessage->handsKeysDown = true;

    countSeconds = bitmap_text::newText("", g.bmf.amameleta, {.size = 80, .align = "center"});
    countSeconds->x = W * 0.5f;
    countSeconds->y = 60;
    v->insert(countSeconds);
}

void MenuScene::onShown(platform::SceneEvent&) {
    keyFocus.current.reset();
    after(
        kHintDelayMs, [this](platform::TimerEvent&) { showAlert(); }, kHintTimer);
}

void MenuScene::onDestroy() {
    if (boxMessage) boxMessage->destroy();
    if (boxSettings) boxSettings->destroy();
}

void MenuScene::press(platform::ImageButton& b, const std::string& phase, bool fromTouch, bool inside) {
    if (!b.isEnabled()) return;
    const buttons::PressStep step = buttons::press(b, buttons::PressLook::at(b), phase, inside);
    if (step == buttons::PressStep::Began && fromTouch) cursor().hide();
    if (step != buttons::PressStep::Released) return;
    playClick("click");
    act(b);
}

void MenuScene::act(platform::ImageButton& b) {
    auto& scenes = Runtime::current().scenes();
    if (b.name == "facebook") {
        openSocialPage();
    } else if (b.name == "leaderboard") {
        b.setEnabled(false);
        scenes.open(LeaderboardScene::kName);
    } else if (b.name == "play") {
        b.setEnabled(false);
        scenes.open(Choicelevel::kName);
    } else if (b.name == "setting") {
        boxSettings->show();
    } else if (b.name == "credits") {
        platform::SceneOptions o;
        o.isModal = true;
        scenes.openOverlay(CreditsScene::kName, o);
    }
    cancelHint();
}

void MenuScene::openSocialPage() {
    const game::BuildSettings& s = game::application().settings;
    platform::Device& device = Runtime::current().device();
    const std::string os = device.platformName();
    // The social application takes the profile form of the link on these systems and the page form elsewhere.
    const bool profile = os == "Android" || os == "iPhone OS" || os == "Mac OS X";
    const std::string& appLink = profile ? s.socialAppProfileLink : s.socialAppPageLink;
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
        holdToSetup();
        if (blocked) {
            playClick("click2");
            if (action == Action::Back && isExit) {
                playClick("click");
                closeExitConfirmation();
            }
            return true;
        }
        if (action == Action::Back) {
            if (!isExit) showExitConfirmation();
            stopHold();
            return true;
        }
        if (action != Action::None)
            keyFocus.handle(action, Phase::Began);
        else
            playClick("click2");
    } else if (e.phase == Phase::Ended) {
        if (!blocked && action == Action::Select) keyFocus.handle(action, Phase::Ended);
        stopHold();
    }
    return true;
}

void MenuScene::holdToSetup() {
    cancelTimer(kHoldTimer);
    // The notice would open under an overlay, unseen, and take the keys from it.
    if (game::global().isShowOverlay()) return;
    if (!isNotice && !game::global().isShowPopup()) {
        after(
            kNoticeHoldMs,
            [this](platform::TimerEvent&) {
                if (game::global().isShowOverlay()) return;
                isNotice = true;
                boxMessage->setButton(1);
                boxMessage->setMessage(language::get("txt_notice"),
                                       language::get("back_setup_key", {kCountdown}));
                boxMessage->show(guarded([this] { isNotice = false; }));
                cancelHint();
            },
            kHoldTimer);
    }
    if (isNotice) {
        // The count only runs while the hold notice is up: it must stand above the dialog's dimming.
        countSeconds->moveToTop();
        countSeconds->setText(kCountdown);
        every(
            1000,
            [this](platform::TimerEvent& t) {
                countSeconds->setText(kCountdown - t.count);
                if (t.count < kCountdown) return;
                isNotice = false;
                cursor().hide();
                Runtime::current().scenes().open(SetupkeyScene::kName);
            },
            kCountdown, kHoldTimer);
    }
}

void MenuScene::stopHold() {
    countSeconds->setText("");
    cancelTimer(kHoldTimer);
}

void MenuScene::cancelHint() {
    cancelTimer(kHintTimer);
}

void MenuScene::showAlert() {
    alertBox->rectWidth = alertText->screenBounds().width() + 40;
    alertIsShow = true;
    display_helpers::flash(alertMessage, kHintFadeMs, kHintStayMs, animationTag(),
                       [this] { alertIsShow = false; });
}

void MenuScene::showExitConfirmation() {
    playClick("click");
    boxMessage->setButton(2);
    boxMessage->setMessage(language::get("txt_exit"), language::get("exit"));
    boxMessage->show(guarded([this] {
                         after(
                             kQuitDelayMs,
                             [](platform::TimerEvent&) { Runtime::current().device().requestQuit(); },
                             kQuitTimer);
                     }),
                     guarded([this] { isExit = false; }), guarded([this] { isExit = true; }));
}

void MenuScene::closeExitConfirmation() {
    isExit = false;
    boxMessage->hide();
    cursor().hide();
}

// Here on top, or handed on by the exit confirmation or the hold notice above.
bool MenuScene::backPressed() {
    const bool onTop = key_controller::isOnTop(*this);
    if (onTop && !isExit) {
        showExitConfirmation();
    } else if (!onTop && isExit) {
        playClick("click");
        closeExitConfirmation();
    }
    return true;
}

}  // namespace screens
