// Bitmap-font text: glyph tables loaded from resources and text objects laid out glyph by glyph.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/display.h"

namespace bitmap_text {

// One glyph of a sheet: its trimmed rectangle in the sheet picture and where that rectangle lies inside the
// glyph's untrimmed box, all in sheet pixels.
struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
    int sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
    size_t page = 0;  // which of the font's sheet pictures holds it
};

// lineHeight is half the distance between lines; size is the glyph size the sheet was drawn at.
struct FontInfo {
    float lineHeight = 40, base = 1, space = 14, size = 100;
};

// A loaded font. A font whose table could not be read has no frames and draws nothing.
// A font's glyphs may lie on several sheet pictures, so that the one holding the glyphs that most texts
// use stays small: a picture is read only when a glyph on it is first drawn.
class Font {
  public:
    std::string sheet;  // absolute path of the first sheet picture
    // Absolute paths of every sheet picture, pages[0] being `sheet`; "" for one that is missing.
    std::vector<std::string> pages;
    // Character key ("65", "195169") -> frame number counted from 1. Only entries that name a usable frame.
    std::unordered_map<std::string, int> mapping;
    // The table's frames in table order; a frame the table got wrong is kept as an empty slot so that the
    // numbers of the others stay right, and no key maps to it.
    std::vector<Frame> frames;
    FontInfo info;
    int sheetContentWidth = 0, sheetContentHeight = 0;

    // The glyph of a character key, or nullptr.
    const Frame* glyph(std::string_view key) const;
    // Whether every character of the text has a glyph; a space needs none.
    bool showsAll(std::string_view text) const;
    // The glyph of a one-byte character, looked up without building its key.
    const Frame* glyph(uint8_t byte) const {
        int n = byteFrame_[byte];
        return n > 0 ? &frames[static_cast<size_t>(n - 1)] : nullptr;
    }

  private:
    friend std::shared_ptr<const Font> loadFont(const std::string& path);
    void indexBytes();
    std::array<int, 256> byteFrame_{};  // frame number of each one-byte key, 0 for none
};

using FontHandle = std::shared_ptr<const Font>;

// Reads path + ".json" and uses path + ".png" from the resource directory ("bitfont/arial"), and
// path + "-2.png" and so on when the table lists further pages. Never fails:
// a missing or broken table gives a font without glyphs and one diagnostic line on stderr; single bad frames
// or entries are left out.
FontHandle loadFont(const std::string& path);

// The key of a character: the decimal values of its bytes one after the other.
std::string charKey(std::string_view character);

// Cuts a text into characters by their first byte: 224-226 start three bytes, 194-198 and 203 two; any
// other byte completes the current character while it lacks bytes and otherwise stands alone. Calls
// fn(std::string_view character) for each; never reads past the end, whatever the bytes.
template <class F>
void splitCharacters(std::string_view text, F&& fn) {
    auto isLead = [](uint8_t b) { return (b >= 224 && b <= 226) || (b >= 194 && b <= 198) || b == 203; };
    size_t i = 0;
    while (i < text.size()) {
        uint8_t b = static_cast<uint8_t>(text[i]);
        size_t need = (b >= 224 && b <= 226) ? 3 : isLead(b) ? 2 : 1;
        size_t len = 1;
        while (len < need && i + len < text.size() && !isLead(static_cast<uint8_t>(text[i + len]))) ++len;
        fn(text.substr(i, len));
        i += len;
    }
}

struct TextOptions {
    std::optional<float> size;        // default: the font's size
    std::optional<float> base;        // extra gap between letters, font pixels; default from the font
    std::optional<float> space;       // width of a space, font pixels; default from the font
    std::optional<float> lineHeight;  // half the line distance, font pixels; default from the font
    std::string align = "left";       // "left", "center" or "right"; anything else is taken as "left"
    std::optional<float> width;       // the paragraph width in display units; none: no wrapping
};

// The text's own spacing, fixed when it is made.
struct TextInfo {
    float base = 1, space = 14, lineHeight = 40;
};

// A letter is a glyph picture (platform::Image) or the nearly invisible rectangle of a space
// (platform::Rect). Both are anchored at their top left corner.
struct Letter {
    std::shared_ptr<platform::DisplayObject> object;
    std::string char_;  // the character key
    float pen = 0;      // left edge on its line before alignment, font pixels
    float width = 0;    // advance width: the frame's width, or the space width
    float height = 0;
    bool isSpace = false;
};

struct Line {
    std::shared_ptr<platform::Group> group;
    // Number (from 1) in letters() of the last letter placed while this was the current line; line 1 starts
    // at 0, a later line that never got a letter has none.
    std::optional<int> lastLetterIndex;
};

// A display group that owns its lines; anchored at its centre by the bounds of its lines.
class Text : public platform::Group {
  public:
    Text(std::optional<std::string_view> text, FontHandle font, const TextOptions& options = {});

    const std::string& text() const { return text_; }
    // Lays the text out again; nothing (nullopt) is ignored.
    void setText(std::optional<std::string_view> text);
    // Shows the number in plain decimal form: 7, 2.5, -3.
    void setText(double number);

    float size() const { return size_; }
    void setSize(float size);  // rescales the lines; the layout stays
    const std::string& align() const { return align_; }
    void setAlign(std::string_view align);
    const FontHandle& font() const { return font_; }
    void setFont(FontHandle font);
    std::optional<float> paragraphWidth() const { return paragraphWidth_; }
    void setParagraphWidth(std::optional<float> width);

    // Colours every letter now and every glyph placed later; channels from 0 to 1.
    void setFillColor(float r, float g, float b, float a = 1);
    std::optional<platform::Color> color() const { return color_; }

    const TextInfo& info() const { return info_; }
    // lines()[0] is line 1.
    const std::vector<Line>& lines() const { return lines_; }
    // In placement order over all lines; letters()[0] is letter number 1.
    const std::vector<Letter>& letters() const { return letters_; }

    // The plain decimal form used for numbers.
    static std::string numberText(double number);

  protected:
    // Worked out once per layout, alignment or size, not on each frame that draws or places the text.
    platform::Bounds childrenBounds() const override;

  private:
    void layout();
    void clearLines();
    void startLine();
    void wrapLine();
    float lineWidth() const;
    float nextPen() const;
    void placeGlyph(std::string key, const Frame& frame);
    void placeSpace();
    void applyAlign();
    void applySize();
    void keepBounds();

    std::string text_;
    FontHandle font_;
    float size_ = 100;
    std::string align_ = "left";
    std::optional<float> paragraphWidth_;
    std::optional<platform::Color> color_;
    TextInfo info_;
    std::vector<Line> lines_;
    std::vector<Letter> letters_;

    // Index in letters_ of each line's first letter: a line holds the letters up to the next line's first.
    std::vector<size_t> lineFirst_;
    // While laying out: the wrapping limit in font pixels, and the current line's last space.
    std::optional<float> limit_;
    std::optional<size_t> lastSpace_;
    // The lines' box as the last layout, alignment or size left it, and how many lines it was taken over.
    platform::Bounds bounds_;
    size_t boundsLines_ = 0;
};

// A new text object showing the text (nothing counts as ""). Without a font it stays empty.
std::shared_ptr<Text> newText(std::optional<std::string_view> text, FontHandle font,
                              const TextOptions& options = {});
std::shared_ptr<Text> newText(double number, FontHandle font, const TextOptions& options = {});

}  // namespace bitmap_text
