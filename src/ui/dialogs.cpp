// What every dialog shares: the dimming layer, the pop-in and pop-out, the press look and the key focus.
#include "ui/dialogs.h"

#include "app/application.h"
#include "common/display_helpers.h"
#include "ui/buttons.h"
#include "platform/runtime.h"
#include "platform/trace.h"
#include "app/sounds.h"

namespace dialogs {

namespace {

constexpr double kPopInMs = 250;
constexpr double kPopOutMs = 50;
// Multiplied by the application's correction factors wherever it is used: with a factor of 1.2 the
// body grows from 0.012 to 1.2, so its proportions hold through the whole animation.
constexpr float kFoldedScale = 0.01f;  // the body's size, as a part of its resting size, while hidden

// Returning true marks the event as handled, which keeps a tap on the dimming layer from reaching
// what lies beneath.
bool swallow(platform::Event&) {
    return true;
}

}  // namespace

Dialog::~Dialog() = default;

// Inserts the dialog through shared_from_this(), so a shared_ptr must already own it: this cannot
// run from a constructor. The title and button helpers insert into view, so they come after it.
void Dialog::build(platform::Group* parent) {
    platform::Runtime& rt = platform::Runtime::current();
    game::Application& a = game::application();
    (parent ? parent : &rt.stage())->insert(shared_from_this());
    x = a.screenWidth * 0.5f;
    y = a.screenHeight * 0.5f;
    isVisible = false;

    // Made before view, so it lies behind the body; the other order would dim the body too.
    dimmer = platform::make<platform::Rect>(this, a.screenWidth, a.screenHeight);
    dimmer->setFillColor({0, 0, 0, 1});
    dimmer->alpha = 0.6f;

    view = platform::make<platform::Group>(this);
    view->scaleX = kFoldedScale * a.widthCorrection;
    view->scaleY = kFoldedScale * a.heightCorrection;
    view->alpha = 0;

    // Even while attached, the focus refuses keys in every state but Shown, so nothing can be
    // pressed during a pop-in or pop-out.
    keys_.isActive = [this] { return state_ == State::Shown; };
    keys_.onPress = [this](int index, const std::string& phase) { pressIndex(index, phase); };
}

void Dialog::makeTitle(const std::string& text, float size, float y) {
    bitmap_text::TextOptions o;
    o.size = size;
    o.base = -4;
    o.space = kWordSpace;
    o.align = "center";
    title = bitmap_text::newText(text, game::global().bmf.pleasantly, o);
    title->y = y;
    view->insert(title);
}

std::shared_ptr<platform::ImageButton> Dialog::addImageButton(const std::string& file, float w, float h,
                                                              float x, float y, const std::string& name) {
    // Made disabled, as the body is still folded; goLive() enables it through the entry added
    // below.
    auto b = buttons::newImageButton(
        *view, {.picture = file, .width = w, .height = h, .x = x, .y = y, .name = name, .enabled = false},
        [this](platform::ImageButton& self, platform::TouchEvent& e, bool inside) {
            press(self, e.phase, false, inside);
        });
    // The raw pointer stays valid because the same entry holds the button's shared_ptr. Capturing
    // x and y here gives press() a fixed resting place, whatever the press look does to the
    // button.
    pressables_.push_back({b, x, y, false, [raw = b.get()](bool on) { raw->setEnabled(on); }});
    return b;
}

std::shared_ptr<buttons::Button> Dialog::addTextButton(const buttons::ButtonOptions& options, float x, float y,
                                                     const std::string& name) {
    buttons::ButtonOptions o = options;
    // Replaces any onEvent the caller put in the options; the action goes through press() and the
    // button's name instead. This event carries no inside flag, so it is worked out from the
    // target's bounds on the screen.
    o.onEvent = [this](platform::TouchEvent& e) {
        if (!e.target) return;
        press(*e.target, e.phase, false, e.target->screenBounds().contains({e.x, e.y}));
    };
    auto b = buttons::newButton(o);
    b->x = x;
    b->y = y;
    b->name = name;
    b->setEnabled(false);
    view->insert(b);
    pressables_.push_back({b, x, y, true, [raw = b.get()](bool on) { raw->setEnabled(on); }});
    return b;
}

// Matches by address and gives null for an object that was not added as a button. The result
// points into pressables_, so adding another button can invalidate it.
Dialog::Pressable* Dialog::pressable(const platform::DisplayObject* object) {
    for (Pressable& p : pressables_)
        if (p.object.get() == object) return &p;
    return nullptr;
}

Callback Dialog::guard(Callback fn) {
    return platform::guarded(weak_from_this(), [fn = std::move(fn)] {
        if (fn) fn();
    });
}

// Leaves state_ alone, so popIn() has to follow: until then a hide() would still act on the old
// state.
bool Dialog::open() {
    if (state_ == State::PoppingIn || state_ == State::Shown) return false;
    pop_.cancel();
    // A show during the pop-out drops the callbacks that waited for it, since that hide never
    // finishes.
    hidden_.clear();
    // The dimming layer belongs to the dialog, so it never outlives `this`.
    display_helpers::claimListener("touch", dimmer, [this](platform::Event& e) {
        touchedDimming(static_cast<platform::TouchEvent&>(e).phase);
        return true;
    });
    display_helpers::claimListener("tap", dimmer, swallow);
    // Whatever the scene added since the dialog was made must not cover it.
    moveToTop();
    isVisible = true;
    key_controller::takeKeys(*this, key_controller::Layer::Popup);
    return true;
}

// The tween names only its targets, so a body caught halfway through a pop-out grows from the size
// it has. The state turns to Shown before the callbacks, and whenPoppedIn runs first so that
// onShown finds the buttons and keys live.
void Dialog::popIn(Callback whenPoppedIn, Callback onShown) {
    game::Application& a = game::application();
    state_ = State::PoppingIn;
    platform::Tween t;
    t.scaleX = a.widthCorrection;
    t.scaleY = a.heightCorrection;
    t.alpha = 1;
    t.time = kPopInMs;
    t.easing = platform::easing::inOutBack;
    // The animation ends quietly if the dialog leaves the display tree, so `this` is alive when it runs.
    t.onComplete = [this, whenPoppedIn = std::move(whenPoppedIn), onShown = std::move(onShown)] {
        state_ = State::Shown;
        platform::trace::line("dialog shown " + keyOwnerName());
        if (whenPoppedIn) whenPoppedIn();
        if (onShown) onShown();
    };
    pop_ = platform::Runtime::current().animations().animate(view, std::move(t));
}

void Dialog::goLive() {
    setButtonsEnabled(true);
    keys_.attach();  // forgets the choice and hides the cursor
}

void Dialog::setButtonsEnabled(bool enabled) {
    for (Pressable& p : pressables_)
        if (p.setEnabled) p.setEnabled(enabled);
}

void Dialog::holdKeys(key_controller::Owner& from) {
    key_controller::passKeys(from, *this, key_controller::Layer::Popup);
}

void Dialog::hide(Callback onHidden) {
    // Keys taken by holdKeys() before any show are given back here, as the state is still Hidden
    // then.
    if (state_ == State::Hidden) {
        key_controller::releaseKeys(*this);
        if (onHidden) onHidden();
        return;
    }
    // Queued before the check below, so a second hide() during the pop-out adds its callback to
    // the same animation instead of starting another.
    if (onHidden) hidden_.push_back(std::move(onHidden));
    if (state_ == State::PoppingOut) return;
    // Set before onHideStarted(), so a hide() called from there only queues its callback.
    state_ = State::PoppingOut;
    setButtonsEnabled(false);
    onHideStarted();
    keys_.detach();
    pop_.cancel();

    game::Application& a = game::application();
    platform::Tween t;
    t.scaleX = kFoldedScale * a.widthCorrection;
    t.scaleY = kFoldedScale * a.heightCorrection;
    t.alpha = 0;
    t.time = kPopOutMs;
    t.onComplete = [this] {
        // The state, keys and listeners are all settled before the callbacks run, so one of them
        // can open the dialog again at once.
        state_ = State::Hidden;
        key_controller::releaseKeys(*this);
        isVisible = false;
        display_helpers::releaseListener("touch", dimmer);
        display_helpers::releaseListener("tap", dimmer);
        // A callback may show this dialog again (or another), which starts a fresh list.
        std::vector<Callback> waiting = std::move(hidden_);
        // A moved-from vector has no guaranteed contents; clearing it makes the fresh list surely
        // empty.
        hidden_.clear();
        for (Callback& cb : waiting)
            if (cb) cb();
    };
    pop_ = platform::Runtime::current().animations().animate(view, std::move(t));
}

// The result ignores whether keys_ used the key: during a pop-in, too, keys stop here unless
// handsKeysDown is set.
bool Dialog::onKeyAction(const key_controller::KeyAction& e) {
    keys_.handle(e);
    return !handsKeysDown;
}

void Dialog::destroy() {
    key_controller::releaseKeys(*this);
    keys_.detach();
    display_helpers::releaseListener("touch", dimmer);
    display_helpers::releaseListener("tap", dimmer);
}

void Dialog::playClick() {
    sounds::playSound("click", sound_channels::channel::click, !clickYields_);
}

// Touches and keys meet here. Objects not in pressables_ are ignored, and only a Released step
// leads to the click and the action.
void Dialog::press(platform::DisplayObject& button, const std::string& phase, bool fromKey, bool inside) {
    Pressable* p = pressable(&button);
    if (!p) return;
    buttons::PressLook look{p->restX, p->restY};
    if (p->shifts) look.shift = buttons::kPressShift;
    const buttons::PressStep step = buttons::press(button, look, phase, inside);
    // A touch puts the arrow away, while a press made by a key keeps it on the chosen button.
    if (step == buttons::PressStep::Began && !fromKey) game::application().cursor.hide();
    if (step != buttons::PressStep::Released) return;
    playClick();
    onAction(button.name);
}

// Focus indices start at 1: with three buttons, 1 to 3 reach elements 0 to 2, and 0 or 4 does
// nothing. A key has no position, so it always counts as inside.
void Dialog::pressIndex(int index, const std::string& phase) {
    if (index < 1 || index > int(keys_.buttons.size())) return;
    if (auto b = keys_.buttons[size_t(index - 1)].lock()) press(*b, phase, true, true);
}

}  // namespace dialogs
