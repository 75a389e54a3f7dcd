// The credits overlay.
#include "screens/credits.h"

#include "app/application.h"
#include "ui/buttons.h"
#include "app/startup.h"
#include "app/sounds.h"
#include "game/saved_state.h"
#include "app/language.h"

namespace screens {

using platform::Runtime;

void CreditsScene::onCreate(platform::SceneEvent&) {
    game::Application& a = app();
    Runtime& rt = Runtime::current();
    a.cursor.hide();
    platform::Group* v = view().get();
    dimmer = platform::make<platform::Rect>(v, a.screenWidth, a.screenHeight);
    dimmer->x = a.screenWidth / 2;
    dimmer->y = a.screenHeight / 2;
    dimmer->setFillColor({0, 0, 0, 0.6f});

    panel = platform::make<platform::Group>(v);
    panel->x = a.screenWidth / 2;
    panel->y = a.screenHeight / 2;
    startup::fitToScreen(*panel);  // and again whenever the window changes shape
    platform::Group* c = panel.get();
    frame = platform::make<platform::Image>(c, rt.resourcePath("images/framecredits.png"), 825.f, 576.f);
    title = bitmap_text::newText(language::get("txt_credits"), a.fonts.pleasantly,
                                 {.size = 60, .base = -4, .space = 15, .align = "center"});
    title->y = -235;
    c->insert(title);

    btnClose = buttons::newImageButton(
        *c, {.picture = "images/button/btn_close.png", .width = 68, .height = 69, .x = 375, .y = -237},
        [this](platform::ImageButton&, platform::TouchEvent& e, bool inside) {
            if (e.phase == "began") app().cursor.hide();
            press(e.phase, inside);
        });

    // The title picture at half its size.
    titlePicture =
        platform::make<platform::Image>(c, rt.resourcePath("images/titlegame.png"), 713.f / 2, 308.f / 2);
    titlePicture->y = -90;
    version =
        bitmap_text::newText("Version " + a.version, a.fonts.amameleta, {.size = 40, .align = "center"});
    version->y = 10;
    c->insert(version);
    std::string notice;
    for (const std::string& line : a.settings.publisherNotice) notice += (notice.empty() ? "" : "\n") + line;
    publisher = bitmap_text::newText(notice, a.fonts.amameleta,
                                     {.size = 38, .lineHeight = 62, .align = "center", .width = 700});
    publisher->y = 140;
    c->insert(publisher);

    keyFocus.buttons = {btnClose};
    keyFocus.defaultIndex = 1;
    keyFocus.onPress = [this](int, const std::string& phase) { press(phase, true); };
    // A mapped back key presses the button; the platform's own closes at once (backPressed).
    keyFocus.onBackKey = [this](key_controller::Phase phase) {
        press(key_controller::phaseName(phase), true);
    };
}

void CreditsScene::onShown(platform::SceneEvent&) {
    // The dimmed area takes every touch, so nothing beneath reacts to it.
    dimmer->addEventListener("touch", [](platform::Event&) { return true; });
    dimmer->addEventListener("tap", [](platform::Event&) { return true; });
    keyFocus.attach();
}

void CreditsScene::press(const std::string& phase, bool inside) {
    if (!btnClose->isEnabled()) return;
    if (buttons::press(*btnClose, buttons::PressLook::at(*btnClose), phase, inside) != buttons::PressStep::Released)
        return;
    btnClose->setEnabled(false);
    app().cursor.hide();
    sounds::playSound("click", sound_channels::channel::click, true);
    Runtime::current().scenes().hideOverlay();
}

// The keys stop here: a dialog the menu beneath opened would stand under the credits, out of sight.
bool CreditsScene::onKeyAction(const key_controller::KeyAction& e) {
    keyFocus.handle(e);
    return true;
}

}  // namespace screens
