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
    game::Application& a = game::application();
    game::Global& g = a.global;
    Runtime& rt = Runtime::current();
    a.cursor.hide();
    platform::Group* v = view().get();
    bgmodal = platform::make<platform::Rect>(v, a.screenWidth, a.screenHeight);
    bgmodal->x = a.screenWidth / 2;
    bgmodal->y = a.screenHeight / 2;
    bgmodal->setFillColor({0, 0, 0, 0.6f});

    groupCredits = platform::make<platform::Group>(v);
    groupCredits->x = a.screenWidth / 2;
    groupCredits->y = a.screenHeight / 2;
    startup::fitToScreen(*groupCredits);  // and again whenever the window changes shape
    platform::Group* c = groupCredits.get();
    frame = platform::make<platform::Image>(c, rt.resourcePath("images/framecredits.png"), 825.f, 576.f);
    title = bitmap_text::newText(language::get("txt_credits"), g.bmf.pleasantly,
                            {.size = 60, .base = -4, .space = 15, .align = "center"});
    title->y = -235;
    c->insert(title);

    platform::ImageButtonOptions o;
    o.defaultFile = "images/button/btn_close.png";
    o.width = 68;
    o.height = 69;
    o.onEvent = [this](platform::TouchEvent& e, platform::ImageButton& b) {
        if (e.phase == "began") game::application().cursor.hide();
        press(e.phase, b.localBounds().contains(b.fromScreen({e.x, e.y})));
    };
    btnClose = std::make_shared<platform::ImageButton>(std::move(o));
    btnClose->x = 375;
    btnClose->y = -237;
    c->insert(btnClose);

    // The title picture at half its size.
    titlegame =
        platform::make<platform::Image>(c, rt.resourcePath("images/titlegame.png"), 713.f / 2, 308.f / 2);
    titlegame->y = -90;
    version = bitmap_text::newText("Version " + a.version, g.bmf.amameleta, {.size = 40, .align = "center"});
    version->y = 10;
    c->insert(version);
    std::string notice;
    for (const std::string& line : a.settings.publisherNotice) notice += (notice.empty() ? "" : "\n") + line;
    publisher = bitmap_text::newText(notice, g.bmf.amameleta,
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
    bgmodal->addEventListener("touch", [](platform::Event&) { return true; });
    bgmodal->addEventListener("tap", [](platform::Event&) { return true; });
    keyFocus.attach();
}

void CreditsScene::press(const std::string& phase, bool inside) {
    if (!btnClose->isEnabled()) return;
    if (buttons::press(*btnClose, buttons::PressLook::at(*btnClose), phase, inside) != buttons::PressStep::Released)
        return;
    btnClose->setEnabled(false);
    game::application().cursor.hide();
    sounds::playSound("click", sound_channels::channel::click, true);
    Runtime::current().scenes().hideOverlay();
}

// The keys stop here: a dialog the menu beneath opened would stand under the credits, out of sight.
bool CreditsScene::onKeyAction(const key_controller::KeyAction& e) {
    keyFocus.handle(e);
    return true;
}

}  // namespace screens
