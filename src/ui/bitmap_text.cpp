// Bitmap-font text: glyph tables checked once at load, so laying out a text touches no file and no JSON.
#include "ui/bitmap_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/files.h"
#include "platform/runtime.h"

namespace bitmap_text {

using nlohmann::json;

namespace {

// Coordinates beyond this are no font of ours; refusing them keeps every sum of them exact in a float.
constexpr double kMaxCoordinate = 1 << 20;
// More sheet pictures than a font of ours could want.
constexpr size_t kMaxPages = 16;

// Accepts whole numbers even when written as 12.0, and refuses 12.5, text, a missing field or
// anything beyond the limit. The range check precedes the cast, because converting a double that
// does not fit an int is undefined.
std::optional<int> intField(const json& obj, const char* name) {
    auto it = obj.find(name);
    if (it == obj.end() || !it->is_number()) return std::nullopt;
    double v = it->get<double>();
    if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) > kMaxCoordinate) return std::nullopt;
    return static_cast<int>(v);
}

// Like intField, but fractions are allowed.
std::optional<float> numberField(const json& obj, const char* name) {
    auto it = obj.find(name);
    if (it == obj.end() || !it->is_number()) return std::nullopt;
    double v = it->get<double>();
    if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate) return std::nullopt;
    return static_cast<float>(v);
}

// The size a page claims in the table, not one measured from its picture; readFrame checks
// rectangles against it.
struct PageSize {
    int width = 0, height = 0;
};

// A frame whose every field is a whole number, whose sizes are not negative and whose rectangle lies
// inside its page, which the table lists.
std::optional<Frame> readFrame(const json& j, const std::vector<PageSize>& pages) {
    if (!j.is_object()) return std::nullopt;
    // A frame without "page" belongs to the first sheet. The table counts pages from 1 and Frame
    // from 0, so "page": 2 becomes index 1.
    size_t page = 0;
    if (j.contains("page")) {
        auto n = intField(j, "page");
        if (!n || *n < 1 || static_cast<size_t>(*n) > pages.size()) return std::nullopt;
        page = static_cast<size_t>(*n - 1);
    }
    const int sheetW = pages[page].width, sheetH = pages[page].height;
    // The order matters: the values land in v in this order and fill Frame by position below, so
    // the names and Frame's fields must change together.
    const char* names[] = {"x", "y", "width", "height", "sourceX", "sourceY", "sourceWidth", "sourceHeight"};
    int v[8];
    for (int i = 0; i < 8; ++i) {
        auto n = intField(j, names[i]);
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    Frame f{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], page};
    if (f.width < 0 || f.height < 0 || f.sourceWidth < 0 || f.sourceHeight < 0) return std::nullopt;
    // The sums cannot overflow: intField keeps each value within 1 << 20, so a sum reaches 1 << 21
    // at most.
    if (f.x < 0 || f.y < 0 || f.x + f.width > sheetW || f.y + f.height > sheetH) return std::nullopt;
    return f;
}

// Each field is optional: a missing or unusable one keeps the value FontInfo already has. A size
// must be above zero because applySize divides by it.
void readInfo(const json& table, FontInfo& info) {
    auto it = table.find("info");
    if (it == table.end() || !it->is_object()) return;
    if (auto v = numberField(*it, "lineHeight")) info.lineHeight = *v;
    if (auto v = numberField(*it, "base")) info.base = *v;
    if (auto v = numberField(*it, "space"); v && *v >= 0) info.space = *v;
    if (auto v = numberField(*it, "size"); v && *v > 0) info.size = *v;
}

// Fills the font from its table; returns why the table is unusable, or "" when it is usable.
std::string readTable(const json& table, Font& font, int& skipped) {
    if (!table.is_object()) return "not an object";
    auto sheet = table.find("sheet");
    if (sheet == table.end() || !sheet->is_object()) return "no \"sheet\"";
    auto w = intField(*sheet, "sheetContentWidth"), h = intField(*sheet, "sheetContentHeight");
    if (!w || !h || *w <= 0 || *h <= 0) return "no usable sheet size";
    auto frames = sheet->find("frames");
    if (frames == sheet->end() || !frames->is_array()) return "no \"frames\" list";
    auto index = table.find("frameIndex");
    if (index == table.end() || !index->is_object()) return "no \"frameIndex\"";

    font.sheetContentWidth = *w;
    font.sheetContentHeight = *h;
    // The main sheet is page 1, so the table's "pages" list starts with page 2. It may hold at
    // most 15 entries, which makes kMaxPages with the main sheet.
    std::vector<PageSize> pages{{*w, *h}};
    if (auto more = sheet->find("pages"); more != sheet->end()) {
        if (!more->is_array() || more->size() >= kMaxPages) return "\"pages\" is not a short list";
        for (const json& page : *more) {
            auto pw = page.is_object() ? intField(page, "sheetContentWidth") : std::nullopt;
            auto ph = page.is_object() ? intField(page, "sheetContentHeight") : std::nullopt;
            if (!pw || !ph || *pw <= 0 || *ph <= 0) return "a page without a usable size";
            pages.push_back({*pw, *ph});
        }
    }
    font.pages.resize(pages.size());
    std::vector<bool> usable;
    for (const json& j : *frames) {
        auto f = readFrame(j, pages);
        // A bad frame still takes a slot, as an empty Frame. frameIndex refers to frames by
        // position, so dropping one would shift the glyphs after it; usable remembers which slots
        // must not be mapped.
        font.frames.push_back(f.value_or(Frame{}));
        usable.push_back(f.has_value());
        if (!f) ++skipped;
    }
    for (const auto& [key, value] : index->items()) {
        std::optional<int> n;
        if (value.is_number()) {
            double d = value.get<double>();
            // Frame numbers count from 1. With three frames, 1 to 3 pass, while 0, 4 and 2.5 are
            // skipped. The range is checked before the cast to int.
            if (d >= 1 && d <= static_cast<double>(font.frames.size()) && d == std::floor(d))
                n = static_cast<int>(d);
        }
        // Only numbers of usable frames enter mapping, and Font::glyph relies on this when it
        // indexes frames without a check.
        if (n && usable[static_cast<size_t>(*n - 1)])
            font.mapping.emplace(key, *n);
        else
            ++skipped;
    }
    readInfo(table, font.info);
    return "";
}

// The key of a character into a buffer of at least 3 digits per byte; returns its length.
size_t writeKey(std::string_view character, char* out) {
    char* p = out;
    // Writes each byte in decimal with nothing between them: "A" gives "65", and the two bytes C3
    // A9 of "é" give "195169". A byte is at most 255, so three places always suffice. No
    // terminator is written, hence the returned length.
    for (char c : character) p = std::to_chars(p, p + 3, static_cast<unsigned>(static_cast<uint8_t>(c))).ptr;
    return static_cast<size_t>(p - out);
}

}  // namespace

std::string charKey(std::string_view character) {
    // Sized for the longest case, three digits per byte, then cut to the length really written.
    std::string key(character.size() * 3, '\0');
    key.resize(writeKey(character, key.data()));
    return key;
}

// Takes a key made by writeKey or charKey, not the character itself, and gives null when the font
// lacks it. The pointer leads into frames, so it holds only while the font lives and that list is
// unchanged.
const Frame* Font::glyph(std::string_view key) const {
    auto it = mapping.find(std::string(key));
    return it == mapping.end() ? nullptr : &frames[static_cast<size_t>(it->second - 1)];
}

bool Font::showsAll(std::string_view text) const {
    bool all = true;
    // A UTF-8 character has at most four bytes, so its key needs at most 12 of these 16 places.
    char key[16];
    splitCharacters(text, [&](std::string_view ch) {
        // A space needs no glyph, since placeSpace draws it as a rectangle. Once one character is
        // missing, the rest are still walked but no longer looked up.
        if (all && ch != " " && !glyph(std::string_view(key, writeKey(ch, key)))) all = false;
    });
    return all;
}

// Copies the one-byte keys into an array, so common characters need no string and no map search.
// Zero can stand for "no glyph" because frame numbers start at 1. It has to run again after any
// change to mapping.
void Font::indexBytes() {
    byteFrame_.fill(0);
    for (int b = 0; b < 256; ++b) {
        auto it = mapping.find(std::to_string(b));
        if (it != mapping.end()) byteFrame_[static_cast<size_t>(b)] = it->second;
    }
}

// The result is never null. A failure prints a line and returns a font without glyphs, so callers
// can still read its sheet and lay out texts, which then come out without letters.
FontHandle loadFont(const std::string& path) {
    auto font = std::make_shared<Font>();
    auto* rt = platform::Runtime::currentOrNull();
    if (!rt) {
        std::fprintf(stderr, "font %s: no runtime to read it with\n", path.c_str());
        return font;
    }
    // Found before the table is read, so the font knows its picture even when the table proves
    // unusable.
    if (auto sheet = rt->files().path(path + ".png", platform::BaseDir::Resource))
        font->sheet = sheet->string();
    auto contents = rt->files().read(path + ".json", platform::BaseDir::Resource);
    if (!contents) {
        std::fprintf(stderr, "font %s: glyph table %s.json is missing or unreadable\n", path.c_str(),
                     path.c_str());
        return font;
    }
    json table = platform::parseJson(*contents);
    if (table.is_discarded()) {
        std::fprintf(stderr, "font %s: glyph table %s.json is not JSON\n", path.c_str(), path.c_str());
        return font;
    }
    int skipped = 0;
    std::string problem;
    // The JSON library reports some errors by throwing; they are turned into the same kind of
    // message as readTable's own refusals.
    try {
        problem = readTable(table, *font, skipped);
    } catch (const std::exception& e) {
        problem = e.what();
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "font %s: glyph table unusable: %s\n", path.c_str(), problem.c_str());
        // readTable may have filled part of the font before it gave up, so a fresh one is returned
        // and only the sheet's path is carried over.
        auto empty = std::make_shared<Font>();
        empty->sheet = font->sheet;
        return empty;
    }
    if (skipped > 0)
        std::fprintf(stderr, "font %s: left out %d bad frames or glyph entries\n", path.c_str(), skipped);
    // Index 0 exists here, because a successful readTable sizes pages to one or more.
    font->pages[0] = font->sheet;
    for (size_t n = 1; n < font->pages.size(); ++n) {
        // The file's number is the table's page number: index 1 is page 2, so its file ends in
        // "-2.png". A page that is not found keeps an empty path.
        const std::string file = path + "-" + std::to_string(n + 1) + ".png";
        if (auto page = rt->files().path(file, platform::BaseDir::Resource)) font->pages[n] = page->string();
    }
    font->indexBytes();
    return font;
}

// ---- Text

Text::Text(std::optional<std::string_view> text, FontHandle font, const TextOptions& options)
    : text_(text.value_or("")), font_(std::move(font)), paragraphWidth_(options.width) {
    // The whole text is placed by the bounds of its lines, like a single picture.
    childrenFollowAnchor = true;
    anchorX = anchorY = 0.5f;
    // Each measure comes from the options first, then from the font, and without a font from
    // FontInfo's defaults. The result is this text's own copy and leaves the shared font
    // untouched.
    FontInfo fi = font_ ? font_->info : FontInfo{};
    size_ = options.size.value_or(fi.size);
    info_.base = options.base.value_or(fi.base);
    info_.space = options.space.value_or(fi.space);
    info_.lineHeight = options.lineHeight.value_or(fi.lineHeight);
    align_ = options.align;
    // Any other word counts as "left", so applyAlign can treat whatever is neither "center" nor
    // "right" as left.
    if (align_ != "center" && align_ != "right") align_ = "left";
    layout();
}

void Text::setText(std::optional<std::string_view> text) {
    // No value means "leave the text alone"; an empty string is what clears it. The constructor
    // differs, taking no value as empty.
    if (!text) return;
    text_ = *text;
    layout();
}

void Text::setText(double number) {
    text_ = numberText(number);
    layout();
}

// Plain decimal notation for any size: 0.1 gives "0.1" and 1e21 gives a 1 with 21 zeros.
std::string Text::numberText(double number) {
    if (std::isnan(number)) return "nan";
    if (std::isinf(number)) return number > 0 ? "inf" : "-inf";
    if (number == 0) return "0";  // no "-0"
    // Shortest digits that read back as the same number, never in exponent form.
    char buf[400];
    // The result is not checked because the buffer cannot run out: the largest double has 309
    // digits, and the longest tiny fractions stay under 350 characters.
    auto r = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

// Rescales the existing lines and letters without a new layout, so the line breaks stay as they
// are until layout() next runs.
void Text::setSize(float size) {
    size_ = size;
    applySize();
}

void Text::setAlign(std::string_view align) {
    align_ = (align == "center" || align == "right") ? std::string(align) : "left";
    applyAlign();
    // The letters have moved, so the remembered bounds must be measured again; applyAlign does not
    // do it itself.
    keepBounds();
}

// The text keeps the size, base, space and line height settled in the constructor; the new font
// supplies the glyphs and the size they are scaled from.
void Text::setFont(FontHandle font) {
    font_ = std::move(font);
    layout();
}

void Text::setParagraphWidth(std::optional<float> width) {
    paragraphWidth_ = width;
    layout();
}

void Text::setFillColor(float r, float g, float b, float a) {
    // Remembered because layout() throws the letters away: placeGlyph tints the new ones from it,
    // so the colour outlives a change of text.
    color_ = platform::Color{r, g, b, a};
    for (Letter& l : letters_) {
        // isSpace tells the real type behind object: placeSpace stores a Rect and placeGlyph an
        // Image. The casts are unchecked, so a new kind of letter needs its own branch.
        if (l.isSpace)
            static_cast<platform::Rect&>(*l.object).setFillColor(*color_);
        else
            static_cast<platform::Image&>(*l.object).tint = *color_;
    }
}

// lines_, letters_, lineFirst_ and lastSpace_ refer to one another by index, so they are emptied
// together.
void Text::clearLines() {
    for (Line& line : lines_) line.group->remove();
    lines_.clear();
    letters_.clear();
    lineFirst_.clear();
    lastSpace_.reset();
}

void Text::startLine() {
    auto group = platform::make<platform::Group>(this);
    lines_.push_back(Line{std::move(group), std::nullopt});
    // lineFirst_ runs parallel to lines_ and holds the index of each line's first letter. Here it
    // is the index of the letter still to come, which is how an empty line is recognised.
    lineFirst_.push_back(letters_.size());
    // A space on the previous line is no place to break this one.
    lastSpace_.reset();
}

// Width of the last line in the font's own units, before scaling. With the first pen at 0 and the
// last letter at 90 and 20 wide, it is 110. An empty line has 0.
float Text::lineWidth() const {
    size_t first = lineFirst_.back();
    if (first == letters_.size()) return 0;
    return letters_.back().pen + letters_.back().width - letters_[first].pen;
}

float Text::nextPen() const {
    if (lineFirst_.back() == letters_.size()) return 0;
    // base is the gap between neighbours and may be negative: after a letter at 90 that is 20
    // wide, a base of -4 puts the next at 106.
    return letters_.back().pen + letters_.back().width + info_.base;
}

// The word in progress (everything after the line's last space) goes down to the new line whole.
void Text::wrapLine() {
    // Read first, because startLine resets lastSpace_.
    std::optional<size_t> space = lastSpace_;
    startLine();
    // A line without a space has no earlier place to break: its letters stay, and only the glyph
    // now being placed starts the new line.
    if (!space) return;
    size_t first = *space + 1;
    // Moves the boundary between the two lines back to the word's first letter; the space itself
    // stays at the end of the old line. If the space was the last letter, nothing moves and the
    // new line starts empty.
    lineFirst_.back() = first;
    platform::Group* group = lines_.back().group.get();
    for (size_t i = first; i < letters_.size(); ++i) {
        Letter& l = letters_[i];
        // Pens restart at 0 and are rebuilt in order, each from the one before it, which has
        // already been moved.
        l.pen = i == first ? 0 : letters_[i - 1].pen + letters_[i - 1].width + info_.base;
        l.object->x = l.pen;
        group->insert(l.object);
    }
}

void Text::placeGlyph(std::string key, const Frame& f) {
    // The test looks at the width already reached, so a line may pass the limit by one glyph.
    if (limit_ && lineWidth() > *limit_) wrapLine();
    // Taken only after the possible wrap, which changes the line the pen belongs to.
    float pen = nextPen();
    auto w = static_cast<float>(f.width), h = static_cast<float>(f.height);
    auto img = platform::make<platform::Image>(lines_.back().group.get(), font_->pages[f.page], w, h);
    img->setRegion(f.x, f.y, f.width, f.height);
    // Anchored at the top left, so x and y below are the glyph's left and top edges.
    img->anchorX = img->anchorY = 0;
    img->x = pen;
    // The glyph keeps its place in its untrimmed box, and the box is centred on the line: the baseline holds.
    img->y = static_cast<float>(f.sourceY) - static_cast<float>(f.sourceHeight) / 2;
    if (color_) img->tint = *color_;
    letters_.push_back(Letter{std::move(img), std::move(key), pen, w, h, false});
    // Already counts the letter just added, so it is a position counted from 1 within the whole
    // text, not within the line.
    lines_.back().lastLetterIndex = static_cast<int>(letters_.size());
}

void Text::placeSpace() {
    if (limit_ && lineWidth() > *limit_) {
        // On a line that is already too long the space becomes the break itself: it is not placed,
        // and the next word starts at 0.
        startLine();
        return;
    }
    bool empty = lineFirst_.back() == letters_.size();
    float pen = nextPen();
    // As tall as the letter before it; at the start of a line there is none, so 2 is used.
    float h = empty ? 2 : letters_.back().height;
    // Nearly invisible, yet it still counts for the text's bounds and takes touches.
    auto rect = platform::make<platform::Rect>(lines_.back().group.get(), info_.space, h);
    rect->anchorX = 0;
    rect->x = pen;
    rect->alpha = 0.005f;
    // Stored before the push, so it is the index of the space itself and wrapLine can take the
    // next one as the word's start.
    lastSpace_ = letters_.size();
    letters_.push_back(Letter{std::move(rect), "32", pen, info_.space, h, true});
}

// Rebuilds every line from text_, so pointers to earlier letters or line groups no longer belong
// to the text afterwards. Without a font there are no lines, only fresh bounds.
void Text::layout() {
    clearLines();
    if (!font_) {
        keepBounds();
        return;
    }
    limit_.reset();
    // Widths are compared before scaling, so the limit is converted to the font's units. A
    // paragraph of 300 at size 50, in a font of size 100, gives 600, which applySize's scale of
    // 0.5 brings back to 300.
    if (paragraphWidth_) limit_ = *paragraphWidth_ * font_->info.size / size_;
    startLine();
    // The first line has a value even when the text is empty; later lines have none until a glyph
    // is placed on them.
    lines_[0].lastLetterIndex = 0;
    char keyBuf[16];
    splitCharacters(text_, [&](std::string_view ch) {
        // One-byte characters take the quick path: 10 is a line break, 32 a space. A character
        // without a glyph is left out and takes no width.
        if (ch.size() == 1) {
            auto b = static_cast<uint8_t>(ch[0]);
            if (b == 10) {
                startLine();
            } else if (b == 32) {
                placeSpace();
            } else if (const Frame* f = font_->glyph(b)) {
                placeGlyph(std::string(keyBuf, writeKey(ch, keyBuf)), *f);
            }
            return;
        }
        std::string key(keyBuf, writeKey(ch, keyBuf));
        if (const Frame* f = font_->glyph(key)) placeGlyph(std::move(key), *f);
    });
    limit_.reset();
    // Alignment comes first because applySize ends with keepBounds, which has to measure the
    // letters in their final places.
    applyAlign();
    applySize();
}

void Text::applyAlign() {
    float anchor = align_ == "center" ? 0.5f : align_ == "right" ? 1.f : 0.f;
    for (size_t n = 0; n < lines_.size(); ++n) {
        lines_[n].group->anchorX = anchor;
        // A line's letters end where the next line's begin; the last line runs to the end of
        // letters_.
        size_t first = lineFirst_[n], end = n + 1 < lines_.size() ? lineFirst_[n + 1] : letters_.size();
        // An empty line has no extent to measure, and the starting values of xMin and xMax would
        // give a meaningless shift.
        if (first >= end) continue;
        float xMin = std::numeric_limits<float>::max(), xMax = std::numeric_limits<float>::lowest();
        for (size_t i = first; i < end; ++i) {
            xMin = std::min(xMin, letters_[i].pen);
            xMax = std::max(xMax, letters_[i].pen + letters_[i].width);
        }
        // The line stands at x = 0 and its letters shift so that the line's anchor falls there.
        float shift = -(xMin + anchor * (xMax - xMin));
        // Counted from pen and not from the current x, so repeated calls do not add up. For
        // letters from 0 to 200 the shift is 0 for left, -100 for centre and -200 for right.
        for (size_t i = first; i < end; ++i) letters_[i].object->x = letters_[i].pen + shift;
    }
}

void Text::applySize() {
    if (font_) {
        float scale = size_ / font_->info.size;
        for (size_t n = 0; n < lines_.size(); ++n) {
            platform::Group& g = *lines_[n].group;
            g.x = 0;
            // Lines stand two scaled line heights apart: with lineHeight 40 and scale 0.5, the
            // second line is at 40 and the third at 80.
            g.y = static_cast<float>(n) * 2 * info_.lineHeight * scale;
            g.scaleX = g.scaleY = scale;
        }
    }
    keepBounds();
}

// Has to follow any change to lines or letters, or childrenBounds would answer with old values. It
// calls Group's version by name, because the override could return the very cache being refreshed.
void Text::keepBounds() {
    boundsLines_ = childCount();
    bounds_ = Group::childrenBounds();
}

platform::Bounds Text::childrenBounds() const {
    // Only the text moves its lines and letters; a child put in from outside is counted the plain way.
    if (childCount() != boundsLines_) return Group::childrenBounds();
    return bounds_;
}

// The text belongs to no group yet; the caller inserts it and shares the font with it.
std::shared_ptr<Text> newText(std::optional<std::string_view> text, FontHandle font,
                              const TextOptions& options) {
    return std::make_shared<Text>(text, std::move(font), options);
}

std::shared_ptr<Text> newText(double number, FontHandle font, const TextOptions& options) {
    // The number is turned into text as in setText(double), so both show the same digits.
    return std::make_shared<Text>(Text::numberText(number), std::move(font), options);
}

}  // namespace bitmap_text
