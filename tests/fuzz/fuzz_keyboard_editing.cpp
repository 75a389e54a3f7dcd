// The on-screen keyboard and a name box under a stream of touches on its keys, remote keys, a computer's
// keys, typed and pasted bytes and waits. Whatever arrives, the name stays whole UTF-8 within its limit,
// every character of it shows in the box's font, and the box shows what the keyboard holds.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "common/key_controller.h"
#include "ui/onscreen_keyboard.h"
#include "platform/device.h"
#include "platform/utf8.h"

namespace {

constexpr size_t kMaxBytes = 20;
// Each step runs a frame or more of the whole engine: enough for any sequence worth finding.
constexpr int kMaxSteps = 64;

// The input's bytes, taken one by one; zeros once they run out.
struct Reader {
    std::string_view data;
    size_t at = 0;
    bool done() const { return at >= data.size(); }
    uint8_t next() { return done() ? 0 : static_cast<uint8_t>(data[at++]); }
    std::string_view take(size_t n) {
        n = std::min(n, data.size() - std::min(at, data.size()));
        std::string_view out = data.substr(at, n);
        at += n;
        return out;
    }
};

struct Rig {
    platform::Runtime& rt = fuzz_support::runtime();
    key_controller::State keys;
    std::shared_ptr<onscreen_keyboard::Keyboard> keyboard;
    std::shared_ptr<onscreen_keyboard::TextBox> box;

    Rig() {
        static const bitmap_text::FontHandle arial = bitmap_text::loadFont("bitfont/arial");
        const std::vector<key_controller::KeyRecord> mapping{{"left", "left"},     {"right", "right"},
                                                            {"up", "up"},         {"down", "down"},
                                                            {"select", "center"}, {"back", "buttonX"}};
        key_controller::installKeys(mapping);
        onscreen_keyboard::Options o;
        o.bmfFont = arial;
        o.keyControllerOk = key_controller::Action::Select;
        keyboard = onscreen_keyboard::Keyboard::create(std::move(o));
        onscreen_keyboard::TextBox::Options b;
        b.keyboard = keyboard;
        b.width = 450;
        b.height = 75;
        b.maxBytes = kMaxBytes;
        b.text.bmfFont = arial;
        b.text.bmfSize = 90;
        box = onscreen_keyboard::newTextBox(b);
        box->x = 640;
        box->y = 150;
        rt.stage().insert(box);
    }
    ~Rig() {
        box->remove();
        rt.animations().dropAll();
        rt.device().setClipboardReader({});
    }

    void frame() { rt.stepFrames(1); }
    void touch(const char* phase, platform::Point p) {
        rt.input().queueTouch(phase, p.x, p.y);
        frame();
    }
    void key(const std::string& name, const char* phase, int code = 0, bool ctrl = false) {
        rt.input().queueKey(name, phase, code, false, ctrl);
        frame();
    }
    // A key of the layout on show, picked by a byte.
    std::optional<platform::Point> keyAt(uint8_t pick) const {
        std::vector<std::string> labels;
        for (const auto& row : onscreen_keyboard::layout(keyboard->layoutName()))
            for (const auto& k : row) labels.push_back(k.label);
        return keyboard->keyCentre(labels[pick % labels.size()]);
    }

    void step(Reader& in) {
        static const char* const kArrows[] = {"left", "right", "up", "down"};
        const uint8_t op = in.next();
        switch (op % 12) {
            case 0:
            case 1:  // a tap on a key, the commonest thing
                if (auto p = keyAt(in.next())) {
                    touch("began", *p);
                    touch("ended", *p);
                }
                break;
            case 2:  // pressed, slid away, released
                if (auto p = keyAt(in.next())) {
                    touch("began", *p);
                    touch("moved", {p->x + float(in.next()) - 128, p->y - float(in.next())});
                    touch("ended", {p->x, p->y - 300});
                }
                break;
            case 3:
                key(kArrows[in.next() % 4], op & 0x80 ? "up" : "down");
                break;
            case 4:
                key("center", op & 0x80 ? "up" : "down");  // a remote's select
                break;
            case 5:
                key("center", op & 0x80 ? "up" : "down", SDL_SCANCODE_RETURN);
                break;
            case 6:
                key("deleteBack", op & 0x80 ? "up" : "down");
                break;
            case 7: {
                rt.input().queueText(std::string(in.take(in.next() % 32)));
                frame();
                break;
            }
            case 8: {
                const std::string clip(in.take(in.next() % 64));
                rt.device().setClipboardReader([clip] { return clip; });
                key("v", "down", 0, true);
                key("v", "up", 0, true);
                break;
            }
            case 9:
                rt.advance(double(in.next()) * 2);  // past the delete, navigation and double-tap waits
                break;
            case 10:  // the box opens the keyboard; a touch above it closes it
                touch("began", op & 0x80 ? platform::Point{640, 150} : platform::Point{640, 30});
                touch("ended", op & 0x80 ? platform::Point{640, 150} : platform::Point{640, 30});
                break;
            case 11:
                key(op & 0x80 ? "buttonX" : "back", "down");
                key(op & 0x80 ? "buttonX" : "back", "up");
                break;
        }
    }

    void check() const {
        const std::string& buffer = keyboard->getBuffer();
        if (buffer.size() > kMaxBytes) fuzz_support::fail("the name passed its limit");
        for (std::string_view ch : onscreen_keyboard::characters(buffer)) {
            if (platform::utf8SequenceLength(ch) != ch.size()) fuzz_support::fail("a broken character");
            if (!box->text->canDraw(ch)) fuzz_support::fail("a character the box cannot show");
        }
        if (keyboard->input() == box->text && box->getText() != buffer)
            fuzz_support::fail("the box does not show what the keyboard holds");
        if (keyboard->isShiftLocked() && !keyboard->isShifted()) fuzz_support::fail("locked but not shifted");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{std::string_view(reinterpret_cast<const char*>(data), size)};
    Rig rig;
    rig.touch("began", {640, 150});
    rig.touch("ended", {640, 150});
    for (int steps = 0; !in.done() && steps < kMaxSteps; ++steps) {
        rig.step(in);
        rig.check();
    }
    rig.keyboard->hide();
    rig.rt.advance(300);
    rig.check();
    if (rig.box->getText() != rig.keyboard->getBuffer()) fuzz_support::fail("closed, the box lost the name");
    return 0;
}
