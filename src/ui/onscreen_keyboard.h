// The game's own on-screen keyboard, and the one-line text box it types into. A name can be entered by
// touch, with a remote's arrows and select key, or typed on a computer's keyboard.
//
// A text box (or any touch target registered with a text object) binds its text to the keyboard when it
// is touched and opens it; what is typed goes into the keyboard's buffer and is mirrored into the bound text
// at once. The keyboard sends "keyEvent" events on its view; the bound text sends "userInput" events
// (status "show" and "hide", and "refused" when a typed character was not taken because the text cannot
// draw it or has no room for it), which a text box passes on as its own, shaking at a refusal.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/key_controller.h"
#include "ui/bitmap_text.h"
#include "platform/animation.h"
#include "platform/display.h"
#include "platform/mixer.h"
#include "platform/timers.h"

namespace onscreen_keyboard {

// What kind of key it is (descriptive only).
enum class KeyKind { Input, Control, Modifier, Special };
// What a key that types nothing does.
enum class KeyCommand { None, Letters, Symbols, Shift, Backspace, Enter, SymbolPage2 };

struct KeyDefinition {
    std::string label;
    KeyKind kind = KeyKind::Input;
    float widthPercent = 10;  // of the keyboard's width
    KeyCommand action = KeyCommand::None;
    std::optional<std::string> input;  // typed instead of the label
    std::string size;                  // "small", "medium", "large"; empty is normal
    // true: drawn as written; false: always upper case at the reduced size; none: follows shift.
    std::optional<bool> drawLowerCase;
};
using Row = std::vector<KeyDefinition>;
using Layout = std::vector<Row>;

// "alpha1", "symbol1", "symbol2"; an unknown name gives an empty layout.
const Layout& layout(const std::string& name);

// The face of the key that the remote's arrows have reached.
inline constexpr platform::Color kHighlight{155 / 255.f, 155 / 255.f, 155 / 255.f, 1};

// The most the buffer takes: a name, with room to spare.
inline constexpr size_t kMaxBufferBytes = 1000;

// Shift types one capital; tapped twice within this time it locks, as on a phone.
inline constexpr double kShiftDoubleTapMs = 400;

// The buffer's characters, cut by their lead bytes; deleting counts them this way.
std::vector<std::string_view> characters(std::string_view text);
// Typed or pasted text made safe for a one-line buffer: control characters and broken UTF-8 sequences go,
// and at most `maxBytes` bytes are kept, never splitting a character.
std::string cleanTypedText(std::string_view text, size_t maxBytes);

struct Options {
    platform::SoundHandle tapSound;  // played when a key is released inside it
    float padding = 3;
    float radiusKey = 0;
    platform::Color colorKey{75 / 255.f, 75 / 255.f, 75 / 255.f, 1};
    platform::Color colorBgKeyboard{15 / 255.f, 15 / 255.f, 15 / 255.f, 1};
    platform::Color colorKeypress{28 / 255.f, 180 / 255.f, 240 / 255.f, 1};
    platform::Color colorShiftKey{100 / 255.f, 200 / 255.f, 100 / 255.f, 1};
    bitmap_text::FontHandle bmfFont;  // none: labels in the system font
    float bmfSize = 100;
    float xOffset = 0, yOffset = 0;
    std::string font;  // a font file's absolute path; empty: the system's font
    float fontSize = 20;
    platform::Color textColor{1, 1, 1, 1};
    std::function<void()> onShow, onHide;
    platform::Group* parent = nullptr;  // none: the stage
    // The action that presses the lit key; none: no action does.
    std::optional<key_controller::Action> keyControllerOk;
};

// The text a keyboard types into: a bitmap or system-font text that keeps the real text in `buffer`.
class TextObject {
  public:
    struct Options {
        bitmap_text::FontHandle bmfFont;
        float bmfSize = 100;
        std::optional<float> base, space, lineHeight;
        std::string align = "left";
        std::optional<float> widthText;
        std::string font;  // empty: the system's font
        float fontSize = 16;
    };
    explicit TextObject(const Options& options);

    std::string buffer;
    std::string type = "text";
    platform::Color color{0, 0, 0, 1};
    std::optional<float> widthBox;  // in a text box: the width of the visible area
    bool enabled = true;            // whether a touch on its target binds it
    // The most bytes typing may bring it to; a character that would pass them is not taken.
    std::optional<size_t> maxBytes;

    const std::string& textKind() const { return bmf_ ? bitfont : plain; }
    const std::shared_ptr<platform::DisplayObject>& view() const { return view_; }
    bitmap_text::FontHandle bmfFont() const { return bmf_ ? bmf_->font() : nullptr; }
    float fontSize() const { return bmf_ ? bmf_->size() : fontSize_; }
    // Whether the text shows this character: a bitmap font only shows what it has a glyph for.
    bool canDraw(std::string_view character) const;

    void setText(std::string_view text);
    const std::string& getText() const { return buffer; }
    void setTextColor(float r = 0, float g = 0, float b = 0, float a = 1);
    // The shown text's width in its parent's units.
    float shownWidth() const;
    // Places the text in its text box: left-aligned while it and `reserve` fit, else ending `reserve` short
    // of the right edge.
    void alignInBox(float reserve);

    static inline const std::string bitfont = "bitfont", plain = "text";

  private:
    std::shared_ptr<bitmap_text::Text> bmf_;
    std::shared_ptr<platform::DisplayObject> view_;
    float fontSize_ = 16;
};

class Keyboard;

// A one-line box the keyboard types into: a white background that takes the touch, and a clipping
// container holding the text.
class TextBox : public platform::Group {
  public:
    struct Options {
        std::shared_ptr<Keyboard> keyboard;
        float width = 100, height = 30, padding = 10;
        std::string type = "text";
        bool hideBackground = false;
        std::optional<size_t> maxBytes;  // see TextObject
        TextObject::Options text;        // fontSize defaults to 16 here too
    };

    std::shared_ptr<platform::Rect> bg;
    std::shared_ptr<platform::Container> container;
    std::shared_ptr<TextObject> text;

    void setEnabled(bool enabled) { text->enabled = enabled; }
    void setText(std::string_view t) { text->setText(t); }
    const std::string& getText() const { return text->getText(); }
    void setBackgroundColor(float r = 1, float g = 1, float b = 1, float a = 1);
    void setTextColor(float r = 0, float g = 0, float b = 0, float a = 1) { text->setTextColor(r, g, b, a); }
    // As a touch released on the background: binds the box and opens the keyboard, if enabled.
    void setFocus();
    // The sign that a typed character was not taken: the text shakes sideways for a moment.
    void shake();
    static constexpr double kShakeMs = 240;

  private:
    friend std::shared_ptr<TextBox> newTextBox(const Options& options);
    std::weak_ptr<Keyboard> keyboard_;
    platform::AnimationHandle shake_;
};

// Nothing without a keyboard.
std::shared_ptr<TextBox> newTextBox(const TextBox::Options& options);

class Keyboard : public key_controller::Owner {
  public:
    // Hidden, with the panel and an empty key group; the keys are built at the first opening for an input.
    static std::shared_ptr<Keyboard> create(Options options);
    ~Keyboard() override;

    void show();
    void hide();
    // A touch released on the target while the text is enabled binds the text and opens the keyboard.
    void registerInput(const std::shared_ptr<platform::DisplayObject>& target,
                       const std::shared_ptr<TextObject>& text);
    // What such a touch does.
    void bindInput(const std::shared_ptr<TextObject>& text);

    const std::string& getBuffer() const { return buffer_; }
    void setBuffer(std::string_view text);  // the bound text is not redrawn
    void clearBuffer();
    void clearInput() { input_.reset(); }
    void deleteChar();

    // Listeners of "keyEvent" (a platform::CustomEvent whose data has "phase" and "action" or "key").
    platform::ListenerId addEventListener(const std::string& name, platform::Listener fn);
    bool removeEventListener(platform::ListenerId id);

    bool isOpen() const { return isOpen_; }
    // On for the next letter, or locked by a double tap until shift is tapped again.
    bool isShifted() const { return isShifted_; }
    bool isShiftLocked() const { return shiftLocked_; }
    const std::string& layoutName() const { return layoutName_; }
    std::shared_ptr<TextObject> input() const { return input_; }
    const std::shared_ptr<platform::Group>& view() const { return view_; }
    const Options& options() const { return options_; }
    // The highlighted key's label as written in its layout, "" when none.
    std::string highlightedLabel() const;
    // Where a key of the shown layout stands on the screen (its centre), for tests and tools.
    std::optional<platform::Point> keyCentre(const std::string& label) const;

    // Key owner: the remote's arrows move the highlight; select presses the highlighted key.
    bool onKeyAction(const key_controller::KeyAction& action) override;
    bool backPressed() override;
    void keysTaken() override;

  private:
    struct Key {
        KeyDefinition def;
        std::shared_ptr<platform::Group> group;  // at the key's centre
        std::shared_ptr<platform::Rect> area, face;
        std::shared_ptr<platform::DisplayObject> label;
        std::shared_ptr<platform::Rect> lockMark;  // the shift key's bar under its arrow while locked
        platform::Color resting;                   // the face's colour when neither pressed nor highlighted
        bool holdsTouch = false;
        float top() const { return group->y - area->rectHeight / 2; }
    };
    struct Caret;
    explicit Keyboard(Options options);
    void buildPanel();
    void showLayout(const std::string& name);
    void buildLayout(const std::string& name);
    std::shared_ptr<Key> buildKey(const KeyDefinition& def, float x, float y, float rowHeight);
    void applyShift();
    void followScreenShape();
    void drawLabel(Key& key);
    float labelSize(const std::string& size) const;
    std::shared_ptr<platform::DisplayObject> makeLabel(const std::string& text, float size) const;
    float sizeStep() const;

    bool onKeyTouch(const std::shared_ptr<Key>& key, platform::TouchEvent& e);
    void pressKey(Key& key);
    void letGo(Key& key);
    void actKey(Key& key);
    void tapShift();
    void pressHighlighted();
    void releaseHighlighted();
    void type(std::string_view text);
    void sendKeyEvent(const std::string& phase, const std::string& field = "", const std::string& value = "");
    void sendUserInput(const std::string& status);
    void redrawInput();
    void startDeleteRepeat();
    void stopDeleteRepeat();

    void showPreview(const Key& key);
    void hidePreview();

    void makeCaret();
    void placeCaret();
    void startBlink();
    void stopBlink();
    void hideCaret();

    void resetNavigation();
    void move(key_controller::Action direction);
    void moveHorizontal(int step);
    void moveVertical(int step);
    void highlight(int row, int index);
    void startNavigationRepeat(key_controller::Action direction);
    std::shared_ptr<Key> highlighted() const;

    bool isTyping() const;
    bool takesTypingKey(const platform::KeyEvent& raw) const;
    void onTypingKey(const platform::KeyEvent& raw);
    void onTypedText(const std::string& text);

    void catchScreenTouches(bool on);

    Options options_;
    std::shared_ptr<platform::Group> view_;
    std::shared_ptr<platform::Rect> panel_;
    std::shared_ptr<platform::Group> keysGroup_;
    std::shared_ptr<platform::Rect> screenCatcher_;
    std::vector<std::vector<std::shared_ptr<Key>>> rows_;
    std::string shownLayout_;  // the layout whose keys are built, "" before the first
    std::string buffer_;
    std::shared_ptr<TextObject> input_;
    bool isShifted_ = false, shiftLocked_ = false;
    double lastShiftTap_ = -kShiftDoubleTapMs;
    std::string layoutName_ = "alpha1";
    bool isOpen_ = false;
    platform::AnimationHandle opening_, closing_;
    bool listening_ = false;

    platform::TimerHandle deleteRepeat_;
    bool deleteRepeating_ = false;
    std::shared_ptr<platform::Group> preview_;
    std::shared_ptr<platform::Rect> previewBack_, previewFace_;
    std::shared_ptr<platform::DisplayObject> previewLabel_;
    std::unique_ptr<Caret> caret_;

    int currentRowKey_ = 1;
    std::optional<int> currentKeyInRow_;
    bool okHeld_ = false;
    std::string repeatDirection_;
    platform::TimerHandle navigationRepeat_;

    std::vector<std::string> typingKeysDown_;  // typing keys taken at key-down, whose key-up is theirs too
};

}  // namespace onscreen_keyboard
