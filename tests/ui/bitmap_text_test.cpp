// Bitmap-font text on a tiny font written by the test: pen positions, wrapping, line spacing, alignment,
// drawing, colours, hostile glyph tables and random bytes.
#include "ui/bitmap_text.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless_backend.h"
#include "support/harness.h"

using namespace bitmap_text;
using nlohmann::json;
using testing_support::Harness;
using testing_support::TempDir;

namespace {

json frame(int x, int y, int w, int h, int sourceY) {
    return {{"x", x},           {"y", y},
            {"width", w},       {"height", h},
            {"sourceX", 0},     {"sourceY", sourceY},
            {"sourceWidth", w}, {"sourceHeight", 50}};
}

// A 50 px wide A, a 60 px wide B, an é and a three-byte €, all in boxes 50 px high, with a letter gap of 2.
json testTable() {
    return {{"sheet",
             {{"frames",
               {frame(0, 0, 50, 30, 10), frame(50, 0, 60, 30, 10), frame(110, 0, 40, 40, 0),
                frame(150, 0, 20, 20, 15)}},
              {"sheetContentWidth", 256},
              {"sheetContentHeight", 64}}},
            {"frameIndex", {{"65", 1}, {"66", 2}, {"195169", 3}, {"226130172", 4}}},
            {"info", {{"base", 2}}}};
}

// White glyphs, except B which is yellow, on a clear sheet.
void writeSheet(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 256, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, 0x00000000);
    SDL_Rect all{0, 0, 170, 40}, b{50, 0, 60, 30};
    SDL_FillRect(s, &all, 0xFFFFFFFF);
    SDL_FillRect(s, &b, 0xFFFFFF00);
    ASSERT_EQ(IMG_SavePNG(s, path.string().c_str()), 0);
    SDL_FreeSurface(s);
}

void writeText(const std::filesystem::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

platform::RuntimeOptions withResources(const std::filesystem::path& dir) {
    platform::RuntimeOptions o;
    o.resourceDir = dir;
    return o;
}

class BitmapTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writeSheet(res.path() / "bitfont/test.png");
        writeTable(testTable());
    }
    void writeTable(const json& table) { writeText(res.path() / "bitfont/test.json", table.dump()); }
    FontHandle font() { return loadFont("bitfont/test"); }

    TempDir res;
    Harness h{withResources(res.path())};
};

// Each line as (key, x) of its letters, read from the display objects themselves.
using Placed = std::vector<std::pair<std::string, float>>;
std::vector<Placed> placed(const Text& t) {
    std::vector<Placed> out;
    for (const Line& line : t.lines()) {
        Placed p;
        for (const Letter& l : t.letters())
            if (l.object->parent() == line.group.get()) p.emplace_back(l.char_, l.object->x);
        out.push_back(p);
    }
    return out;
}

std::vector<std::optional<int>> lastIndices(const Text& t) {
    std::vector<std::optional<int>> out;
    for (const Line& line : t.lines()) out.push_back(line.lastLetterIndex);
    return out;
}

struct LayoutCase {
    const char* name;
    std::string text;
    std::optional<float> width;
    float size;
    std::vector<Placed> lines;
    std::vector<std::optional<int>> last;
};

const std::string A = "65", B = "66", SP = "32";
const std::optional<int> none;

TEST_F(BitmapTextTest, LaysOutCharactersAndWrapsByTheWidthAlreadyReached) {
    const LayoutCase cases[] = {
        {"pen", "AB", {}, 100, {{{A, 0}, {B, 52}}}, {2}},
        {"space", "A B", {}, 100, {{{A, 0}, {SP, 52}, {B, 68}}}, {3}},
        {"two-byte key", "\xC3\xA9", {}, 100, {{{"195169", 0}}}, {1}},
        {"three-byte key",
         "A\xE2\x82\xAC"
         "B",
         {},
         100,
         {{{A, 0}, {"226130172", 52}, {B, 74}}},
         {3}},
        {"four-byte character skipped",
         "A\xF0\x9F\x98\x80"
         "B",
         {},
         100,
         {{{A, 0}, {B, 52}}},
         {2}},
        // A lead byte takes the next byte whatever it is; a lead byte in the middle starts afresh.
        {"lead byte swallows a letter",
         "\xC3"
         "AB",
         {},
         100,
         {{{B, 0}}},
         {1}},
        {"lead byte restarts", "\xC3\xC3\xA9", {}, 100, {{{"195169", 0}}}, {1}},
        {"forced breaks", "A\n\nB", {}, 100, {{{A, 0}}, {}, {{B, 0}}}, {1, none, 2}},
        {"empty", "", {}, 100, {{}}, {0}},
        // The second A of the word is placed while the line is still narrow enough; the third letter then
        // takes the whole word down, and line 1 still counts it.
        {"word moves whole", "AA AA", 120.f, 100, {{{A, 0}, {A, 52}, {SP, 104}}, {{A, 0}, {A, 52}}}, {4, 5}},
        {"long word breaks", "AAAA", 100.f, 100, {{{A, 0}, {A, 52}}, {{A, 0}, {A, 52}}}, {2, 4}},
        {"space on a full line", "AA B", 100.f, 100, {{{A, 0}, {A, 52}}, {{B, 0}}}, {2, 3}},
        {"limit at half size", "AAAA", 50.f, 50, {{{A, 0}, {A, 52}}, {{A, 0}, {A, 52}}}, {2, 4}},
    };
    FontHandle f = font();
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextOptions o;
        o.width = c.width;
        o.size = c.size;
        auto t = newText(c.text, f, o);
        EXPECT_EQ(t->text(), c.text);
        EXPECT_EQ(placed(*t), c.lines);
        EXPECT_EQ(lastIndices(*t), c.last);
    }
}

TEST_F(BitmapTextTest, SpaceIsAsHighAsThePreviousLetterAndNearlyInvisible) {
    auto t = newText(" A ", font());
    ASSERT_EQ(t->letters().size(), 3u);
    const auto& first = static_cast<const platform::Rect&>(*t->letters()[0].object);
    const auto& last = static_cast<const platform::Rect&>(*t->letters()[2].object);
    EXPECT_EQ(first.rectWidth, 14);
    EXPECT_EQ(first.rectHeight, 2);
    EXPECT_EQ(last.rectHeight, 30);
    EXPECT_FLOAT_EQ(last.alpha, 0.005f);
    // 14 + 2 + 50 + 2 + 14 wide: the spaces count for the bounds.
    EXPECT_EQ(t->width(), 82);
}

TEST_F(BitmapTextTest, LinesStandTwiceTheLineHeightApartAtTheTextsSize) {
    TextOptions o;
    o.size = 50;
    o.lineHeight = 40;
    auto t = newText("A\nB", font(), o);
    ASSERT_EQ(t->lines().size(), 2u);
    auto gap = [&] { return t->lines()[1].group->y - t->lines()[0].group->y; };
    EXPECT_EQ(gap(), 40);
    EXPECT_EQ(t->lines()[1].group->scaleX, 0.5f);
    t->setSize(50);
    EXPECT_EQ(gap(), 40);
    t->setSize(100);
    EXPECT_EQ(gap(), 80);
    EXPECT_EQ(t->lines()[0].group->y, 0);
    EXPECT_EQ(t->lines()[1].group->scaleY, 1);
    // The layout itself stays: still two letters, at the same pen positions.
    EXPECT_EQ(placed(*t), (std::vector<Placed>{{{A, 0}}, {{B, 0}}}));
}

TEST_F(BitmapTextTest, AlignmentAnchorsEachLineAndTheTextSitsOnItsCentre) {
    struct Case {
        const char* align;
        const char* stored;
        float line1Min, line2Min;
    };
    // Lines 112 and 50 wide.
    const Case cases[] = {{"left", "left", 0, 0},
                          {"center", "center", -56, -25},
                          {"right", "right", -112, -50},
                          {"middle", "left", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        TextOptions o;
        o.align = c.align;
        auto t = platform::make<Text>(&h.rt().stage(), "AB\nA", font(), o);
        t->x = 640;
        t->y = 360;
        EXPECT_EQ(t->align(), c.stored);
        auto lineBox = [&](size_t n) {
            const platform::Group& g = *t->lines()[n].group;
            return platform::transformBounds(g.localTransform(), g.localBounds());
        };
        EXPECT_EQ(lineBox(0).xMin, c.line1Min);
        EXPECT_EQ(lineBox(0).width(), 112);
        EXPECT_EQ(lineBox(1).xMin, c.line2Min);
        platform::Bounds b = t->screenBounds();
        EXPECT_FLOAT_EQ((b.xMin + b.xMax) / 2, 640);
        EXPECT_FLOAT_EQ((b.yMin + b.yMax) / 2, 360);
        t->remove();
    }
    // Re-anchoring after the fact moves the lines without a new layout.
    auto t = newText("AB\nA", font());
    auto* firstLetter = t->letters()[0].object.get();
    t->setAlign("right");
    EXPECT_EQ(t->letters()[0].object.get(), firstLetter);
    EXPECT_EQ(firstLetter->x, -112);
}

TEST_F(BitmapTextTest, GlyphsShowTheirSheetRegionOnTheBaselineInTheTextColour) {
    auto t = platform::make<Text>(&h.rt().stage(), "AB", font());
    t->x = 640;
    t->y = 360;
    // 112 x 30 centred on (640, 360): A covers x 584-633, B 636-695.
    EXPECT_EQ(h.pixel(600, 360) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(h.pixel(660, 360) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(h.pixel(634, 360) & 0xFFFFFF, 0u);
    EXPECT_EQ(h.pixel(600, 340) & 0xFFFFFF, 0u);

    t->setFillColor(0, 1, 0);
    t->setText("A\xC3\xA9");
    EXPECT_EQ(h.pixel(600, 360) & 0xFFFFFF, 0x00FF00u);
    // Both glyphs end 15 px below the line: é reaches higher only because it is taller in its box.
    ASSERT_EQ(t->letters().size(), 2u);
    for (const Letter& l : t->letters()) {
        auto& img = static_cast<const platform::Image&>(*l.object);
        EXPECT_EQ(img.y + img.imageHeight, 15) << l.char_;
        EXPECT_EQ(img.tint.g, 1);
        EXPECT_EQ(img.tint.r, 0);
    }
}

TEST_F(BitmapTextTest, AssignmentsKeepWhatTheyAreGivenAndLayOutAgain) {
    auto t = newText(std::nullopt, font());
    EXPECT_EQ(t->text(), "");
    EXPECT_EQ(lastIndices(*t), (std::vector<std::optional<int>>{0}));
    EXPECT_TRUE(t->letters().empty());

    t->setText("AA AA");
    t->setText(std::nullopt);
    EXPECT_EQ(t->text(), "AA AA");
    // The leaderboard's shortening: a narrow width, then a wider one.
    t->setParagraphWidth(120);
    EXPECT_EQ(t->lines().size(), 2u);
    EXPECT_EQ(t->lines()[0].lastLetterIndex, 4);
    t->setParagraphWidth(1000);
    EXPECT_EQ(t->lines().size(), 1u);
    EXPECT_EQ(t->paragraphWidth(), 1000);

    t->setFont(nullptr);
    EXPECT_TRUE(t->lines().empty());
    EXPECT_EQ(t->childCount(), 0u);
    t->setFont(font());
    EXPECT_EQ(t->letters().size(), 5u);

    const std::pair<double, const char*> numbers[] = {
        {12, "12"}, {-3, "-3"}, {2.5, "2.5"}, {0.1, "0.1"}, {-0.0, "0"}, {1e20, "100000000000000000000"}};
    for (auto [n, s] : numbers) {
        t->setText(n);
        EXPECT_EQ(t->text(), s);
    }
    EXPECT_EQ(newText(7, font())->text(), "7");
}

// The whole frame as the headless renderer drew it.
std::vector<uint32_t> frameOf(Harness& h) {
    h.pixel(0, 0);
    SDL_Surface* s = platform::headlessBackend(h.rt()).surface();
    std::vector<uint32_t> out;
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
        out.insert(out.end(), row, row + s->w);
    }
    SDL_UnlockSurface(s);
    return out;
}

// A text keeps its box from one layout to the next instead of measuring its letters on every frame: each
// change that moves them must leave the text where a text made that way from the start stands, drawn alike.
TEST_F(BitmapTextTest, AChangedTextStandsAndDrawsAsOneMadeThatWay) {
    json wide = testTable();
    wide["sheet"]["frames"][0]["width"] = 30;  // a narrower A
    writeText(res.path() / "bitfont/wide.json", wide.dump());
    writeSheet(res.path() / "bitfont/wide.png");
    struct Case {
        const char* name;
        std::function<void(Text&)> change;
        std::function<std::shared_ptr<Text>()> made;
    };
    auto make = [&](const char* text, TextOptions o, FontHandle f) {
        auto t = std::make_shared<Text>(text, f ? f : font(), o);
        t->x = 640;
        t->y = 360;
        return t;
    };
    // Properties that need no new layout are set on a text before it is ever drawn.
    auto changedFromTheStart = [&](const std::function<void(Text&)>& change) {
        auto t = make("AB A\nA", {}, nullptr);
        change(*t);
        return t;
    };
    const std::function<void(Text&)> anchor = [](Text& t) { t.anchorX = 0, t.anchorY = 1; };
    const std::function<void(Text&)> place = [](Text& t) { t.x = 300, t.y = 200; };
    auto wrapped = [] {
        TextOptions o;
        o.width = 120;
        return o;
    };
    const Case cases[] = {
        {"text", [](Text& t) { t.setText("BA A\nB"); }, [&] { return make("BA A\nB", {}, nullptr); }},
        {"font", [&](Text& t) { t.setFont(loadFont("bitfont/wide")); },
         [&] { return make("AB A\nA", {}, loadFont("bitfont/wide")); }},
        {"size", [](Text& t) { t.setSize(50); }, [&] { return make("AB A\nA", {.size = 50}, nullptr); }},
        {"paragraph width", [](Text& t) { t.setParagraphWidth(120); },
         [&] { return make("AB A\nA", wrapped(), nullptr); }},
        {"alignment", [](Text& t) { t.setAlign("right"); },
         [&] { return make("AB A\nA", {.align = "right"}, nullptr); }},
        {"anchor", anchor, [&] { return changedFromTheStart(anchor); }},
        {"place", place, [&] { return changedFromTheStart(place); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto changed = make("AB A\nA", {}, nullptr);
        h.rt().stage().insert(changed);
        frameOf(h);
        c.change(*changed);
        platform::Bounds got = changed->screenBounds();
        std::vector<uint32_t> drawn = frameOf(h);
        changed->remove();

        auto fresh = c.made();
        h.rt().stage().insert(fresh);
        platform::Bounds want = fresh->screenBounds();
        EXPECT_EQ(got.xMin, want.xMin);
        EXPECT_EQ(got.yMin, want.yMin);
        EXPECT_EQ(got.xMax, want.xMax);
        EXPECT_EQ(got.yMax, want.yMax);
        EXPECT_TRUE(drawn == frameOf(h));
        fresh->remove();
    }
}

// Lines of stderr written while fn runs.
template <class F>
int diagnosticLines(F&& fn) {
    testing::internal::CaptureStderr();
    fn();
    std::string err = testing::internal::GetCapturedStderr();
    return static_cast<int>(std::count(err.begin(), err.end(), '\n'));
}

TEST_F(BitmapTextTest, BrokenTableGivesAFontThatDrawsNothing) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"missing", std::nullopt},
        {"not JSON", "{\"sheet\": "},
        {"no sheet", R"({"frameIndex": {"65": 1}})"},
        {"frames not a list", R"({"sheet": {"frames": 3, "sheetContentWidth": 9, "sheetContentHeight": 9},
                                  "frameIndex": {}})"},
        {"negative sheet", R"({"sheet": {"frames": [], "sheetContentWidth": -9, "sheetContentHeight": 9},
                               "frameIndex": {}})"},
        {"frameIndex a string",
         [] {
             json t = testTable();
             t["frameIndex"] = "65";
             return t.dump();
         }()},
        {"a list", "[1, 2]"},
        {"pages not a list of sizes",
         [] {
             json t = testTable();
             t["sheet"]["pages"] = {{{"sheetContentWidth", 64}}};
             return t.dump();
         }()},
    };
    for (const auto& [name, contents] : cases) {
        SCOPED_TRACE(name);
        std::filesystem::remove(res.path() / "bitfont/test.json");
        if (contents) writeText(res.path() / "bitfont/test.json", *contents);
        FontHandle f;
        EXPECT_EQ(diagnosticLines([&] { f = font(); }), 1);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->mapping.empty());
        EXPECT_EQ(f->info.size, 100);
        auto t = newText("AB\nA", f);
        EXPECT_TRUE(t->letters().empty());
        EXPECT_EQ(t->lines().size(), 2u);
    }
}

TEST_F(BitmapTextTest, HostileEntriesAreLeftOutAndTheRestWorks) {
    json t = testTable();
    auto& frames = t["sheet"]["frames"];
    frames[0]["width"] = -1;                    // A: negative size
    frames[1]["x"] = 250;                       // B: reaches out of the sheet
    frames[3]["sourceY"] = "15";                // €: a number in a string
    frames.push_back(frame(0, 0, 50, 30, 10));  // C: sound
    t["frameIndex"]["195169"] = 99;             // é: past the frames
    t["frameIndex"]["67"] = 5;
    t["frameIndex"]["68"] = 0;
    t["frameIndex"]["69"] = "5";
    t["frameIndex"]["70"] = 2.5;
    t["info"] = {{"base", "x"}, {"size", -5}, {"space", 20}, {"lineHeight", 30}};
    writeTable(t);
    FontHandle f;
    EXPECT_EQ(diagnosticLines([&] { f = font(); }), 1);
    EXPECT_EQ(f->mapping.size(), 1u);
    EXPECT_EQ(f->info.base, 1);
    EXPECT_EQ(f->info.size, 100);
    EXPECT_EQ(f->info.space, 20);
    EXPECT_EQ(f->info.lineHeight, 30);
    auto text = newText(
        "AB\xC3\xA9"
        "C\xE2\x82\xAC"
        "DEF",
        f);
    ASSERT_EQ(text->letters().size(), 1u);
    EXPECT_EQ(text->letters()[0].char_, "67");
}

// The letters of names may lie on a second sheet picture, beside the first under the same name with "-2".
TEST_F(BitmapTextTest, AGlyphOnASecondPageDrawsFromThatPagesPicture) {
    json t = testTable();
    t["sheet"]["pages"] = {{{"sheetContentWidth", 64}, {"sheetContentHeight", 48}}};
    auto& frames = t["sheet"]["frames"];
    frames[2]["page"] = 2;  // é at (110, 0) would leave the small page: left out
    frames[3]["page"] = 2;  // € at (150, 0) likewise
    frames.push_back(frame(0, 0, 40, 40, 0));
    frames.back()["page"] = 2;  // Ö
    frames.push_back(frame(0, 0, 40, 40, 0));
    frames.back()["page"] = 3;  // Ü: no such page
    t["frameIndex"]["195150"] = 5;
    t["frameIndex"]["195156"] = 6;
    writeTable(t);
    FontHandle f;
    EXPECT_EQ(diagnosticLines([&] { f = font(); }), 1);
    ASSERT_EQ(f->pages.size(), 2u);
    EXPECT_EQ(f->pages[0], f->sheet);
    EXPECT_EQ(f->pages[1], (res.path() / "bitfont/test-2.png").string());
    EXPECT_TRUE(f->showsAll("AÖ B"));
    EXPECT_FALSE(f->showsAll("Aé"));
    EXPECT_FALSE(f->showsAll("Ü"));
    auto text = newText("AÖéÜ€", f);
    ASSERT_EQ(text->letters().size(), 2u);
    auto picture = [&](size_t i) { return static_cast<platform::Image&>(*text->letters()[i].object).path; };
    EXPECT_EQ(picture(0), f->pages[0]);
    EXPECT_EQ(picture(1), f->pages[1]);
}

// Any bytes lay out without reading past the end (the sanitizer build watches), and every letter drawn is a
// glyph of the font or a space.
TEST_F(BitmapTextTest, RandomBytesLayOutSafely) {
    FontHandle f = font();
    TextOptions o;
    o.width = 150;
    auto t = newText("", f, o);
    const uint8_t favourites[] = {'A', 'B', ' ', '\n', 195, 169, 226, 130, 172, 203, 240, 0};
    std::mt19937 rng(20261222);
    for (int i = 0; i < 100000; ++i) {
        std::string s(rng() % 24, '\0');
        for (char& c : s)
            c = static_cast<char>(rng() % 2 ? favourites[rng() % sizeof favourites] : rng() % 256);
        t->setText(s);
        ASSERT_LE(t->letters().size(), s.size());
        for (const Letter& l : t->letters()) {
            ASSERT_TRUE(l.char_ == "32" || f->mapping.count(l.char_)) << l.char_;
            ASSERT_NE(l.object->parent(), nullptr);
        }
        int previous = 0;
        for (const Line& line : t->lines()) {
            if (!line.lastLetterIndex) continue;
            ASSERT_GE(*line.lastLetterIndex, previous);
            ASSERT_LE(*line.lastLetterIndex, static_cast<int>(t->letters().size()));
            previous = *line.lastLetterIndex;
        }
    }
}

}  // namespace
