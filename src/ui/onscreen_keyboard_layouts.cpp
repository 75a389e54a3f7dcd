// The keyboard's three layouts, and the cutting and cleaning of the text it types.
#include <algorithm>
#include <cstdint>
#include <map>

#include "ui/onscreen_keyboard.h"
#include "platform/utf8.h"

namespace onscreen_keyboard {

namespace {

// Builds the key tables once and offers two helpers that walk UTF-8 text one character at a time.
// Small builders make single keys and rows, buildLayouts() joins them into three named layouts,
// and layout() hands out references into that one map. characters() splits text into views and
// keeps every byte, while cleanTypedText() copies it without malformed bytes and control
// characters, up to a byte limit.
KeyDefinition letter(std::string label) {
    return {std::move(label), KeyKind::Input, 10, KeyCommand::None, std::nullopt, "", std::nullopt};
}

// Differs from letter() only in the last field, which is set to true instead of left empty.
KeyDefinition asWritten(std::string label) {
    return {std::move(label), KeyKind::Input, 10, KeyCommand::None, std::nullopt, "", true};
}

Row letters(std::initializer_list<const char*> labels) {
    Row row;
    for (const char* l : labels) row.push_back(letter(l));
    return row;
}

KeyDefinition deleteKey() {
    return {"del", KeyKind::Special, 15, KeyCommand::Backspace, std::nullopt, "medium", true};
}

// The bottom row: the page key, space, comma, full stop and done.
Row bottomRow(KeyDefinition pageKey) {
    return {std::move(pageKey),
            {"space", KeyKind::Input, 40, KeyCommand::None, " ", "medium", true},
            asWritten(","),
            asWritten("."),
            {"done", KeyKind::Special, 20, KeyCommand::Enter, "\n", "medium", true}};
}

Row digits() {
    return letters({"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"});
}

// With these ends the number fields of a seven-key row add up to 100, 15 + 7 * 10 + 15, as they do
// in the bottom row: 20 + 40 + 10 + 10 + 20.
Row withEnds(KeyDefinition first, Row middle, KeyDefinition last) {
    middle.insert(middle.begin(), std::move(first));
    middle.push_back(std::move(last));
    return middle;
}

std::map<std::string, Layout> buildLayouts() {
    KeyDefinition shift{"↑", KeyKind::Modifier, 15, KeyCommand::Shift, std::nullopt, "", true};
    KeyDefinition toSymbols{".?123", KeyKind::Control, 20, KeyCommand::Symbols, std::nullopt, "medium", true};
    KeyDefinition toLetters{"ABC", KeyKind::Control, 20, KeyCommand::Letters, std::nullopt, "medium", false};
    KeyDefinition toPage2{"→", KeyKind::Modifier, 15, KeyCommand::SymbolPage2, std::nullopt,
                          "",  std::nullopt};
    KeyDefinition toPage1{"←", KeyKind::Modifier, 15, KeyCommand::Symbols, std::nullopt, "", std::nullopt};
    std::map<std::string, Layout> all;
    all["alpha1"] = {letters({"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"}),
                     letters({"a", "s", "d", "f", "g", "h", "j", "k", "l"}),
                     withEnds(shift, letters({"z", "x", "c", "v", "b", "n", "m"}), deleteKey()),
                     bottomRow(toSymbols)};
    all["symbol1"] = {digits(), letters({"@", "#", "$", "%", "&", "*", "(", ")", "-", "\\"}),
                      withEnds(toPage2, letters({"!", ";", ":", "'", "\"", "?", "/"}), deleteKey()),
                      bottomRow(toLetters)};
    all["symbol2"] = {digits(), letters({"^", "[", "]", "{", "}", "<", ">", "€", "£", "¥"}),
                      withEnds(toPage1, letters({"`", "+", "=", "_", "~", "|", "¿"}), deleteKey()),
                      bottomRow(toLetters)};
    return all;
}

}  // namespace

const Layout& layout(const std::string& name) {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. An unknown name gives the shared empty layout.
    static const std::map<std::string, Layout> all = buildLayouts();
    static const Layout none;
    auto it = all.find(name);
    return it == all.end() ? none : it->second;
}

std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> out;
    for (size_t i = 0; i < text.size();) {
        // A length of 0 still takes one byte, or the loop would not move on. The views point into
        // the caller's text, which must outlive them.
        size_t n = std::max<size_t>(1, platform::utf8SequenceLength(text.substr(i)));
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string cleanTypedText(std::string_view text, size_t maxBytes) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t n = platform::utf8SequenceLength(text.substr(i));
        if (n == 0) {
            ++i;
            continue;
        }
        uint8_t lead = static_cast<uint8_t>(text[i]);
        bool control = n == 1 && (lead < 0x20 || lead == 0x7F);
        // U+0080 to U+009F are encoded as C2 80 to C2 9F; C2 A0, the no-break space, is kept.
        bool c1Control = n == 2 && lead == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0;
        if (!control && !c1Control) {
            // Cuts before the first character that does not fit: with maxBytes 4, "ab€" needs 2 +
            // 3 = 5 bytes and gives "ab". Dropped characters use up none of the limit.
            if (out.size() + n > maxBytes) break;
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

}  // namespace onscreen_keyboard
