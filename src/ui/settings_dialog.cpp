// The settings dialog of the main menu: the music and sound switches, the reset of data and its
// confirmation.
#include "app/application.h"
#include "common/sound_channels.h"
#include "common/display_helpers.h"
#include "platform/runtime.h"
#include "ui/dialogs.h"
#include "app/sounds.h"
#include "game/saved_state.h"
#include "app/language.h"

namespace dialogs {

namespace {

// Builds the settings dialog and turns touches, keys and buttons into changes of the shared player
// settings. The two switch rows hold no state of their own: a change flips a flag in the
// application's settings, redraws both pictures from those flags and saves. Touches reach a row
// through listeners claimed once the dialog has popped in, keys through the index of the focused
// button, and both end in the same toggle. Resetting data first hides this dialog, then asks in a
// second one that can bring it back.
constexpr float kCheckSize = 51;
constexpr float kLabelGap = 30;  // between the switch's right edge and its label
constexpr float kRowX = -150;

}  // namespace

std::shared_ptr<SettingRow> SettingDialog::makeRow(const std::string& name, const std::string& text,
                                                   float y) {
    auto row = std::make_shared<SettingRow>();
    row->name = name;
    row->x = kRowX;
    row->y = y;
    // The whole row takes the touch, the gap between switch and label included.
    auto pad = platform::make<platform::Rect>(row.get(), 1.f, 64.f);
    // The pad starts 1 wide because the label's width isn't known yet; it is stretched once the
    // label exists. With a label 200 wide it ends at 51 + 30 + 200 = 281, measured from the row's
    // left edge.
    pad->anchorX = 0;
    // Invisible on purpose, so it needs takesHiddenTouches below to be hit at all.
    pad->alpha = 0;
    pad->takesHiddenTouches = true;

    buttons::ButtonOptions o;
    o.width = o.height = kCheckSize;
    o.image1 = "images/check.png";
    o.image2 = "images/uncheck.png";
    row->check = buttons::newTwoPictureButton(o);
    row->check->anchorX = 0;
    row->insert(row->check);

    bitmap_text::TextOptions t;
    t.size = 50;
    t.space = kWordSpace;
    t.align = "left";
    row->label = bitmap_text::newText(text, app().fonts.amameleta, t);
    row->label->anchorX = 0;
    row->label->x = kCheckSize + kLabelGap;
    row->insert(row->label);
    pad->rectWidth = row->label->x + row->label->width();
    view->insert(row);
    return row;
}

void SettingDialog::refreshChecks() {
    const player_settings::Settings& s = app().playerSettings;
    // Picture 1 is the checked image and 2 the unchecked one, in the order makeRow gives them.
    musicRow->check->showPicture(s.isMusic ? 1 : 2);
    soundRow->check->showPicture(s.isSound ? 1 : 2);
}

void SettingDialog::show(Callback onShown) {
    if (!open()) return;
    refreshChecks();
    popIn(
        [this] {
            goLive();
            for (const auto& row : {musicRow, soundRow}) {
                const std::string name = row->name;
                // Claimed only in this callback, so a row can't be switched while the dialog is
                // still popping in. The name is copied because the loop's row reference ends
                // before a touch arrives.
                display_helpers::claimListener("touch", row, [this, name](platform::Event& e) {
                    auto& t = static_cast<platform::TouchEvent&>(e);
                    if (t.phase == "began") {
                        app().cursor.hide();
                    } else if (t.phase == "ended") {
                        playClick();
                        toggle(name);
                    }
                    return true;
                });
            }
        },
        std::move(onShown));
}

void SettingDialog::onHideStarted() {
    display_helpers::releaseListener("touch", musicRow);
    display_helpers::releaseListener("touch", soundRow);
}

// Any name but "music" switches the sound. Music starts or stops at once; for sound only the flag
// changes here.
void SettingDialog::toggle(const std::string& row) {
    player_settings::Settings& s = app().playerSettings;
    if (row == "music") {
        s.isMusic = !s.isMusic;
        if (s.isMusic)
            sounds::playMusic(sounds::sound("menu"));
        else
            sound_channels::stopAudio(sound_channels::channel::music);
    } else {
        s.isSound = !s.isSound;
    }
    refreshChecks();
    saved_state::saveSettings();
}

// Indexes count from 1 in the order of keys_.buttons, so 1 and 2 are the switches and the rest go
// to the base class.
void SettingDialog::pressIndex(int index, const std::string& phase) {
    // A row has no pressed look: select only switches it, on release, like a touch ending on it.
    if (index == 1 || index == 2) {
        if (phase == "ended") {
            playClick();
            toggle(index == 1 ? "music" : "sound");
        }
        return;
    }
    Dialog::pressIndex(index, phase);
}

// The press counts as handled even when the dialog isn't ready to close.
bool SettingDialog::backPressed() {
    if (isShown() && keys_.isAttached()) close();
    return true;
}

void SettingDialog::close() {
    playClick();
    app().cursor.hide();
    // onClose_ is passed without being moved, so it is still there the next time the dialog
    // closes.
    hide(onClose_);
}

void SettingDialog::onAction(const std::string& name) {
    if (name == "close") {
        hide(onClose_);
    } else if (name == "resetdata") {
        hide(guard([this] {
            if (!resetConfirmation) return;
            // The first callback wipes the saved data, the second shows the settings again.
            // onClose_ isn't run on this path.
            resetConfirmation->show([] { saved_state::resetSavedData(); }, guard([this] { show(); }));
        }));
    }
}

void SettingDialog::destroy() {
    Dialog::destroy();
    // Releases the rows' listeners here as well, for a dialog destroyed while it is still shown.
    onHideStarted();
    if (resetConfirmation) resetConfirmation->destroy();
}

std::shared_ptr<SettingDialog> newSettings(game::Application& app, platform::Group* parent,
                                           Callback onClose) {
    if (!platform::Runtime::currentOrNull()) return nullptr;
    auto d = std::make_shared<SettingDialog>();
    d->build(app, parent);
    d->onClose_ = std::move(onClose);
    platform::Runtime& rt = platform::Runtime::current();
    d->frame = platform::make<platform::Image>(d->view.get(), rt.resourcePath("images/framesettings.png"),
                                               510.f, 504.f);
    d->makeTitle(language::get("txt_settings"), 58, -205);
    // The rows stand 80 apart and their pads are 64 high, which leaves 16 between them, so one
    // touch can't fall on both.
    d->musicRow = d->makeRow("music", language::get("txt_music"), -70);
    d->soundRow = d->makeRow("sound", language::get("txt_sound"), 10);

    buttons::ButtonOptions reset;
    reset.width = 328;
    reset.height = 81;
    reset.background = "images/button/btn_none1.png";
    reset.text = language::get("txt_resetdata");
    reset.font = app.fonts.amameleta;
    reset.fontSize = 50;
    reset.base = 0;
    reset.space = SettingDialog::kWordSpace;
    d->btnResetData = d->addTextButton(reset, 0, 110, "resetdata");
    d->btnClose = d->addImageButton("images/button/btn_ok.png", 83, 84, 3, 236, "close");

    // A row is chosen by its switch: the arrow points at what changes instead of covering the label.
    d->keys_.buttons = {d->musicRow->check, d->soundRow->check, d->btnResetData, d->btnClose};
    d->keys_.steps = focus::KeyFocus::Steps::UpDown;
    d->keys_.keepsCursor = [](int index) { return index == 1 || index == 2; };
    // A raw pointer, since a shared one stored inside the dialog would keep it alive for good.
    d->keys_.onBackKey = [raw = d.get()](key_controller::Phase phase) {
        if (phase == key_controller::Phase::Began) raw->close();
    };
    d->resetConfirmation =
        newMessage(app, parent, language::get("txt_notice"), language::get("resetdata"), 2);
    return d;
}

}  // namespace dialogs
