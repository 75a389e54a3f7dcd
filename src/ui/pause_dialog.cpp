// The pause dialog of level play: menu, resume and restart.
#include "common/scene_names.h"
#include "app/application.h"
#include "platform/runtime.h"
#include "ui/dialogs.h"
#include "ui/controls_hint.h"
#include "app/language.h"

namespace dialogs {

void PauseDialog::show(Callback onShown) {
    if (!open()) return;
    backDown_ = false;
    popIn([this] { goLive(); }, std::move(onShown));
}

void PauseDialog::onAction(const std::string& name) {
    if (name == "menu") {
        // Straight away: the menu takes the keys over as it shows.
        platform::Runtime::current().scenes().open(scene_names::kMenu);
    } else if (name == "resume") {
        // Level play hides the dialog when it resumes.
        if (onResume_) onResume_();
    } else if (name == "reload") {
        hide(onRestart_);
    }
}

bool PauseDialog::backPressed() {
    if (!pausesPlay()) return true;
    playClick();
    if (onResume_) onResume_();
    return true;
}

void PauseDialog::onBack(key_controller::Phase phase) {
    if (phase == key_controller::Phase::Began) {
        backDown_ = true;
        press(*btnResume, "began", true, true);
    } else if (phase == key_controller::Phase::Ended && backDown_) {
        // The release of a back key that opened the dialog must not close it again.
        backDown_ = false;
        app().cursor.hide();
        press(*btnResume, "ended", true, true);
    }
}

std::shared_ptr<PauseDialog> newPause(game::Application& app, platform::Group* parent, Callback onResume,
                                      Callback onRestart) {
    if (!platform::Runtime::currentOrNull()) return nullptr;
    auto d = std::make_shared<PauseDialog>();
    d->build(app, parent);
    d->onResume_ = std::move(onResume);
    d->onRestart_ = std::move(onRestart);
    platform::Runtime& rt = platform::Runtime::current();
    d->frame = platform::make<platform::Image>(d->view.get(), rt.resourcePath("images/framepause.png"), 495.f,
                                               309.f);
    d->makeTitle(language::get("txt_pause"), 58, -115);
    d->btnMenu = d->addImageButton("images/button/btn_menu.png", 91, 92, -124, 16, "menu");
    d->btnResume = d->addImageButton("images/button/btn_play2.png", 91, 92, 2, 16, "resume");
    d->btnReload = d->addImageButton("images/button/btn_replay.png", 92, 92, 128, 16, "reload");
    d->keys_.buttons = {d->btnMenu, d->btnResume, d->btnReload};
    // Below the frame: the keys, for whoever paused to look them up.
    d->controlsHint = controls_hint::make(d->view.get());
    d->controlsHint->y = 245;
    d->keys_.onBackKey = [raw = d.get()](key_controller::Phase phase) { raw->onBack(phase); };
    return d;
}

}  // namespace dialogs
