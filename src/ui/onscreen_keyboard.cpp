// The on-screen keyboard: its panel and keys, touching them, the buffer and the caret, opening and closing.
#include "ui/onscreen_keyboard.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/sound_channels.h"
#include "common/display_helpers.h"
#include "platform/device.h"
#include "platform/runtime.h"
#include "platform/text.h"

namespace onscreen_keyboard {

namespace {

// A held delete key waits 160 ms and then deletes every 70 ms, so the first repeated deletion
// comes 230 ms after the press.
constexpr double kDeleteRepeatDelayMs = 160, kDeleteRepeatMs = 70;
constexpr double kCaretBlinkMs = 250;
constexpr double kOpenDelayMs = 50, kOpenCloseMs = 150;
constexpr float kPreviewScale = 1.25f;

platform::Runtime& runtime() {
    return platform::Runtime::current();
}

std::string systemFont(const std::string& font) {
    return font.empty() ? runtime().resourcePath("fonts/DejaVuSans.ttf") : font;
}

// Shift and upper-casing touch only the ASCII letters.
std::string withCase(std::string_view text, bool upper) {
    // Works byte by byte. In UTF-8 the bytes of any other letter lie outside the ASCII range, so
    // they pass unchanged.
    std::string out(text);
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

// The caret is an object of its own beside the text. While a text is bound it sits in that text's
// group, and on closing it returns to the keyboard's view; the font is kept to tell when another
// text needs a new caret.
struct Keyboard::Caret {
    std::shared_ptr<platform::DisplayObject> view;
    bitmap_text::FontHandle font;  // none: a system-font caret
    platform::TimerHandle blink;
};

std::shared_ptr<Keyboard> Keyboard::create(Options options) {
    std::shared_ptr<Keyboard> k(new Keyboard(std::move(options)));
    k->buildPanel();
    auto& rt = runtime();
    Keyboard* self = k.get();
    // The view belongs to the keyboard, so while it is in the tree the keyboard is alive.
    rt.addEventListener(
        "key",
        [self](platform::Event& e) {
            // Both this listener and the one for typed text return false, so the event goes on to
            // other listeners.
            self->onTypingKey(static_cast<platform::KeyEvent&>(e));
            return false;
        },
        k->view_);
    rt.addEventListener(
        "text",
        [self](platform::Event& e) {
            self->onTypedText(static_cast<platform::TextEvent&>(e).text);
            return false;
        },
        k->view_);
    // Bitmap labels are corrected for a stretched screen when drawn: a new window shape draws them again.
    rt.addEventListener(
        "resize",
        [self](platform::Event&) {
            self->followScreenShape();
            return false;
        },
        k->view_);
    // This hook holds a bare pointer and is not tied to the view, so the destructor has to empty
    // it.
    key_controller::setTypingKeys([self](const platform::KeyEvent& raw) { return self->takesTypingKey(raw); });
    return k;
}

Keyboard::Keyboard(Options options) : options_(std::move(options)) {}

Keyboard::~Keyboard() {
    key_controller::setTypingKeys({});
    if (isTyping()) runtime().device().setTextInput(false);
    // The catcher is a child of the stage, not of the view, and its listener uses this keyboard,
    // so it must be taken out separately.
    if (screenCatcher_) screenCatcher_->remove();
    if (view_) view_->remove();
}

// ---- Building

void Keyboard::buildPanel() {
    auto& rt = runtime();
    float W = rt.screenWidth(), H = rt.screenHeight(), p = options_.padding;
    platform::Group* parent = options_.parent ? options_.parent : &rt.stage();
    view_ = platform::make<platform::Group>(parent);
    // Closed, the view rests half a screen lower and transparent; show() slides it to 0, and
    // hide() brings it back to this same height.
    view_->y = H / 2;
    view_->alpha = 0;
    view_->isVisible = false;  // closed, it neither draws nor takes touches
    // With a height of 550 and a padding of 5 the top is 3 * 100 - 10 = 290, so the panel is 260
    // high with its centre at 420.
    float top = 3 * std::floor(H / 5.5f) - 2 * p;
    panel_ = platform::make<platform::Rect>(view_.get(), W, H - top);
    panel_->x = W / 2;
    panel_->y = (top + H) / 2;
    panel_->setFillColor(options_.colorBgKeyboard);
    // Touches on the gaps between keys end at the panel; passed on, they would reach the screen
    // catcher and close the keyboard.
    auto swallow = [](platform::Event&) { return true; };
    panel_->addEventListener("touch", swallow);
    panel_->addEventListener("tap", swallow);
    keysGroup_ = platform::make<platform::Group>(view_.get());

    preview_ = platform::make<platform::Group>(view_.get());
    preview_->isVisible = false;
    preview_->scaleX = preview_->scaleY = kPreviewScale;
    // The two rectangles have no size yet; showPreview gives them that of the pressed key each
    // time.
    previewBack_ = platform::make<platform::Rect>(preview_.get(), 0.f, 0.f);
    previewBack_->setFillColor(options_.colorBgKeyboard);
    previewFace_ = platform::make<platform::Rect>(preview_.get(), 0.f, 0.f);
    previewFace_->setFillColor(options_.colorKeypress);

    // Below everything, so that it takes only the touches no object takes.
    screenCatcher_ = std::make_shared<platform::Rect>(W, H);
    screenCatcher_->x = W / 2;
    screenCatcher_->y = H / 2;
    // It is never drawn. Whether it takes touches is decided by catchScreenTouches through
    // takesHiddenTouches.
    screenCatcher_->isVisible = false;
    screenCatcher_->addEventListener("touch", [this](platform::Event& e) {
        auto& t = static_cast<platform::TouchEvent&>(e);
        if (t.phase == "ended") hide();
        return true;
    });
    screenCatcher_->addEventListener("tap", swallow);
}

// applyShift makes all the key labels anew with the current correction. The preview's label is
// only dropped, as showPreview makes another when it finds none.
void Keyboard::followScreenShape() {
    applyShift();
    if (auto k = highlighted()) k->face->setFillColor(kHighlight);
    if (previewLabel_) previewLabel_->remove();
    previewLabel_.reset();
}

float Keyboard::sizeStep() const {
    return options_.bmfFont ? 15.f : 3.f;
}

// A bitmap font of normal size 60 gives 30 for small, 45 for medium and 75 for large. Any other
// name, the empty one included, gives the normal size.
float Keyboard::labelSize(const std::string& size) const {
    float normal = options_.bmfFont ? options_.bmfSize : options_.fontSize;
    float step = sizeStep();
    if (size == "small") return normal - 2 * step;
    if (size == "medium") return normal - step;
    if (size == "large") return normal + step;
    return normal;
}

void Keyboard::showLayout(const std::string& name) {
    // Leaving the same layout alone keeps its key objects and the navigation. A change of shift
    // therefore needs its own call of applyShift.
    if (name == shownLayout_) return;
    buildLayout(name);
    resetNavigation();
}

void Keyboard::buildLayout(const std::string& name) {
    hidePreview();
    // The old keys leave the display tree before their rows are cleared; the name is recorded even
    // for a layout without keys, which leaves the panel empty.
    for (auto& row : rows_)
        for (auto& key : row) key->group->remove();
    rows_.clear();
    shownLayout_ = name;
    auto& rt = runtime();
    float W = rt.screenWidth(), p = options_.padding;
    const Layout& keys = layout(name);
    if (keys.empty()) return;
    float top = panel_->y - panel_->rectHeight / 2;
    // The rows share the panel's height less the padding at both ends: 260 with a padding of 5 and
    // four rows gives 62.5 each.
    float rowHeight = (panel_->rectHeight - 2 * p) / static_cast<float>(keys.size());
    for (size_t r = 0; r < keys.size(); ++r) {
        std::vector<std::shared_ptr<Key>> row;
        float x = 0, y = top + p + rowHeight * static_cast<float>(r);
        for (const KeyDefinition& def : keys[r]) {
            row.push_back(buildKey(def, x, y, rowHeight));
            x += W * def.widthPercent / 100;
        }
        // Narrower rows stand centred.
        for (auto& key : row) key->group->x += (W - x) / 2;
        rows_.push_back(std::move(row));
    }
    // buildKey makes keys without labels; this draws them and gives a shift key its colour.
    applyShift();
}

std::shared_ptr<Keyboard::Key> Keyboard::buildKey(const KeyDefinition& def, float x, float y,
                                                  float rowHeight) {
    // The touch area fills the whole cell while the face is smaller by the padding on every side,
    // so neighbouring keys leave no dead strip between them.
    float w = runtime().screenWidth() * def.widthPercent / 100, p = options_.padding;
    auto key = std::make_shared<Key>();
    key->def = def;
    key->group = platform::make<platform::Group>(keysGroup_.get());
    key->group->x = x + w / 2;
    key->group->y = y + rowHeight / 2;
    key->area = platform::make<platform::Rect>(key->group.get(), w, rowHeight);
    // The touch area is never drawn; it takes touches while the keyboard is visible.
    key->area->isVisible = false;
    key->area->takesHiddenTouches = true;
    key->face = platform::make<platform::Rect>(key->group.get(), std::max(0.f, w - 2 * p),
                                               std::max(0.f, rowHeight - 2 * p));
    key->face->setFillColor(options_.colorKey);
    // The colour the face returns to after a press or a highlight; applyShift changes it for the
    // shift key.
    key->resting = options_.colorKey;
    // The keys belong to the keyboard: while one takes touches, the keyboard is alive.
    std::weak_ptr<Key> weakKey = key;
    // The key owns its area, and the area owns this listener, so a strong pointer to the key here
    // would keep it alive after its layout is gone.
    key->area->addEventListener("touch", [this, weakKey](platform::Event& e) {
        auto k = weakKey.lock();
        return k && onKeyTouch(k, static_cast<platform::TouchEvent&>(e));
    });
    return key;
}

// Brings all keys in line with isShifted_ and shiftLocked_. Call it after changing either, and
// after building a layout.
void Keyboard::applyShift() {
    for (auto& row : rows_) {
        for (auto& key : row) {
            drawLabel(*key);
            if (key->def.action != KeyCommand::Shift) continue;
            key->resting = isShifted_ ? options_.colorShiftKey : options_.colorKey;
            // A highlighted shift key keeps the highlight; its resting face comes back when it is left.
            if (key != highlighted()) key->face->setFillColor(key->resting);
            // Locked, the arrow stands on a bar, as caps lock does on a phone.
            if (key->lockMark) key->lockMark->isVisible = shiftLocked_;
            // The bar is made at the first lock and afterwards only shown or hidden. Keys of a new
            // layout start without one, so it is made again if shift is still locked.
            if (shiftLocked_ && !key->lockMark) {
                const float w = key->face->rectWidth * 0.3f, h = std::max(3.f, key->face->rectHeight * 0.07f);
                key->lockMark = platform::make<platform::Rect>(key->group.get(), w, h);
                key->lockMark->y = key->face->rectHeight * 0.3f;
                key->lockMark->setFillColor(options_.textColor);
            }
        }
    }
}

void Keyboard::drawLabel(Key& key) {
    const KeyDefinition& def = key.def;
    // Without drawLowerCase the label follows shift. When it is true the label is drawn as
    // written, and when it is false it is drawn in capitals whatever shift says: "a" then reads
    // "A", one size step smaller.
    bool upper = def.drawLowerCase ? !*def.drawLowerCase : isShifted_;
    std::string text = def.drawLowerCase.value_or(false) ? def.label : withCase(def.label, upper);
    float size = labelSize(def.size) - (upper ? sizeStep() : 0);
    if (key.label) key.label->remove();
    key.label = makeLabel(text, size);
    if (options_.bmfFont) {
        key.label->x = options_.xOffset;
        key.label->y = options_.yOffset;
    }
    key.group->insert(key.label);
}

// Gives a system or a bitmap text, depending on whether a bitmap font is set. showPreview later
// tells the two apart by a cast, so a third kind of label would need a change there too.
std::shared_ptr<platform::DisplayObject> Keyboard::makeLabel(const std::string& text, float size) const {
    const platform::Color& c = options_.textColor;
    if (!options_.bmfFont) {
        auto label = std::make_shared<platform::Text>(text, systemFont(options_.font), size);
        label->setFillColor(c);
        return label;
    }
    bitmap_text::TextOptions t;
    t.size = size;
    t.align = "center";
    auto label = bitmap_text::newText(text, options_.bmfFont, t);
    // Centred on its line rather than on its glyphs, so that every label keeps the same baseline.
    label->childrenFollowAnchor = false;
    label->setFillColor(c.r, c.g, c.b, c.a);
    display_helpers::AspectCorrection s = display_helpers::aspectCorrection();
    label->scaleX = s.rx;
    label->scaleY = s.ry;
    return label;
}

// ---- Touching a key

bool Keyboard::onKeyTouch(const std::shared_ptr<Key>& key, platform::TouchEvent& e) {
    auto& in = runtime().input();
    if (e.phase == "began") {
        // A keyboard on its way down types nothing more: what it held has gone to the input.
        if (closing_ && !closing_.isDone()) return true;
        // With the focus on the area, the key also hears the moves that leave it, which the check
        // of inside below depends on.
        in.setFocus(key->area, e.id);
        key->holdsTouch = true;
        pressKey(*key);
        return true;
    }
    // Once the finger has slid off, the key no longer holds the touch: coming back over it neither
    // presses it again nor types.
    if (!key->holdsTouch) return true;
    bool inside = key->area->screenBounds().contains({e.x, e.y});
    if (e.phase == "moved") {
        // The key lets go, but keeps the rest of the touch: its release, wherever it ends, does nothing (not
        // even close the keyboard when it ends over the game).
        if (!inside) letGo(*key);
        return true;
    }
    if (e.phase == "ended" || e.phase == "cancelled") {
        // The key is released first because its action may replace the whole layout. letGo leaves
        // deleteRepeating_ as it is, since actKey still has to read it.
        letGo(*key);
        in.setFocus(nullptr, e.id);
        if (inside) actKey(*key);
    }
    return true;
}

void Keyboard::pressKey(Key& key) {
    key.holdsTouch = true;
    key.face->setFillColor(options_.colorKeypress);
    if (key.def.action == KeyCommand::Backspace) startDeleteRepeat();
    // Only keys that type their own label are previewed, and only while a text is bound.
    if (key.def.action == KeyCommand::None && !key.def.input && input_) showPreview(key);
    // The caret stands still while a key is held; letGo starts it blinking again.
    stopBlink();
    sendKeyEvent("press");
}

// Undoes what pressKey set up without doing the key's action, so it also serves a finger that
// slides away.
void Keyboard::letGo(Key& key) {
    key.holdsTouch = false;
    key.face->setFillColor(key.resting);
    hidePreview();
    deleteRepeat_.cancel();  // whether a released delete key still deletes is the release's to say
    startBlink();
}

// Does the action of a released key. The layout keys record their choice in layoutName_, which
// show() uses when the keyboard opens again.
void Keyboard::actKey(Key& key) {
    switch (key.def.action) {
        case KeyCommand::Shift:
            // Shift goes on into the letters case, as it leads to the letter layout from wherever
            // it is tapped.
            tapShift();
            [[fallthrough]];
        case KeyCommand::Letters:
            layoutName_ = "alpha1";
            showLayout(layoutName_);
            // showLayout does nothing when the letters are already shown, so a tap on shift would
            // not reach the labels without this call.
            applyShift();
            sendKeyEvent("release", "action", layoutName_);
            break;
        case KeyCommand::Symbols:
        case KeyCommand::SymbolPage2:
            layoutName_ = key.def.action == KeyCommand::Symbols ? "symbol1" : "symbol2";
            showLayout(layoutName_);
            sendKeyEvent("release", "action", layoutName_);
            break;
        case KeyCommand::Backspace:
            // A hold that has gone over to repeating gets no further deletion from its release.
            if (!deleteRepeating_) deleteChar();
            stopDeleteRepeat();
            sendKeyEvent("release", "action", "backspace");
            break;
        case KeyCommand::Enter:
            // hide() hands the buffer to the text and unbinds it, so a listener for "enter" finds
            // the text already complete.
            hide();
            sendKeyEvent("release", "action", "enter");
            break;
        default:
            // A key types its input if it has one and its label otherwise. Without shift, withCase
            // turns ASCII capitals into small letters too.
            type(withCase(key.def.input.value_or(key.def.label), isShifted_));
            // A shift that is not locked lasts for one key.
            if (isShifted_ && !shiftLocked_) {
                isShifted_ = false;
                applyShift();
            }
            break;
    }
    if (options_.tapSound) sound_channels::playAudio(options_.tapSound);
}

// Off -> on for one letter; on, a second tap soon after locks it and a later one turns it off; locked ->
// off.
void Keyboard::tapShift() {
    const double now = runtime().now();
    if (shiftLocked_ || !isShifted_) {
        // Reads the lock before it is cleared: from off this switches shift on, and from locked it
        // switches it off.
        isShifted_ = !shiftLocked_;
        shiftLocked_ = false;
    } else if (now - lastShiftTap_ <= kShiftDoubleTapMs) {
        shiftLocked_ = true;
    } else {
        isShifted_ = false;
    }
    // Kept for every tap, so the next one measures its distance from this tap and not from the
    // first.
    lastShiftTap_ = now;
}

// Character by character: one the bound text cannot draw, or one that would pass its limit, is not taken,
// and the text is told so.
void Keyboard::type(std::string_view text) {
    // The limit counts bytes, not characters, and the smaller of the keyboard's own and the text's
    // applies.
    const size_t limit = std::min(kMaxBufferBytes, input_ && input_->maxBytes ? *input_->maxBytes : SIZE_MAX);
    // Cleaned without a length limit, so that the loop itself meets the character that is too much
    // and can report it.
    const std::string clean = cleanTypedText(text, SIZE_MAX);
    std::string taken;
    bool refused = false;
    for (std::string_view ch : characters(clean)) {
        // Stops at the first character that does not fit. With a limit of 10 and 8 bytes in the
        // buffer, "aéb" gives only "a": the two bytes of "é" would make 11, and "b" is dropped
        // though it alone would fit.
        if (buffer_.size() + taken.size() + ch.size() > limit) {
            refused = true;
            break;
        }
        // Unlike a full buffer, a character the font lacks is left out and the loop goes on with
        // the next.
        if (input_ && !input_->canDraw(ch))
            refused = true;
        else
            taken += ch;
    }
    // One event for the whole call, however many characters were refused; those that were taken
    // still go in.
    if (refused) sendUserInput("refused");
    if (taken.empty()) return;
    buffer_ += taken;
    redrawInput();
    sendKeyEvent("release", "key", taken);
}

// The event goes to the view, where addEventListener registers the keyboard's listeners.
void Keyboard::sendKeyEvent(const std::string& phase, const std::string& field, const std::string& value) {
    nlohmann::json data{{"phase", phase}};
    if (!field.empty()) data[field] = value;
    platform::CustomEvent e("keyEvent", std::move(data));
    view_->dispatchEvent(e);
}

void Keyboard::sendUserInput(const std::string& status) {
    // These events go to the bound text's own view, so they must be sent before input_ is reset.
    if (!input_) return;
    platform::CustomEvent e("userInput", {{"status", status}});
    input_->view()->dispatchEvent(e);
}

platform::ListenerId Keyboard::addEventListener(const std::string& name, platform::Listener fn) {
    return view_->addEventListener(name, std::move(fn));
}

bool Keyboard::removeEventListener(platform::ListenerId id) {
    return view_->removeEventListener(id);
}

// ---- The buffer

void Keyboard::setBuffer(std::string_view text) {
    // Sets the buffer only; the bound text keeps what it shows until the next redrawInput.
    buffer_ = std::string(text);
    placeCaret();
}

void Keyboard::clearBuffer() {
    buffer_.clear();
    if (input_) input_->setText("");
    placeCaret();
}

void Keyboard::deleteChar() {
    if (buffer_.empty()) return;
    // The last character goes as a whole, with all its bytes. The check for an empty buffer must
    // come first, as there would be no last character to measure.
    buffer_.resize(buffer_.size() - characters(buffer_).back().size());
    redrawInput();
}

void Keyboard::redrawInput() {
    // The text is set before the caret is placed, since the caret's position comes from the text's
    // shown width.
    if (input_) input_->setText(buffer_);
    placeCaret();
}

void Keyboard::startDeleteRepeat() {
    // Also clears the flag of an earlier hold, so that a short tap deletes its one character on
    // release.
    stopDeleteRepeat();
    auto& timers = runtime().timers();
    deleteRepeat_ = timers.after(
        kDeleteRepeatDelayMs,
        [this, &timers](platform::TimerEvent&) {
            deleteRepeating_ = true;
            // The repeating timer takes over the handle of the delay, so a single cancel stops
            // whichever of the two is running.
            deleteRepeat_ = timers.every(
                kDeleteRepeatMs, [this](platform::TimerEvent&) { deleteChar(); }, 0, view_);
        },
        view_);
}

void Keyboard::stopDeleteRepeat() {
    deleteRepeat_.cancel();
    deleteRepeating_ = false;
}

// ---- Key preview

void Keyboard::showPreview(const Key& key) {
    previewBack_->rectWidth = key.area->rectWidth;
    previewBack_->rectHeight = key.area->rectHeight;
    previewFace_->rectWidth = key.face->rectWidth;
    previewFace_->rectHeight = key.face->rectHeight;
    if (!previewLabel_) {
        // Made once, at the size of the first key shown; afterwards only its text changes.
        previewLabel_ = makeLabel(key.def.label, labelSize(key.def.size));
        preview_->insert(previewLabel_);
    } else if (auto* bmf = dynamic_cast<bitmap_text::Text*>(previewLabel_.get())) {
        bmf->setText(key.def.label);
    } else {
        static_cast<platform::Text&>(*previewLabel_).setText(key.def.label);
    }
    float W = runtime().screenWidth();
    float halfWidth = key.area->rectWidth * kPreviewScale / 2;
    // Keeps the enlarged preview on the screen: a key 100 wide with its centre at 50 has a preview
    // 125 wide, which is moved to 62.5.
    preview_->x = std::clamp(key.group->x, halfWidth, W - halfWidth);
    // The preview's centre lies half its enlarged height above the key's top, so it stands
    // directly on the key.
    preview_->y = key.top() - key.area->rectHeight * kPreviewScale / 2;
    preview_->isVisible = true;
    preview_->moveToTop();
}

void Keyboard::hidePreview() {
    if (preview_) preview_->isVisible = false;
}

// ---- Caret

void Keyboard::makeCaret() {
    // Needs a bound text. The caret is made anew only when the font differs from that of the last
    // one; its colour is taken from the text at every call.
    bitmap_text::FontHandle font = input_->bmfFont();
    if (!caret_ || caret_->font != font || !caret_->view) {
        if (caret_) {
            caret_->blink.cancel();
            if (caret_->view) caret_->view->remove();
        }
        caret_ = std::make_unique<Caret>();
        caret_->font = font;
        if (font) {
            auto bar = bitmap_text::newText("|", font);
            bar->childrenFollowAnchor = false;  // its origin at its left edge, on the line's middle
            caret_->view = bar;
        } else {
            caret_->view = std::make_shared<platform::Text>("|", systemFont(""), 16.f);
        }
        caret_->view->anchorX = 0;
        caret_->view->anchorY = 0.5f;
    }
    const platform::Color& c = input_->color;
    if (auto* bmf = dynamic_cast<bitmap_text::Text*>(caret_->view.get())) {
        bmf->setSize(input_->fontSize());
        bmf->setFillColor(c.r, c.g, c.b, c.a);
    } else {
        static_cast<platform::Text&>(*caret_->view).setFillColor(c);
    }
}

void Keyboard::placeCaret() {
    if (!input_ || !caret_ || !caret_->view) return;
    auto& text = *input_->view();
    float caretWidth = caret_->view->width() * caret_->view->scaleX;
    // Aligning comes before the text's position is read, because the caret's width counts in the
    // box and the text may move.
    if (input_->widthBox) input_->alignInBox(caretWidth);
    caret_->view->x = text.x + input_->shownWidth();
    caret_->view->y = text.y;
}

// The first tick, at 250 ms, leaves the caret visible and the second, at 500 ms, hides it, so it
// is seen for a moment before it starts to blink.
void Keyboard::startBlink() {
    if (!caret_ || !caret_->view || !input_) return;
    caret_->blink.cancel();
    caret_->view->isVisible = true;
    auto view = caret_->view;
    caret_->blink = runtime().timers().every(
        kCaretBlinkMs, [view](platform::TimerEvent& e) { view->isVisible = e.count % 2 == 1; }, 0, view);
}

void Keyboard::stopBlink() {
    if (!caret_ || !caret_->view) return;
    caret_->blink.cancel();
    caret_->view->isVisible = true;
}

void Keyboard::hideCaret() {
    if (!caret_ || !caret_->view) return;
    caret_->blink.cancel();
    caret_->view->isVisible = false;
    // Taken back into the keyboard's view, so that it does not stay behind in the group of a text
    // no longer bound.
    view_->insert(caret_->view);
}

// ---- Binding, opening and closing

void Keyboard::registerInput(const std::shared_ptr<platform::DisplayObject>& target,
                             const std::shared_ptr<TextObject>& text) {
    if (!target || !text) return;
    std::weak_ptr<TextObject> weakText = text;
    // The listener keeps neither the text alive nor acts without the keyboard: the text is held
    // weakly, and the call is guarded by the view.
    auto bind = platform::guarded(view_, [this, weakText] {
        if (auto t = weakText.lock(); t && t->enabled) bindInput(t);
    });
    target->addEventListener("touch", [bind](platform::Event& e) mutable {
        if (static_cast<platform::TouchEvent&>(e).phase == "ended") bind();
        // The touch is taken here, so it does not go on to the screen catcher, whose answer to a
        // release is to close the keyboard.
        return true;
    });
}

void Keyboard::bindInput(const std::shared_ptr<TextObject>& text) {
    if (!text) return;
    // Going from one text to another while the keyboard is up: the old text gets its buffer and
    // its "hide" before the new one takes its place.
    if (input_ && input_ != text) {
        input_->setText(buffer_);
        sendUserInput("hide");
        buffer_.clear();
        input_.reset();
    }
    input_ = text;
    buffer_ = text->buffer;
    // The text must be bound by now, since show() lays out the keys and turns on text input only
    // when there is one.
    show();
    makeCaret();
    // The caret joins the text's own group, so placeCaret can use the text's coordinates directly.
    if (auto* group = input_->view()->parent()) group->insert(caret_->view);
    redrawInput();
    startBlink();
}

void Keyboard::show() {
    auto& rt = runtime();
    // A closing still on its way would make the view invisible at its end, over the newly opened
    // keyboard.
    closing_.cancel();
    // While an opening is running a second call starts no other; it only resets the navigation and
    // takes the keys again.
    if (!opening_ || opening_.isDone()) {
        catchScreenTouches(true);
        view_->isVisible = true;
        view_->moveToTop();
        if (input_) {
            showLayout(layoutName_);
            sendUserInput("show");
            rt.device().setTextInput(true);
        }
        platform::Tween t;
        t.y = 0;
        t.alpha = 1;
        t.delay = kOpenDelayMs;
        t.time = kOpenCloseMs;
        t.onComplete = [this] {
            // isOpen_ becomes true only when the slide has ended, whereas hide() clears it at
            // once.
            isOpen_ = true;
            if (options_.onShow) options_.onShow();
        };
        opening_ = rt.animations().animate(view_, t);
    }
    resetNavigation();
    key_controller::takeKeys(*this, key_controller::Layer::Keyboard);
    listening_ = true;
}

void Keyboard::hide() {
    auto& rt = runtime();
    opening_.cancel();
    if (!closing_ || closing_.isDone()) {
        catchScreenTouches(false);
        if (input_) {
            // The order matters: the text gets its buffer, then hears "hide", and only then is let
            // go.
            input_->setText(buffer_);
            sendUserInput("hide");
            input_.reset();
        }
        rt.device().setTextInput(false);
        hideCaret();
        isOpen_ = false;
        platform::Tween t;
        t.y = rt.screenHeight() / 2;
        t.alpha = 0;
        t.time = kOpenCloseMs;
        t.onComplete = [this] {
            // The view stays visible while it slides away; until then onKeyTouch takes new touches
            // on the keys without typing.
            view_->isVisible = false;
            if (options_.onHide) options_.onHide();
        };
        closing_ = rt.animations().animate(view_, t);
    }
    // Done on every call, even when a closing is already running, so no highlight, repeat or hold
    // on the keys outlasts it.
    if (auto k = highlighted()) k->face->setFillColor(k->resting);
    navigationRepeat_.cancel();
    stopDeleteRepeat();
    okHeld_ = false;
    key_controller::releaseKeys(*this);
    listening_ = false;
}

void Keyboard::catchScreenTouches(bool on) {
    // Inserted at index 0 at each opening, so it lies below all else on the stage. Switching off
    // leaves it there and only stops it from taking touches.
    if (on) runtime().stage().insert(0, screenCatcher_);
    screenCatcher_->takesHiddenTouches = on;
}

}  // namespace onscreen_keyboard
