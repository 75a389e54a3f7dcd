// The score upload dialog: the name box on the game's keyboard, the name rules, the request and its answer.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

#include "common/scene_names.h"
#include "app/application.h"
#include "common/text_helpers.h"
#include "platform/runtime.h"
#include "ui/dialogs.h"
#include "app/sounds.h"
#include "game/saved_state.h"
#include "app/language.h"

namespace dialogs {

namespace {

constexpr float kNameLeft = -225;

bool isAsciiPunctuation(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 33 && b <= 126 && !std::isalnum(b);
}

// Why the name cannot be sent, or "" when it can. A name must show whole, in this box and on the lists.
std::string refusal(const bitmap_text::Fonts& fonts, const std::string& name) {
    if (name.empty()) return language::get("error_text_empty");
    if (name.size() > UploadDialog::kMaxNameBytes)
        return language::get("error_text_long", {UploadDialog::kMaxNameBytes});
    const auto mark = std::find_if(name.begin(), name.end(), isAsciiPunctuation);
    if (mark != name.end() && text_helpers::startsWithSpecialCharacter(std::string_view(&*mark, 1)))
        return language::get("error_charater_special");
    for (const bitmap_text::FontHandle& font : {fonts.arial, fonts.amameleta})
        if (font && !font->showsAll(name)) return language::get("error_charater_special");
    return "";
}

}  // namespace

std::string UploadDialog::storedName() const {
    const nlohmann::json& data = app().gameData;
    const auto it = data.find("Username");
    return it != data.end() && it->is_string() ? it->get<std::string>() : "";
}

void UploadDialog::show(Callback onClose) {
    if (onClose) onClose_ = std::move(onClose);
    if (!open()) return;
    setPending(false);
    popIn(
        [this] {
            onTextBox_ = false;
            goLive();
        },
        {});
}

void UploadDialog::hide(Callback onHidden) {
    closeKeyboard();
    Dialog::hide(std::move(onHidden));
}

void UploadDialog::destroy() {
    timeLimit_.cancel();
    if (request_) client_->cancel(std::exchange(request_, 0));
    closeKeyboard();
    if (messageDialog) messageDialog->destroy();
    Dialog::destroy();
}

// The keyboard's checks look the application up rather than use the dialog's: they also run as the
// screens are torn down, after the application has gone.
bool UploadDialog::keyboardShown() const {
    const game::Application* a = game::applicationOrNull();
    return a && a->keyboard && a->keyboard->isOpen();
}

// Only the keyboard's binding to this box: another screen's text is not ours to close.
void UploadDialog::closeKeyboard() {
    const game::Application* a = game::applicationOrNull();
    if (a && a->keyboard && nameBox && a->keyboard->input() == nameBox->text) a->keyboard->hide();
}

void UploadDialog::touchedDimming(const std::string& phase) {
    if (phase == "ended") closeKeyboard();
}

void UploadDialog::press(platform::DisplayObject& button, const std::string& phase, bool fromKey,
                         bool inside) {
    // First, so that what the keyboard holds is in the box before OK reads it.
    closeKeyboard();
    Dialog::press(button, phase, fromKey, inside);
}

void UploadDialog::onAction(const std::string& name) {
    if (name == "ok") {
        submit();
    } else if (name == "cancel") {
        hide(guard([this] {
            if (nameBox) nameBox->setText(storedName());  // what was typed and not sent is dropped
            if (onClose_) onClose_();
        }));
    }
}

void UploadDialog::setInputEnabled(bool on) {
    btnOk->setEnabled(on);
    btnCancel->setEnabled(on);
    if (nameBox) nameBox->setEnabled(on);
}

void UploadDialog::setPending(bool on) {
    pending_ = on;
    if (on) {
        const game::Application& a = app();
        sending->scaleX = a.widthCorrection;
        sending->scaleY = a.heightCorrection;
        dimmer->moveToTop();
        sending->moveToTop();
    } else {
        dimmer->moveToBottom();
    }
    sending->isVisible = on;
}

void UploadDialog::submit() {
    if (pending_) return;
    setPending(true);
    setInputEnabled(false);
    const std::string name = text_helpers::trim(nameBox ? nameBox->getText() : "");
    if (const std::string why = refusal(app().fonts, name); !why.empty()) {
        report(why);
        return;
    }
    app().gameData["Username"] = name;
    saved_state::saveGameData();  // a failed save still sends: the name stays in memory
    send(name);
}

void UploadDialog::send(const std::string& name) {
    game::Application& a = app();
    score_ledger::ScoreLedger& scores = a.scores;
    const std::string& submitId = scores.beginSubmit();
    const service_client::Score score{.name = name,
                                      .total = scores.total(),
                                      .platformName = a.platformName,
                                      .deviceName = a.deviceName,
                                      .resolution = a.resolution,
                                      .submitId = submitId,
                                      .plays = scores.playsBundle().value_or("")};
    // A request given up on still calls back once (cancelled): the attempt tells it from the current one.
    const int attempt = ++attempt_;
    client_ = a.service;
    request_ = client_->submitScore(
        score, platform::guarded(weak_from_this(), [this, attempt](service_client::Outcome outcome) {
            if (attempt == attempt_ && request_) answered(outcome);
        }));
    timeLimit_ = platform::Runtime::current().timers().after(
        score.plays.empty() ? kTimeLimitMs : kTimeLimitWithPlaysMs,
        [this](platform::TimerEvent&) {
            if (!request_) return;
            client_->cancel(std::exchange(request_, 0));
            report(language::get("network_error"));
        },
        weak_from_this());
}

// A score taken, or one whose plays are listed already (sending it again can never list it), ends the
// game and leads to the menu; any other answer keeps the total for another try.
void UploadDialog::answered(service_client::Outcome outcome) {
    using service_client::Outcome;
    request_ = 0;
    timeLimit_.cancel();
    auto toMenu = [] { platform::Runtime::current().scenes().open(scene_names::kMenu); };
    switch (outcome) {
        case Outcome::Ok: {
            const int64_t sent = app().scores.finishSubmit();
            return report(language::get("txt_score_sent", {sent}), toMenu);
        }
        case Outcome::AlreadyListed:
            app().scores.finishSubmit();
            return report(language::get("score_already_listed"), toMenu);
        case Outcome::NetworkError:
            return report(language::get("network_error"));
        case Outcome::Unproven:
            return report(language::get("score_unproven"));
        case Outcome::PlaysRequired:
            return report(language::get("score_needs_replays"));
        default:
            return report(language::get("server_error"));
    }
}

void UploadDialog::report(const std::string& text, Callback then) {
    setPending(false);
    hide(guard([this, text, then = std::move(then)] {
        messageDialog->setMessage(language::get("txt_notice"), text);
        messageDialog->show(then ? then : guard([this] {
            setInputEnabled(true);
            show();
        }));
    }));
}

void UploadDialog::lift(bool up) {
    lift_.cancel();
    platform::Tween t;
    t.y = restY + (up ? liftY : 0);
    t.time = kLiftMs;
    lift_ = platform::Runtime::current().animations().animate(view, std::move(t));
}

void UploadDialog::slideCursorTo(const platform::DisplayObject& target) {
    const platform::Point p = focus::KeyFocus::centre(target);
    app().cursor.setPosition(p.x, p.y);
}

// The name box sits above the two buttons: up and down go between them, left and right between the
// buttons, select on the box opens the keyboard.
bool UploadDialog::onKeyAction(const key_controller::KeyAction& e) {
    if (pending_ || keyboardShown() || state_ != State::Shown || !keys_.isAttached() || !e.key) return true;
    cursor::Cursor& cursor = app().cursor;
    using key_controller::Action;
    using key_controller::Phase;
    const Action action = e.action();
    if (e.phase == Phase::Began) {
        if (action == Action::Up) {
            if (!onTextBox_ && nameBox) {
                onTextBox_ = true;
                slideCursorTo(*nameBox);
            }
            return true;
        }
        if (action == Action::Down) {
            if (!onTextBox_) {
                keys_.showCurrent();
            } else {
                onTextBox_ = false;
                if (keys_.current) slideCursorTo(*(*keys_.current == 1 ? btnCancel : btnOk));
            }
            return true;
        }
        if (action == Action::Left || action == Action::Right) onTextBox_ = false;
        if (action == Action::Select && onTextBox_) {
            if (cursor.isShown()) {
                playClick();
                nameBox->setFocus();
                cursor.effectPress();
            }
            return true;
        }
    } else if (e.phase == Phase::Ended && action == Action::Select) {
        if (onTextBox_ && cursor.isShown()) {
            onTextBox_ = false;
            cursor.hide();
            return true;
        }
        // The cursor comes back on a button, and the focus with it.
        if (!cursor.isShown()) onTextBox_ = false;
    }
    keys_.handle(e);
    return true;
}

std::shared_ptr<UploadDialog> newUpload(game::Application& app, platform::Group* parent) {
    if (!platform::Runtime::currentOrNull()) return nullptr;
    auto d = std::make_shared<UploadDialog>();
    d->build(app, parent);
    game::Application& a = app;
    platform::Runtime& rt = platform::Runtime::current();
    d->frame =
        platform::make<platform::Image>(d->view.get(), rt.resourcePath("images/framemes.png"), 638.f, 497.f);
    d->makeTitle(language::get("txt_send"), 58, -203);

    d->nameLabel =
        bitmap_text::newText(language::get("txt_your_name"), a.fonts.amameleta,
                             {.size = 40, .base = 0, .space = UploadDialog::kWordSpace, .align = "left"});
    d->nameLabel->anchorX = 0;
    d->nameLabel->x = kNameLeft;
    d->nameLabel->y = -75;
    d->view->insert(d->nameLabel);

    onscreen_keyboard::TextBox::Options o;
    o.keyboard = a.keyboard;
    o.width = 450;
    o.height = 75;
    o.padding = 15;
    o.maxBytes = UploadDialog::kMaxNameBytes;
    o.text.bmfFont = a.fonts.arial;
    o.text.bmfSize = 90;
    o.text.base = 4;
    o.text.space = UploadDialog::kWordSpace;
    d->nameBox = onscreen_keyboard::newTextBox(o);
    if (d->nameBox) {
        d->nameBox->setText(d->storedName());
        d->view->insert(d->nameBox);
        d->nameBox->addEventListener("userInput", [raw = d.get()](platform::Event& e) {
            const auto& data = static_cast<platform::CustomEvent&>(e).data;
            raw->lift(data.value("status", "") == "show");
            return false;
        });
    }

    d->btnCancel = d->addImageButton("images/button/btn_no.png", 131, 132, -123, 232, "cancel");
    d->btnOk = d->addImageButton("images/button/btn_yes.png", 132, 132, 135, 235, "ok");
    d->keys_.buttons = {d->btnCancel, d->btnOk};
    // A mapped back key brings the cursor to a button; the platform's own does nothing here.
    d->keys_.onBackKey = [raw = d.get()](key_controller::Phase phase) {
        if (phase != key_controller::Phase::Began) return;
        raw->onTextBox_ = false;
        raw->keys_.showCurrent();
    };

    d->sending =
        bitmap_text::newText(language::get("txt_sending"), a.fonts.amameleta,
                             {.size = 35, .base = 0, .space = UploadDialog::kWordSpace, .align = "center"});
    d->sending->isVisible = false;
    d->insert(d->sending);

    d->messageDialog = newMessage(app, parent, "", "", 1);
    return d;
}

}  // namespace dialogs
