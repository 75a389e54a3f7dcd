// The message dialog: a title, a text and OK alone or cancel and OK, for confirmations and notices.
#include "app/application.h"
#include "platform/runtime.h"
#include "ui/dialogs.h"

namespace dialogs {

namespace {

constexpr float kOkY = 235;
constexpr float kOkXTwo = 135, kOkXOne = 10;

}  // namespace

void MessageDialog::show(Callback onOk, Callback onCancel, Callback onShown) {
    onOk_ = std::move(onOk);
    onCancel_ = std::move(onCancel);
    if (!open()) return;
    popIn([this] { goLive(); }, std::move(onShown));
}

void MessageDialog::setMessage(std::optional<std::string> titleText, std::optional<std::string> text) {
    if (titleText) title->setText(*titleText);
    if (text) message->setText(*text);
}

void MessageDialog::setButton(int count) {
    if (count != 1 && count != 2) return;
    buttons_ = count;
    auto* picture = static_cast<platform::Image*>(frame.get());
    picture->path = platform::Runtime::current().resourcePath(count == 2 ? "images/framemes.png"
                                                                         : "images/framemes2.png");
    btnCancel->alpha = count == 2 ? 1.f : 0.f;
    const float okX = count == 2 ? kOkXTwo : kOkXOne;
    btnOk->x = okX;
    if (Pressable* p = pressable(btnOk.get())) p->restX = okX;
    // In the two-button form the first button keys reach is "no": a stray select must not confirm.
    if (count == 2)
        keys_.buttons = {btnCancel, btnOk};
    else
        keys_.buttons = {btnOk};
    keys_.current.reset();
}

void MessageDialog::onAction(const std::string& name) {
    // The action is taken once: the button stays dead until the next show.
    if (name == "ok") {
        btnOk->setEnabled(false);
        hide(onOk_);
    } else if (name == "cancel") {
        btnCancel->setEnabled(false);
        hide(onCancel_);
    }
}

std::shared_ptr<MessageDialog> newMessage(game::Application& app, platform::Group* parent,
                                          const std::string& titleText, const std::string& text,
                                          int buttons) {
    if (!platform::Runtime::currentOrNull()) return nullptr;
    auto d = std::make_shared<MessageDialog>();
    d->build(app, parent);
    d->clickYields_ = true;
    platform::Runtime& rt = platform::Runtime::current();
    d->frame =
        platform::make<platform::Image>(d->view.get(), rt.resourcePath("images/framemes.png"), 638.f, 497.f);
    d->makeTitle(titleText, 58, -203);
    bitmap_text::TextOptions t;
    t.size = 48;
    t.base = 0;
    t.space = MessageDialog::kWordSpace;
    t.lineHeight = 70;
    t.width = 550;
    t.align = "center";
    d->message = bitmap_text::newText(text, app.fonts.amameleta, t);
    d->view->insert(d->message);
    d->btnCancel = d->addImageButton("images/button/btn_no.png", 131, 132, -123, 232, "cancel");
    d->btnOk = d->addImageButton("images/button/btn_yes.png", 132, 132, kOkXTwo, kOkY, "ok");
    // A mapped back key only brings the cursor up; the platform's own is left to the screen (backPressed).
    d->keys_.onBackKey = [raw = d.get()](key_controller::Phase phase) {
        if (phase == key_controller::Phase::Began) raw->keys_.showCurrent();
    };
    d->setButton(buttons == 1 ? 1 : 2);
    return d;
}

}  // namespace dialogs
