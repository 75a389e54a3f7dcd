// Bitmap-text layout over arbitrary bytes: the first bytes pick the font, alignment, size and paragraph
// width, the rest is the text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "ui/bitmap_text.h"

namespace {

const bitmap_text::FontHandle& font(uint8_t which) {
    // Built once, on the first call, with the runtime brought up before any font loads; later
    // inputs reuse the same handles.
    static const std::vector<bitmap_text::FontHandle> fonts = [] {
        fuzz_support::runtime();
        std::vector<bitmap_text::FontHandle> all;
        for (const char* name : {"arial", "amameleta", "anyong", "pleasantly"})
            all.push_back(bitmap_text::loadFont(std::string("bitfont/") + name));
        return all;
    }();
    return fonts[which % fonts.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    static const char* const kAligns[] = {"left", "center", "right", "middle"};
    bitmap_text::TextOptions options;
    options.align = kAligns[data[1] % 4];
    options.size = static_cast<float>(data[2]) - 8;  // zero and negative sizes too
    // Only an odd byte sets a width, from -292 (byte 1) to 1740 (byte 255); an even one leaves it
    // unset.
    if (data[3] & 1) options.width = static_cast<float>(data[3]) * 8 - 300;
    const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
    auto shown = bitmap_text::newText(text, font(data[0]), options);
    for (const bitmap_text::Letter& letter : shown->letters())
        if (!std::isfinite(letter.pen) || !std::isfinite(letter.width))
            fuzz_support::fail("letter off the line");
    // Takes the next two bits of the byte that chose the first alignment: 6 starts as "right",
    // then becomes "center".
    shown->setAlign(kAligns[(data[1] >> 2) % 4]);
    shown->setParagraphWidth(std::nullopt);
    // Half the size is never past the end, so substr cannot throw, but the cut may split a UTF-8
    // character.
    shown->setText(text.substr(text.size() / 2));
    return 0;
}
