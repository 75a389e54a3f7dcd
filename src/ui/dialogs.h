// The game's popup dialogs: pause, settings, message, level result and score upload, all on one pattern (a
// dimming layer that swallows touches, a body that pops in and out, buttons live only while fully shown, keys
// through the shared cursor).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/service_client.h"
#include "common/key_controller.h"
#include "ui/bitmap_text.h"
#include "ui/onscreen_keyboard.h"
#include "ui/buttons.h"
#include "platform/animation.h"
#include "platform/button.h"
#include "platform/display.h"
#include "platform/http.h"
#include "platform/timers.h"
#include "ui/focus.h"
#include "game/level_result.h"

namespace game {
class Application;
}

namespace dialogs {

using Callback = std::function<void()>;

// The common pattern: a group centred on the content area, hidden when made. Its owner keeps it and
// shows it again and again; destroy() when the owner's scene goes. From the start of its show to the end
// of its hide it holds the keys above whatever held them before.
class Dialog : public platform::Group, public key_controller::Owner {
  public:
    ~Dialog() override;

    // The keys go on to the owner beneath once this dialog has used them: for a screen that watches every
    // key, as the menu does for its hold-to-setup step.
    bool handsKeysDown = false;
    bool onKeyAction(const key_controller::KeyAction& e) override;

    std::shared_ptr<platform::Rect> dimmer;   // dims the screen and takes every touch below the body
    std::shared_ptr<platform::Group> view;    // the body that pops in and out
    std::shared_ptr<platform::DisplayObject> frame;
    std::shared_ptr<bitmap_text::Text> title;

    // Buttons and keys stop at once; the body pops out in 50 ms, then the dialog hides and calls onHidden.
    // On a hidden dialog onHidden runs at once (and keys it holds go back).
    virtual void hide(Callback onHidden = {});
    // Takes the keys from `from` before the show, while the owner gets ready to show it: nothing beneath
    // hears them meanwhile, and what stands above keeps them. The show brings it to the top; a hide gives
    // them back.
    void holdKeys(key_controller::Owner& from);
    // Takes the dialog's listeners away for good (the dimming layer's and the key listener).
    virtual void destroy();
    // From the start of show until the end of hide.
    bool isOpen() const { return state_ != State::Hidden; }
    // Popped in with its buttons and keys live.
    bool isShown() const { return state_ == State::Shown; }

  protected:
    // The width of a space in the dialogs' texts, in font units: the fonts' own run words together.
    static constexpr float kWordSpace = 30;
    enum class State { Hidden, PoppingIn, Shown, PoppingOut };
    struct Pressable {
        std::shared_ptr<platform::DisplayObject> object;
        float restX = 0, restY = 0;
        bool shifts = false;  // the text button also moves down and right when pressed
        std::function<void(bool)> setEnabled;
    };

    Dialog() = default;
    // Puts the dialog into the parent (the stage when none), with the dimming layer and the body. The
    // application is its owner's, which outlives it.
    void build(game::Application& app, platform::Group* parent);
    game::Application& app() const { return *app_; }
    void makeTitle(const std::string& text, float size, float y);
    std::shared_ptr<platform::ImageButton> addImageButton(const std::string& file, float w, float h, float x,
                                                          float y, const std::string& name);
    std::shared_ptr<buttons::Button> addTextButton(const buttons::ButtonOptions& options, float x, float y,
                                                 const std::string& name);
    Pressable* pressable(const platform::DisplayObject* object);

    // The first half of every show: the dimming layer's listeners, visible, the keys taken. False (and
    // nothing done) while the dialog is already popping in or shown; a show during the pop-out takes the
    // dialog back. Then the pop-in; at its end whenPoppedIn runs (buttons, keys), then onShown.
    bool open();
    void popIn(Callback whenPoppedIn, Callback onShown);
    // Buttons live and keys listening, as at the end of a pop-in.
    void goLive();
    void setButtonsEnabled(bool enabled);

    // The press look every button shares, for touches and for the presses keys make.
    virtual void press(platform::DisplayObject& button, const std::string& phase, bool fromKey, bool inside);
    // A touch or tap on the dimming layer, which swallows it whatever this does.
    virtual void touchedDimming(const std::string& /*phase*/) {}
    // A key press on the button at a focus index.
    virtual void pressIndex(int index, const std::string& phase);
    // The button's action by its name, after the click.
    virtual void onAction(const std::string& name) = 0;
    // Called when hiding starts, after the buttons were disabled.
    virtual void onHideStarted() {}
    void playClick();

    // A callback that does nothing once the dialog has gone.
    Callback guard(Callback fn);

    focus::KeyFocus keys_;
    std::vector<Pressable> pressables_;
    bool clickYields_ = false;  // the message dialog's own click waits for channel 2 instead of replacing
    State state_ = State::Hidden;

  private:
    platform::AnimationHandle pop_;
    std::vector<Callback> hidden_;  // what waits for the running pop-out
    game::Application* app_ = nullptr;
};

class PauseDialog : public Dialog {
  public:
    void show(Callback onShown = {});
    // Play stands still from the start of the show until the hide starts.
    bool pausesPlay() const override { return state_ == State::PoppingIn || state_ == State::Shown; }
    // The platform's back key resumes at once.
    bool backPressed() override;
    std::shared_ptr<platform::ImageButton> btnMenu, btnResume, btnReload;
    std::shared_ptr<platform::Group> controlsHint;

  private:
    friend std::shared_ptr<PauseDialog> newPause(game::Application&, platform::Group*, Callback, Callback);
    void onAction(const std::string& name) override;
    void onBack(key_controller::Phase phase);
    Callback onResume_, onRestart_;
    bool backDown_ = false;  // a back release acts only after a press this dialog saw
};

// One switch row of the settings: the check picture and its label, touched as a whole.
class SettingRow : public platform::Group {
  public:
    std::shared_ptr<buttons::TwoPictureButton> check;
    std::shared_ptr<bitmap_text::Text> label;
};

class MessageDialog;

class SettingDialog : public Dialog {
  public:
    void show(Callback onShown = {});
    void destroy() override;
    // Either back key closes the settings once they have popped in.
    bool backPressed() override;
    std::shared_ptr<SettingRow> musicRow, soundRow;
    std::shared_ptr<buttons::Button> btnResetData;
    std::shared_ptr<platform::ImageButton> btnClose;
    std::shared_ptr<MessageDialog> resetConfirmation;

  private:
    friend std::shared_ptr<SettingDialog> newSettings(game::Application&, platform::Group*, Callback);
    std::shared_ptr<SettingRow> makeRow(const std::string& name, const std::string& text, float y);
    void onAction(const std::string& name) override;
    void pressIndex(int index, const std::string& phase) override;
    void onHideStarted() override;
    void toggle(const std::string& row);
    void refreshChecks();
    void close();
    Callback onClose_;
};

class MessageDialog : public Dialog {
  public:
    void show(Callback onOk = {}, Callback onCancel = {}, Callback onShown = {});
    // Replaces what is given; nullopt keeps the current title or text.
    void setMessage(std::optional<std::string> title, std::optional<std::string> text);
    void setButton(int count);  // 1 or 2; anything else changes nothing
    int buttonCount() const { return buttons_; }
    // The platform's back key is left to the owner beneath.
    bool backPressed() override { return false; }
    std::shared_ptr<bitmap_text::Text> message;
    std::shared_ptr<platform::ImageButton> btnOk, btnCancel;

  private:
    friend std::shared_ptr<MessageDialog> newMessage(game::Application&, platform::Group*, const std::string&,
                                                     const std::string&, int);
    void onAction(const std::string& name) override;
    Callback onOk_, onCancel_;
    int buttons_ = 2;
};

// The score upload dialog: the player's name on the game's keyboard, checked, stored, then sent with the
// running total to the publisher's service. Refusals and failed requests come back as a notice, after which
// the dialog returns with what was typed.
class UploadDialog : public Dialog {
  public:
    static constexpr size_t kMaxNameBytes = 20;
    // Counted in the game's clock, like every other wait of the game; a score sent with its plays waits
    // for the service to play them all again.
    static constexpr double kTimeLimitMs = 10000;
    static constexpr double kTimeLimitWithPlaysMs = 30000;
    static constexpr double kLiftMs = 100;

    // Keeps the close callback when none is given.
    void show(Callback onClose = {});
    void hide(Callback onHidden = {}) override;
    // Also drops a request still on its way: its answer reaches nobody.
    void destroy() override;
    bool onKeyAction(const key_controller::KeyAction& e) override;
    // From the press of OK until the answer (or a refusal) comes.
    bool isPending() const { return pending_; }

    std::shared_ptr<bitmap_text::Text> nameLabel, sending;
    std::shared_ptr<onscreen_keyboard::TextBox> nameBox;
    std::shared_ptr<platform::ImageButton> btnCancel, btnOk;
    std::shared_ptr<MessageDialog> messageDialog;
    float restY = 0;    // where the body rests
    float liftY = -50;  // how far it rises while the keyboard covers the lower half

  private:
    friend std::shared_ptr<UploadDialog> newUpload(game::Application&, platform::Group*);
    void onAction(const std::string& name) override;
    void press(platform::DisplayObject& button, const std::string& phase, bool fromKey, bool inside) override;
    void touchedDimming(const std::string& phase) override;
    void submit();
    void send(const std::string& name);
    void answered(service_client::Outcome outcome);
    // The dialog goes and the notice shows; its OK brings the dialog back, or calls `then` when given.
    void report(const std::string& text, Callback then = {});
    void setPending(bool on);
    void setInputEnabled(bool on);
    void lift(bool up);
    void closeKeyboard();
    bool keyboardShown() const;
    std::string storedName() const;
    void slideCursorTo(const platform::DisplayObject& target);
    Callback onClose_;
    bool onTextBox_ = false;  // the key focus is on the name, not on a button
    bool pending_ = false;
    platform::HttpRequestId request_ = 0;  // 0: none on its way
    std::shared_ptr<const service_client::ServiceClient> client_;  // the one that request_ went through
    int attempt_ = 0;
    platform::TimerHandle timeLimit_;
    platform::AnimationHandle lift_;
};

class LevelResultDialog : public Dialog {
  public:
    static constexpr double kStarTickMs = 350;

    // A results show: won or lost, stars 0..3, the play's score, last level of the last world.
    void show(game::LevelResult result, int stars, int64_t score, bool lastLevel = false);
    void show();  // the re-show after a cancelled upload, or the end of watching
    void hide(Callback onHidden = {}) override;
    void destroy() override;
    // Up leads from the row of buttons to the watch button, any other direction back down.
    bool onKeyAction(const key_controller::KeyAction& e) override;
    bool isWatchFocused() const { return onWatchButton_; }

    std::array<std::shared_ptr<platform::Image>, 3> star;
    // The three places dark beneath the stars, so that a result short of three shows the stars it missed.
    std::array<std::shared_ptr<platform::Image>, 3> starEmpty;
    std::shared_ptr<bitmap_text::Text> lblScore, textScore, lblHighScore, textHighScore, lblTotalScore,
        textTotalScore;
    std::shared_ptr<platform::ImageButton> btnMenu, btnReload, btnNext, btnUpload, btnWatch;
    std::shared_ptr<UploadDialog> uploadDialog;
    // Watching the play that just ended; set, the watch button shows above the others, and the owner
    // brings the dialog back with the no-argument show() when the watching is over.
    Callback onWatch;
    platform::TimerHandle showTimer;

    // What the last results show was given.
    game::LevelResult resultType() const { return result_; }
    bool isLastLevelResult() const { return lastLevel_; }
    int resultStars() const { return stars_; }
    int64_t resultScore() const { return score_; }

  private:
    friend std::shared_ptr<LevelResultDialog> newLevelResult(game::Application&, platform::Group*, Callback,
                                                             std::function<void(game::LevelResult)>);
    bool isCleared() const { return result_ == game::LevelResult::Won && !lastLevel_; }
    void applyVariant();
    void layoutRows();
    void showStar(int k, int n);  // the k-th of n star steps
    void burst(const platform::Image& star);
    void onAction(const std::string& name) override;
    Callback onNext_;
    std::function<void(game::LevelResult)> onReplay_;
    game::LevelResult result_ = game::LevelResult::Won;
    bool lastLevel_ = false;
    int stars_ = 0;
    int64_t score_ = 0;
    bool onWatchButton_ = false;  // the keys stand on the watch button, out of the row
};

// Each is made for the application of the screen that owns it.
std::shared_ptr<PauseDialog> newPause(game::Application& app, platform::Group* parent, Callback onResume,
                                      Callback onRestart);
std::shared_ptr<SettingDialog> newSettings(game::Application& app, platform::Group* parent, Callback onClose);
std::shared_ptr<MessageDialog> newMessage(game::Application& app, platform::Group* parent,
                                          const std::string& title, const std::string& message, int buttons);
std::shared_ptr<LevelResultDialog> newLevelResult(game::Application& app, platform::Group* parent,
                                                  Callback onNext,
                                                  std::function<void(game::LevelResult result)> onReplay);
std::shared_ptr<UploadDialog> newUpload(game::Application& app, platform::Group* parent);

}  // namespace dialogs
