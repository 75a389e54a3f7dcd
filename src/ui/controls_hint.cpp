// The controls hint's text from the key mapping, and its band.
#include "ui/controls_hint.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <vector>

#include "app/application.h"
#include "common/key_controller.h"
#include "app/language.h"

namespace controls_hint {

namespace {

constexpr float kTextSize = 36;
constexpr float kPadX = 28, kPadY = 14;

// The key the mapping gives the action; while it gives none (the keys are not set up yet), the default's.
std::string keyOf(key_controller::Action action) {
    auto holder = [action](const std::vector<key_controller::KeyRecord>& mapping) -> std::string {
        for (const key_controller::KeyRecord& r : mapping)
            if (key_controller::actionNamed(r.name) == action && r.keyName) return *r.keyName;
        return "";
    };
    const key_controller::State* s = key_controller::currentState();
    const std::string mapped = s ? holder(s->mapping) : "";
    return mapped.empty() ? holder(key_controller::defaultMapping()) : mapped;
}

// "A/B/C": the different names among them, in order, the empty ones left out.
std::string joined(std::initializer_list<std::string> labels) {
    std::vector<std::string> seen;
    std::string out;
    for (const std::string& l : labels) {
        if (l.empty() || std::find(seen.begin(), seen.end(), l) != seen.end()) continue;
        seen.push_back(l);
        out += (out.empty() ? "" : "/") + l;
    }
    return out;
}

}  // namespace

std::string keyLabel(const std::string& keyName) {
    if (keyName == "center") return "ENTER";
    if (keyName == "back") return "ESC";
    if (keyName == "deleteBack") return "BACKSPACE";
    std::string name = keyName;
    if (name.rfind("button", 0) == 0 && name.size() > 6) name = "(" + name.substr(6) + ")";  // a pad's button
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return name;
}

std::string actionKeyLabel(key_controller::Action action) {
    const std::string key = keyOf(action);
    return key.empty() ? std::string() : keyLabel(key);
}

std::string text() {
    using key_controller::Action;
    auto label = actionKeyLabel;
    // The desktop's own keys stand beside the mapped ones: Up turns as select does, Space drops and
    // Escape pauses.
    return language::get("hint_controls",
                         {joined({label(Action::Left), label(Action::Right)}),
                          joined({"UP", label(Action::Up), label(Action::Select)}), label(Action::Down),
                          "SPACE", joined({"ESC", label(Action::Back)})});
}

std::shared_ptr<Hint> make(platform::Group* parent) {
    auto hint = std::make_shared<Hint>();
    if (parent) parent->insert(hint);
    hint->band = platform::make<platform::Rect>(hint.get(), 10.f, 10.f);
    hint->band->setFillColor({0, 0, 0, 0.72f});
    hint->label = bitmap_text::newText(text(), game::application().fonts.amameleta,
                                       {.size = kTextSize, .space = 22, .lineHeight = 56, .align = "center"});
    hint->insert(hint->label);
    const platform::Bounds b = hint->label->localBounds();
    hint->band->rectWidth = b.width() + 2 * kPadX;
    hint->band->rectHeight = b.height() + 2 * kPadY;
    return hint;
}

}  // namespace controls_hint
