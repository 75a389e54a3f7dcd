// Every picture, sound and particle effect the game reads is there, of the size and shape the game expects.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ui/bitmap_text.h"
#include "platform/particles.h"
#include "platform/sdl_mixer.h"
#include "support/harness.h"

using namespace platform;
using testing_support::Harness;

namespace {

// Checks the game's resource files against expectations written out here. Pictures are decoded
// with SDL_image, sounds go through the real mixer, and particle effects and fonts go through the
// game's own loaders. The helpers build the expected lists, and each test walks its list under a
// SCOPED_TRACE that names the file at fault. An EXPECT lets the walk go on, while an ASSERT guards
// a pointer about to be used and ends that whole test, so the entries after it go unchecked.
// Pictures and sounds are found below this folder; effects and fonts are named by relative paths
// that their loaders resolve.
const std::filesystem::path kResources = GEMFALL_RESOURCE_DIR;

// An entry with only three values leaves the frame size at zero and is checked for its overall
// size alone. Give both frame sizes or neither, because a frame width on its own would lead to a
// division by zero in the grid check.
struct Picture {
    std::string path;
    int width, height;
    int frameWidth = 0, frameHeight = 0;  // sprite sheets only
};

std::vector<Picture> pictures() {
    std::vector<Picture> list = {
        {"Default-Landscape@2x.png", 2560, 1440},
        {"images/jewelry_sheet.png", 210, 140, 70, 70},
        {"images/jewelry_special_sheet.png", 210, 140, 70, 70},
        {"images/board.png", 708, 684},
        {"images/bg1.png", 1280, 720},
        {"images/bg2.png", 1280, 720},
        {"images/bg3.png", 1280, 720},
        {"images/cloud1.png", 381, 227},
        {"images/cloud2.png", 308, 184},
        {"images/cloud3.png", 323, 148},
        {"images/cloud4.png", 522, 191},
        {"images/cloud5.png", 295, 220},
        {"images/cloud6.png", 457, 258},
        {"images/framehit1.png", 151, 240},
        {"images/framehit2.png", 151, 240},
        {"images/completebar1.png", 59, 372},
        {"images/completebar2.png", 27, 324},
        {"images/star.png", 93, 97},
        {"images/star1.png", 107, 111},
        {"images/star2.png", 155, 150},
        {"images/star3.png", 107, 111},
        {"images/round.png", 80, 80},
        {"images/cursor.png", 50, 67},
        {"images/check.png", 51, 51},
        {"images/uncheck.png", 51, 51},
        {"images/nav1.png", 31, 32},
        {"images/nav2.png", 31, 32},
        {"images/scroll1.png", 19, 391},
        {"images/scroll2.png", 27, 72},
        {"images/item.png", 140, 155},
        {"images/itemlock.png", 140, 155},
        {"images/titlegame.png", 722, 310},
        {"images/framecredits.png", 825, 576},
        {"images/frameleader.png", 825, 576},
        {"images/framelevel.png", 825, 576},
        {"images/framelevelclear.png", 740, 569},
        {"images/framemenu.png", 815, 150},
        {"images/framemes.png", 638, 497},
        {"images/framemes2.png", 638, 497},
        {"images/framepause.png", 495, 309},
        {"images/frameplayer.png", 525, 126},
        {"images/framesettings.png", 510, 504},
        {"images/jewelryframe.png", 279, 61},
        {"images/levelframe.png", 292, 73},
        {"images/scoresframe.png", 290, 73},
        {"images/button/btn_close.png", 68, 69},
        {"images/button/btn_credits.png", 91, 92},
        {"images/button/btn_facebook.png", 91, 92},
        {"images/button/btn_leaderboard.png", 91, 92},
        {"images/button/btn_left.png", 116, 118},
        {"images/button/btn_right.png", 116, 118},
        {"images/button/btn_menu.png", 91, 92},
        {"images/button/btn_next.png", 92, 92},
        {"images/button/btn_no.png", 131, 132},
        {"images/button/btn_none1.png", 328, 81},
        {"images/button/btn_ok.png", 83, 84},
        {"images/button/btn_play.png", 160, 161},
        {"images/button/btn_play2.png", 91, 92},
        {"images/button/btn_replay.png", 92, 92},
        {"images/button/btn_settings.png", 91, 92},
        {"images/button/btn_upload.png", 92, 92},
        {"images/button/btn_yes.png", 132, 132},
    };
    // Each sheet is three frames across and two down: 450 / 150 = 3 and 300 / 150 = 2, the six
    // frames the grid check wants.
    for (int i = 1; i <= 6; ++i)
        list.push_back({"images/break_" + std::to_string(i) + "_sheet.png", 450, 300, 150, 150});
    for (int i = 1; i <= 20; ++i) list.push_back({"images/bg/" + std::to_string(i) + ".png", 1280, 720});
    // Numbering starts at 0 here, unlike the two series above.
    for (int i = 0; i <= 3; ++i) list.push_back({"images/star1_" + std::to_string(i) + ".png", 128, 43});
    return list;
}

TEST(Assets, EveryPictureIsThereAtItsSizeAndFrameGrid) {
    for (const Picture& p : pictures()) {
        SCOPED_TRACE(p.path);
        SDL_Surface* s = IMG_Load((kResources / p.path).string().c_str());
        ASSERT_NE(s, nullptr) << IMG_GetError();
        EXPECT_EQ(s->w, p.width);
        EXPECT_EQ(s->h, p.height);
        // Zero means the picture is no sprite sheet; skipping it also keeps the divisions below
        // from dividing by zero.
        if (p.frameWidth) {
            EXPECT_EQ(s->w % p.frameWidth, 0);
            EXPECT_EQ(s->h % p.frameHeight, 0);
            // A 210 by 140 sheet with 70-pixel frames gives 3 * 2 = 6. Integer division drops any
            // remainder, so a sheet 220 wide would also count three columns; the two remainder
            // checks above catch that.
            EXPECT_EQ((s->w / p.frameWidth) * (s->h / p.frameHeight), 6);
        }
        SDL_FreeSurface(s);
    }
}

// Base names only: the test adds the audio folder and the .mp3 ending. It also picks out "menu"
// and "ingame1" by name, so renaming either one here alone would drop its length check without a
// failure.
const char* const kSounds[] = {
    "click",       "eat",          "change",         "collide", "electro_explode", "laser_lp", "laser_start",
    "boost_boost", "unlock_build", "move",           "crack",   "gameover",        "star1",    "star2",
    "star3",       "count",        "count_complete", "click2",  "select",          "menu",     "ingame1"};

TEST(Assets, EverySoundLoadsInTheRealMixer) {
    auto mixer = createSdlMixer();
    for (const char* name : kSounds) {
        SCOPED_TRACE(name);
        SoundHandle s = mixer->load(kResources / "audio" / (std::string(name) + ".mp3"));
        ASSERT_NE(s, nullptr);
        EXPECT_GT(s->lengthMs, 20);
        // These two must last at least 30 seconds; the others need only exceed 20 ms.
        if (std::string(name) == "menu" || std::string(name) == "ingame1") {
            EXPECT_GE(s->lengthMs, 30000);
        }
    }
}

TEST(Assets, EveryParticleEffectLoadsAndRunsForASecond) {
    std::vector<std::string> files = {"data/ef_eat_1.json",        "data/ef_eat_2.json",    "data/burm.json",
                                      "data/ef_tiles_effect.json", "data/ef_complete.json", "data/star.json"};
    for (int i = 1; i <= 15; ++i) files.push_back("data/efbg" + std::to_string(i) + ".json");
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        // A fresh harness for each effect, so that no clock or stage carries over from the one
        // before. It is built before the capture starts, which keeps its own output out of the
        // loader's diagnostics.
        Harness h;
        testing::internal::CaptureStderr();
        auto e = Emitter::load(f);
        // The capture has to end before the ASSERT below: an early return would leave it running,
        // and GoogleTest allows only one stderr capture at a time.
        std::string diagnostics = testing::internal::GetCapturedStderr();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(diagnostics, "");
        h.rt().stage().insert(e);
        e->x = 640;
        e->y = 360;
        e->start();
        h.advance(1000);
        // The count is read once, after the second has run, so a higher peak on the way would not
        // show.
        EXPECT_LE(e->particleCount(), static_cast<size_t>(EmitterConfig::kMaxParticles));
        h.pixel(640, 360);  // and it draws without trouble
    }
}

// The characters each font must hold, as their keys (the decimal byte values of the character).
std::set<std::string> keysOf(const std::vector<std::string>& characters) {
    std::set<std::string> keys;
    for (const std::string& c : characters) keys.insert(bitmap_text::charKey(c));
    return keys;
}

// Both ends are included, and characters found in `except` are left out. `to` must stay below 127:
// where char is signed, c could never pass 127 and the loop would not end. With '~' (126) it stops
// at 127.
std::vector<std::string> asciiRange(char from, char to, const std::string& except = "") {
    std::vector<std::string> out;
    for (char c = from; c <= to; ++c)
        if (except.find(c) == std::string::npos) out.emplace_back(1, c);
    return out;
}

// What a name may hold beyond ASCII and both name fonts show: Latin-1 and Latin Extended-A, less the
// no-break space and the soft hyphen, and the euro sign.
std::vector<std::string> nameLetters() {
    std::vector<std::string> out;
    // Handles code points from 0x80 to 0xFFFF; there is no one-byte form. 0xE9 becomes C3 A9 and
    // 0x20AC becomes E2 82 AC. The braces matter, since they make a string of the listed bytes,
    // where parentheses around two chars would mean a count and a fill character.
    auto utf8 = [](unsigned cp) {
        if (cp < 0x800) return std::string{char(0xC0 | cp >> 6), char(0x80 | (cp & 0x3F))};
        return std::string{char(0xE0 | cp >> 12), char(0x80 | (cp >> 6 & 0x3F)), char(0x80 | (cp & 0x3F))};
    };
    for (unsigned cp = 0xA1; cp < 0x180; ++cp)
        if (cp != 0xAD) out.push_back(utf8(cp));
    out.push_back(utf8(0x20AC));
    return out;
}

TEST(Assets, EveryFontCoversExactlyItsCharacters) {
    Harness h;
    auto pleasantly = asciiRange('0', '9');
    for (std::string c : {" ", "!", "\"", "'", "+", ",", "-", ".", ":", ";", "=", "?"})
        pleasantly.push_back(c);
    for (auto& c : asciiRange('A', 'Z')) pleasantly.push_back(c);
    // Eleven characters in all, the digits and the hyphen; the comparison is exact, so even a
    // space in this font would fail.
    auto anyong = asciiRange('0', '9');
    anyong.push_back("-");
    struct Case {
        std::string font;
        std::set<std::string> keys;
        bool atLeast;  // arial may hold more than its minimum
    };
    auto arial = asciiRange(' ', '~');
    auto amameleta = asciiRange(' ', '~', "^`");
    for (const std::string& c : nameLetters()) {
        arial.push_back(c);
        amameleta.push_back(c);
    }
    // Guards the helper itself: 0xA1 to 0x17F is 223 code points, less the soft hyphen is 222, and
    // the euro sign makes 223 again.
    ASSERT_EQ(nameLetters().size(), 223u);
    const Case cases[] = {{"amameleta", keysOf(amameleta), false},
                          {"anyong", keysOf(anyong), false},
                          {"pleasantly", keysOf(pleasantly), false},
                          {"arial", keysOf(arial), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        testing::internal::CaptureStderr();
        bitmap_text::FontHandle font = bitmap_text::loadFont("bitfont/" + c.font);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        std::set<std::string> held;
        for (const auto& [key, frame] : font->mapping) held.insert(key);
        if (c.atLeast) {
            // Checked key by key so that each missing character is reported by its own key; extra
            // ones pass.
            for (const std::string& k : c.keys) EXPECT_TRUE(held.count(k)) << k;
        } else {
            EXPECT_EQ(held, c.keys);
        }
        // Every page's picture is there; the first, which nearly every text needs, is the one start-up reads,
        // so the ASCII glyphs are all on it.
        for (const std::string& page : font->pages) {
            SDL_Surface* sheet = IMG_Load(page.c_str());
            ASSERT_NE(sheet, nullptr) << page;
            // The font records a content size for its main sheet only, so other pages are just
            // checked to load.
            if (page == font->sheet) {
                EXPECT_EQ(sheet->w, font->sheetContentWidth);
                EXPECT_EQ(sheet->h, font->sheetContentHeight);
            }
            SDL_FreeSurface(sheet);
        }
        for (const auto& [key, frame] : font->mapping) {
            // Keys are decimal byte values, so a one-byte character has at most three digits ('~'
            // is 126). A multi-byte UTF-8 character has at least two bytes of three digits each,
            // so this length test picks out the ASCII glyphs.
            if (key.size() <= 3) {
                // The mapping counts frames from 1 while the vector starts at 0, hence the minus
                // one.
                EXPECT_EQ(font->frames[size_t(frame - 1)].page, 0u) << key;
            }
        }
    }
}

}  // namespace
