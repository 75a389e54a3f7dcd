// The on-screen keyboard through real touches, mapped keys and typed text in virtual time: typing and shift,
// the delete repeat, the key navigation, the text box, opening and closing, and a computer's keyboard.
#include "ui/onscreen_keyboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/key_controller.h"
#include "platform/device.h"
#include "support/harness.h"

namespace {

using onscreen_keyboard::Keyboard;

// Fixture that drives one keyboard and one text box in virtual time. The harness is declared
// first, so it is destroyed last, after the listeners' data and the fixture's own pointers to the
// keyboard and the box. Tests that need another kind of box take this one off the stage and put
// their own in its place.
struct Typing : ::testing::Test {
    testing_support::Harness h;
    key_controller::State keys;
    std::shared_ptr<Keyboard> keyboard;
    std::shared_ptr<onscreen_keyboard::TextBox> box;
    std::vector<nlohmann::json> events;  // "keyEvent" data in order
    // The two counts are not always equal: a keyboard closed before it has finished opening adds
    // to hidden but not to shown.
    int shown = 0, hidden = 0;

    Typing() {
        const std::vector<key_controller::KeyRecord> mapping{{"left", "left"},     {"right", "right"},
                                                            {"up", "up"},         {"down", "down"},
                                                            {"select", "center"}, {"back", "buttonX"}};
        onscreen_keyboard::Options o;
        o.bmfFont = bitmap_text::loadFont("bitfont/arial");
        o.keyControllerOk = key_controller::Action::Select;
        o.onShow = [this] { ++shown; };
        o.onHide = [this] { ++hidden; };
        keyboard = Keyboard::create(std::move(o));
        // As at the game's start-up: the keyboard hears the raw keys before the key controller does.
        key_controller::installKeys(mapping);
        key_controller::useDefaultKeys(mapping);
        // Keeps only the data of each event, so a test can look at the whole sequence afterwards.
        // Letter keys and layout keys both land here, each with a "press" and, if released on the
        // key, a "release".
        keyboard->addEventListener("keyEvent", [this](platform::Event& e) {
            events.push_back(static_cast<platform::CustomEvent&>(e).data);
            return false;
        });
        onscreen_keyboard::TextBox::Options b;
        b.keyboard = keyboard;
        b.width = 300;
        b.height = 60;
        box = onscreen_keyboard::newTextBox(b);
        box->x = 640;
        box->y = 150;
        h.rt().stage().insert(box);
    }

    // Opens the keyboard as a player does, by a tap on the box, and then lets the slide run to its
    // end. A test that needs the keyboard halfway up must tap for itself and advance less.
    void open() {
        h.tap(box->x, box->y);
        h.advance(250);
    }
    // Uses EXPECT and not ASSERT because the function returns a value, and ASSERT can only return
    // from a void one. For a label missing from the current layout the point is off the screen, so
    // the test fails with the label's name and goes on without reading an empty optional.
    platform::Point at(const std::string& label) {
        auto p = keyboard->keyCentre(label);
        EXPECT_TRUE(p) << label;
        return p.value_or(platform::Point{-100, -100});
    }
    // The label must belong to the layout showing at that moment, since its place is looked up
    // just before the touch. No time is advanced between the two phases here, so a held key's
    // repeat needs its own touches.
    void touchKey(const std::string& label) {
        platform::Point p = at(label);
        h.touch("began", p.x, p.y);
        h.touch("ended", p.x, p.y);
    }
    void typeKeys(std::initializer_list<const char*> labels) {
        for (const char* l : labels) touchKey(l);
    }
    // Queues a key as the device would send it, before any mapping, and runs one frame so that the
    // queue is read. That frame counts in timed tests: a key held for 480 ms is advanced by one
    // frame less.
    void rawKey(const std::string& name, const std::string& phase, int code = 0, bool ctrl = false) {
        h.rt().input().queueKey(name, phase, code, false, ctrl);
        h.frames(1);
    }
    void text(const std::string& t) {
        h.rt().input().queueText(t);
        h.frames(1);
    }
    // The shown text's right edge and the box area's right edge, in the container's units.
    float textRight() { return box->text->view()->x + box->text->shownWidth(); }
    // The area is centred on zero, so its right edge is half its width and its left edge is minus
    // half. The width must be set, as it is read without a check.
    float areaRight() { return *box->text->widthBox / 2; }
};

// The screen is 1280 wide and a letter key 128, so ten keys fill row 1 and "q" is centred at 64.
// Row 2 has nine keys, which leaves 64 free on each side and puts "a" at 64 + 64 = 128. "done" is
// centred 128 from the right edge, in the middle of row 4.
TEST_F(Typing, TheLayoutStandsOnThePanelAndShiftTouchesTheLettersOnly) {
    open();
    ASSERT_TRUE(keyboard->isOpen());
    EXPECT_EQ(shown, 1);
    // Rows of 82.5 from y 387 (the panel from 384 with its padding); row 2 is centred.
    EXPECT_FLOAT_EQ(at("q").x, 64);
    EXPECT_FLOAT_EQ(at("q").y, 387 + 82.5f / 2);
    EXPECT_FLOAT_EQ(at("a").x, 128);
    EXPECT_FLOAT_EQ(at("done").y, 387 + 82.5f * 3.5f);
    EXPECT_FLOAT_EQ(at("done").x, 1280 - 128);

    typeKeys({"a", "↑", "b", "c"});
    EXPECT_EQ(keyboard->getBuffer(), "aBc");
    EXPECT_EQ(box->getText(), "aBc");
    EXPECT_FALSE(keyboard->isShifted());
    typeKeys({".?123", "1", "ABC", "↑", "d"});
    EXPECT_EQ(keyboard->getBuffer(), "aBc1D");
    // Keeps the releases in the order of the nine keys touched: 0 is "a", 1 the shift, 2 "b", 4
    // ".?123" and 5 "1". Shift and layout keys carry the name of the layout they lead to as their
    // action.
    const std::vector<nlohmann::json> releases = [&] {
        std::vector<nlohmann::json> r;
        for (auto& e : events)
            if (e["phase"] == "release") r.push_back(e);
        return r;
    }();
    ASSERT_EQ(releases.size(), 9u);
    EXPECT_EQ(releases[1]["action"], "alpha1");
    EXPECT_EQ(releases[2]["key"], "B");
    EXPECT_EQ(releases[4]["action"], "symbol1");
    EXPECT_EQ(releases[5]["key"], "1");
    EXPECT_EQ(events.size(), 18u) << "every key sends a press before its release";
}

// As on a phone: one tap shifts the next key, a double tap locks until shift is tapped again.
TEST_F(Typing, ShiftTypesOneCapitalAndADoubleTapLocksIt) {
    const char* const kPause = "pause";  // longer than a double tap
    // In the fourth case the third tap on shift unlocks it after one capital, so "b" stays small.
    // In the last one the space uses up the single shift, so the "a" after it is small too.
    const struct {
        std::vector<const char*> keys;
        const char* typed;
        bool shifted, locked;
    } cases[] = {
        {{"↑", "a", "n", "n"}, "Ann", false, false},
        {{"↑", "↑", "a", "n", "n"}, "ANN", true, true},
        {{"↑", kPause, "↑", "a"}, "a", false, false},  // a slow second tap turns it off
        {{"↑", "↑", "a", "↑", "b"}, "Ab", false, false},
        {{"↑", "↑", kPause, "↑", "↑", "c"}, "C", false, false},  // off, then on again for one letter
        {{"↑", "space", "a"}, " a", false, false},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        keyboard->clearBuffer();
        // A case may end with shift on or locked, and the next must start without it. The wait
        // before each tap keeps it from pairing with an earlier one as a double tap, which would
        // lock shift again.
        while (keyboard->isShifted()) {
            h.advance(500);
            touchKey("↑");
        }
        // Keeps the tap that reset shift from counting as the first half of a double tap with the
        // case's own first key.
        h.advance(500);
        for (const char* k : c.keys) {
            // Compares pointers, not text: it holds because the table stores this very pointer. A
            // second "pause" literal written into a case might not match and would then be looked
            // up as a key.
            if (k == kPause)
                h.advance(500);
            else
                touchKey(k);
        }
        EXPECT_EQ(keyboard->getBuffer(), c.typed);
        EXPECT_EQ(keyboard->isShifted(), c.shifted);
        EXPECT_EQ(keyboard->isShiftLocked(), c.locked);
    }
}

TEST_F(Typing, ReturnTypesTheHighlightedKeyAndDoneFinishes) {
    std::vector<std::string> actions;
    h.rt().addEventListener(key_controller::eventName, [&](platform::Event& e) {
        actions.push_back(static_cast<key_controller::KeyAction&>(e).keyName);
        return false;
    });
    open();
    h.press("right");  // lights "q"
    // Drops whatever the move to "q" produced, so that the list shows only what Return lets
    // through.
    actions.clear();
    auto pressReturn = [&] {
        // The scan code goes along with the name "center" to mark the key as the Return of a
        // computer's keyboard.
        rawKey("center", "down", SDL_SCANCODE_RETURN);
        rawKey("center", "up", SDL_SCANCODE_RETURN);
        h.advance(250);
    };
    pressReturn();
    pressReturn();
    EXPECT_EQ(keyboard->getBuffer(), "qq");
    EXPECT_TRUE(keyboard->isOpen());
    EXPECT_EQ(keyboard->highlightedLabel(), "q");
    EXPECT_TRUE(actions.empty()) << "Return stays the keyboard's";
    // From "q" the three moves down pass "a" and the shift key and reach ".?123"; five moves right
    // along the last row then end on "done".
    for (const char* move : {"down", "down", "down", "right", "right", "right", "right", "right"})
        h.press(move);
    ASSERT_EQ(keyboard->highlightedLabel(), "done");
    pressReturn();
    EXPECT_FALSE(keyboard->isOpen());
    EXPECT_EQ(box->getText(), "qq");
}

// A name box that takes five bytes, in the arial font: what passes the limit or has no glyph is not taken,
// and the box shakes.
TEST_F(Typing, TheLimitAndTheFontDecideWhatIsTaken) {
    box->remove();
    onscreen_keyboard::TextBox::Options o;
    o.keyboard = keyboard;
    o.width = 300;
    o.height = 60;
    o.maxBytes = 5;
    o.text.bmfFont = keyboard->options().bmfFont;
    box = onscreen_keyboard::newTextBox(o);
    box->x = 640;
    box->y = 150;
    h.rt().stage().insert(box);
    open();
    int refusals = 0;
    box->addEventListener("userInput", [&](platform::Event& e) {
        refusals += static_cast<platform::CustomEvent&>(e).data["status"] == "refused";
        return false;
    });
    // The limit counts bytes, not characters. "Łukasz" stops at "Łuka" because Ł takes two bytes
    // and "uka" three, which makes five. With the euro sign the whole character is left out, never
    // a part of it.
    const struct {
        std::string typed;  // as text from a computer's keyboard; "" for six taps on "w"
        std::string taken;
        bool refused;
    } cases[] = {
        {"", "wwwww", true},      {"Zoë", "Zoë", false},
        {"Zoë€", "Zoë", true},                           // the euro sign's three bytes would make seven
        {"Zoëa", "Zoëa", false},                         // five
        {"Łukasz", "Łuka", true}, {"Жa😀b", "ab", true},  // no glyph: left out, the rest taken
        {"😀", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        keyboard->clearBuffer();
        const int before = refusals;
        if (c.typed.empty()) {
            for (int i = 0; i < 6; ++i) touchKey("w");
        } else {
            text(c.typed);
        }
        EXPECT_EQ(keyboard->getBuffer(), c.taken);
        // Asks only whether there was a refusal, not how many, since one text may hold several
        // characters that are not taken.
        EXPECT_EQ(refusals > before, c.refused);
    }
    // The last case was refused, so the box is still shaking here. Only the inner container moves;
    // the box's own position stays as it was set.
    h.advance(onscreen_keyboard::TextBox::kShakeMs / 4);
    EXPECT_NE(box->container->x, 0) << "the box shakes";
    h.advance(onscreen_keyboard::TextBox::kShakeMs);
    EXPECT_FLOAT_EQ(box->container->x, 0) << "and stands still where it was";
}

TEST_F(Typing, LabelsFollowAStretchedWindow) {
    open();
    // Finds the label by its place in the tree: the view's second child holds the keys, and a
    // key's third child is its label. A change in that order breaks this lookup. It is done afresh
    // on each call, so it also holds if the keys are rebuilt.
    auto label = [&] {
        auto keysGroup = std::dynamic_pointer_cast<platform::Group>(keyboard->view()->child(1));
        auto firstKey = std::dynamic_pointer_cast<platform::Group>(keysGroup->child(0));
        return firstKey->child(2);
    };
    ASSERT_FLOAT_EQ(label()->scaleX, label()->scaleY);
    h.rt().setWindowPixelSize(1280, 1440);  // twice as tall: each pixel is half a unit high
    h.frames(1);
    EXPECT_FLOAT_EQ(label()->scaleX, 1);
    EXPECT_FLOAT_EQ(label()->scaleY, 0.5f);
}

TEST_F(Typing, DeleteRemovesWholeCharactersAndRepeatsWhileHeld) {
    open();
    // The arrows turn between the two symbol pages: the currency signs are typed after "→" and the
    // digits after "←".
    typeKeys({".?123", "→", "€", "€", "£", "←", "1", "2", "3", "4", "5"});
    ASSERT_EQ(keyboard->getBuffer(), "€€£12345");
    touchKey("del");
    EXPECT_EQ(keyboard->getBuffer(), "€€£1234");

    // Held for so long, released inside or slid off: how many characters go.
    const struct {
        double holdMs;
        bool slideOff;
        size_t deleted;
    } cases[] = {
        {100, false, 1},  // released before the repeat: one
        {200, false, 0},  // the repeat started but deleted nothing yet: the release deletes nothing either
        {280, false, 1},  // the first repeat at 230 (on the frame after)
        {420, false, 3},  // 230, 300, 370
        {100, true, 0},   // slid off before the repeat: nothing, and nothing later
        {280, true, 1},
    };
    for (const auto& c : cases) {
        keyboard->setBuffer("abcdefgh");
        platform::Point p = at("del");
        h.touch("began", p.x, p.y);
        h.advance(c.holdMs - platform::Runtime::kFrameMs);
        // The finger slides off only at the end of the hold. After 280 ms the repeat at 230 has
        // therefore already removed one character, while after 100 ms nothing has gone yet.
        if (c.slideOff) h.touch("moved", p.x, p.y - 200);
        h.touch("ended", p.x, c.slideOff ? p.y - 200 : p.y);
        // Waits well past several repeat steps, so a repeat that outlived the release would show
        // in the count.
        h.advance(500);
        EXPECT_EQ(keyboard->getBuffer().size(), 8 - c.deleted) << c.holdMs << (c.slideOff ? " slid off" : "");
    }
    keyboard->setBuffer("€");
    keyboard->deleteChar();
    EXPECT_EQ(keyboard->getBuffer(), "");
    keyboard->deleteChar();
    EXPECT_EQ(keyboard->getBuffer(), "") << "an empty buffer stays empty";
}

TEST_F(Typing, AReleaseOutsideTheKeyTypesNothing) {
    open();
    platform::Point p = at("g");
    // Slid off onto the panel, and off the keyboard over the game: neither types nor closes anything.
    for (platform::Point end : {platform::Point{p.x + 300, p.y}, platform::Point{p.x, 100}}) {
        events.clear();
        h.touch("began", p.x, p.y);
        h.touch("moved", end.x, end.y);
        h.touch("ended", end.x, end.y);
        h.advance(250);
        EXPECT_EQ(keyboard->getBuffer(), "");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]["phase"], "press");
        EXPECT_TRUE(keyboard->isOpen());
    }
}

TEST_F(Typing, ThePreviewStandsOverTheKeyAndInsideTheScreen) {
    open();
    // The bounds are read while the key is still held, because the preview belongs to the touch.
    // It is found as the view's last child.
    auto preview = [&](const std::string& label) {
        platform::Point p = at(label);
        h.touch("began", p.x, p.y);
        auto& group = *keyboard->view()->children().back();  // the preview comes to the front
        platform::Bounds b = group.screenBounds();
        h.touch("ended", p.x, p.y);
        return b;
    };
    // The preview is 160 wide. Centred on "q" at 64 it would begin at -16, so it is moved to 0; on
    // "p" at 1216 it would end at 1296, so it is moved back to 1280. "t" has room and stays
    // centred.
    platform::Bounds q = preview("q"), t = preview("t"), pKey = preview("p");
    EXPECT_FLOAT_EQ(q.xMin, 0);
    EXPECT_FLOAT_EQ(pKey.xMax, 1280);
    EXPECT_FLOAT_EQ((t.xMin + t.xMax) / 2, at("t").x);
    EXPECT_FLOAT_EQ(t.yMax, 387);
    EXPECT_FLOAT_EQ(t.width(), 128 * 1.25f);
}

TEST_F(Typing, TheRemoteWalksTheKeysInReadingOrderAndToTheNearestBelow) {
    open();
    // Ten moves reach "p" and not the key after it, since the first one only lights "q".
    const std::vector<std::string> toP(10, "right");
    // Closes and reopens the keyboard before each walk so that nothing is lit at the start;
    // otherwise a case would go on from the key where the last one ended.
    auto walk = [&](std::vector<std::string> moves) {
        keyboard->hide();
        h.advance(250);
        open();
        for (auto& m : moves) h.press(m);
        return keyboard->highlightedLabel();
    };
    auto plus = [](std::vector<std::string> a, std::vector<std::string> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Right from "p" goes on to "a" in the next row, and left from "a" goes back to "p", but left
    // or up from "q" stays there. For the tie, "w" is centred at 192, with "a" at 128 and "s" at
    // 256, both 64 away.
    const struct {
        std::vector<std::string> moves;
        const char* highlighted;
    } cases[] = {
        {{"down"}, "q"},  // the first move only lights the row's first key
        {{"right", "down"}, "a"},
        {{"right", "right", "down"}, "s"},  // a and s are as near: the right one
        {plus(toP, {"down"}), "l"},
        {{"right", "down", "down"}, "↑"},
        {plus(toP, {"right"}), "a"},
        {{"right", "down", "left"}, "p"},
        {{"right", "left"}, "q"},
        {{"right", "up"}, "q"},
        {{"right", "down", "down", "down", "right", "right", "right", "right", "right"}, "done"},
    };
    for (const auto& c : cases) EXPECT_EQ(walk(c.moves), c.highlighted) << c.highlighted;

    // Held, the move repeats every 120 ms from 500 ms on; select presses the highlighted key.
    walk({});
    // The press itself lights "q". Two repeats, to "w" and "e", fit in before the release at 800
    // ms, and the wait after it shows that they stop.
    h.key("right", "down");
    h.advance(800 - platform::Runtime::kFrameMs);
    h.key("right", "up");
    h.advance(500);
    EXPECT_EQ(keyboard->highlightedLabel(), "e");
    h.press("center");
    EXPECT_EQ(keyboard->getBuffer(), "e");
    EXPECT_EQ(keyboard->highlightedLabel(), "e");
    EXPECT_EQ(walk({"right", "down", "down", "down"}), ".?123");
    h.press("center");
    EXPECT_EQ(keyboard->layoutName(), "symbol1");
    EXPECT_EQ(keyboard->highlightedLabel(), "") << "a new layout starts with nothing lit";
    h.press("buttonX");
    h.advance(250);
    EXPECT_FALSE(keyboard->isOpen()) << "the mapped back key closes the keyboard";
}

TEST_F(Typing, ALongTextKeepsItsEndAndTheCaretInView) {
    open();
    for (int i = 0; i < 30; ++i) touchKey("w");
    ASSERT_GT(box->text->shownWidth(), *box->text->widthBox);
    // This is the right edge of the text, not of the caret. While the keyboard is open the text
    // stops a little short of the area's edge, at most 40 units, to leave room for the caret.
    float caretRight = textRight();
    EXPECT_LT(caretRight, areaRight()) << "the caret stands after the text, inside the box";
    EXPECT_GT(caretRight, areaRight() - 40);
    keyboard->hide();
    h.advance(250);
    EXPECT_FLOAT_EQ(textRight(), areaRight()) << "closed, the text ends at the box's edge";
    EXPECT_EQ(box->getText(), std::string(30, 'w'));
    EXPECT_EQ(hidden, 1);

    box->setText("Ann");
    EXPECT_FLOAT_EQ(box->text->view()->x, -*box->text->widthBox / 2) << "a short text starts at the left";
}

TEST_F(Typing, ClosingWhileOpeningClosesFromWhereItStands) {
    std::vector<std::string> statuses;
    box->addEventListener("userInput", [&](platform::Event& e) {
        statuses.push_back(static_cast<platform::CustomEvent&>(e).data["status"]);
        return false;
    });
    h.tap(box->x, box->y);
    h.advance(100);
    float y = keyboard->view()->y;
    // The view stands at 0 when fully open and at 360 when closed, so a value between them proves
    // that the opening was interrupted.
    ASSERT_GT(y, 0);
    ASSERT_LT(y, 360);
    keyboard->hide();
    h.frames(1);
    EXPECT_GE(keyboard->view()->y, y) << "it turns back at once";
    h.advance(200);
    EXPECT_FLOAT_EQ(keyboard->view()->y, 360);
    EXPECT_FLOAT_EQ(keyboard->view()->alpha, 0);
    EXPECT_FALSE(keyboard->isOpen());
    // onShow waits for the end of the opening, which never came. The box's "show" status does not
    // wait, so it is in the list below.
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(statuses, (std::vector<std::string>{"show", "hide"}));
}

TEST_F(Typing, AKeyTouchedWhileTheKeyboardGoesDownTypesNothing) {
    open();
    typeKeys({"a"});
    keyboard->hide();
    h.frames(2);
    // Without this check the test could pass for the wrong reason, with the keyboard already gone
    // before the key is touched.
    ASSERT_TRUE(keyboard->view()->isVisible) << "still on its way down";
    touchKey("b");
    h.advance(250);
    EXPECT_EQ(keyboard->getBuffer(), "a");
    EXPECT_EQ(box->getText(), "a");
}

TEST_F(Typing, ATouchOutsideTheKeyboardClosesIt) {
    open();
    // The point is clear of both the panel and the box; a tap on the box would open the keyboard
    // again.
    h.tap(100, 100);
    h.advance(250);
    EXPECT_FALSE(keyboard->isOpen());
    EXPECT_FALSE(keyboard->input());
    h.tap(100, 100);
    EXPECT_EQ(hidden, 1) << "once closed, it catches nothing";
}

TEST_F(Typing, AComputerKeyboardTypesDeletesFinishesAndPastes) {
    text("x");
    EXPECT_EQ(keyboard->getBuffer(), "") << "no text input while the keyboard is closed";
    open();
    EXPECT_TRUE(h.rt().device().textInput());
    text("Ann");
    text("é€");
    EXPECT_EQ(box->getText(), "Anné€");

    // A real delete key removes a character as it goes down, unlike the touched one, which waits
    // for its release or first repeat. The four repeats then take the four characters that are
    // left.
    rawKey("deleteBack", "down");
    EXPECT_EQ(keyboard->getBuffer(), "Anné");
    h.advance(480 - platform::Runtime::kFrameMs);  // repeats at 230, 300, 370, 440
    rawKey("deleteBack", "up");
    h.advance(300);
    EXPECT_EQ(keyboard->getBuffer(), "");

    // The literal is split after \x01 because the "b" would otherwise be read as a further hex
    // digit. The control character and the broken byte are dropped and the paste ends at the line
    // break, which leaves "Bob".
    h.rt().device().setClipboardReader([] {
        return std::string(
            "Bo\x01"
            "b\xff\nsecond line");
    });
    rawKey("v", "down", 0, true);
    rawKey("v", "up", 0, true);
    EXPECT_EQ(keyboard->getBuffer(), "Bob");
    h.rt().device().setClipboardReader([] { return std::string(3000, 'z'); });
    rawKey("v", "down", 0, true);
    // The paste is added to the "Bob" already there, and the bound holds for the whole buffer, not
    // for the pasted part alone.
    EXPECT_EQ(keyboard->getBuffer().size(), onscreen_keyboard::kMaxBufferBytes);

    keyboard->setBuffer("Ann");
    // No key is lit here, so Return finishes the text; with a key lit it would type that key.
    rawKey("center", "down", SDL_SCANCODE_RETURN);
    rawKey("center", "up", SDL_SCANCODE_RETURN);
    h.advance(250);
    EXPECT_FALSE(keyboard->isOpen());
    EXPECT_EQ(box->getText(), "Ann");
    EXPECT_EQ(events.back()["action"], "enter");
    EXPECT_FALSE(h.rt().device().textInput());

    open();
    rawKey("back", "down");
    rawKey("back", "up");
    h.advance(250);
    EXPECT_FALSE(keyboard->isOpen()) << "Escape closes";
}

TEST_F(Typing, TheEditingKeysMakeNoActionWhileTextIsTyped) {
    std::vector<std::string> actions;
    h.rt().addEventListener(key_controller::eventName, [&](platform::Event& e) {
        actions.push_back(static_cast<key_controller::KeyAction&>(e).keyName);
        return false;
    });
    open();
    rawKey("deleteBack", "down");
    // The two keys overlap on purpose: each release comes after the other key has gone down, and
    // neither phase may get through as an action.
    rawKey("center", "down", SDL_SCANCODE_RETURN);
    rawKey("deleteBack", "up");
    rawKey("center", "up", SDL_SCANCODE_RETURN);  // done: the keyboard closes as Return is let go
    // The message is evaluated only if the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(actions.empty()) << actions.front();
    h.advance(250);
    EXPECT_FALSE(keyboard->isOpen());
    rawKey("deleteBack", "down");
    rawKey("deleteBack", "up");
    // Two entries for one stroke: the key's down and its up each make an action.
    EXPECT_EQ(actions, (std::vector<std::string>{"deleteBack", "deleteBack"}))
        << "closed, they are keys again";
}

TEST(TypedText, ControlCharactersAndBrokenSequencesGoAndTheCutKeepsCharactersWhole) {
    // The maximum is in bytes: "ab€" would need 2 + 3 = 5, so with 4 the whole euro sign goes and
    // "ab" is left. Broken bytes are dropped without a replacement character, and the text after
    // them is kept.
    const struct {
        std::string in;
        size_t max;
        std::string out;
    } cases[] = {
        {"Ann", 10, "Ann"},
        {"A\tn\x7fn\r\n", 10, "Ann"},
        {"\xc2\x85x", 10, "x"},              // a control character of two bytes
        {"a\xe2\x82", 10, "a"},              // a cut sequence
        {"\xc0\xaf\xed\xa0\x80z", 10, "z"},  // overlong and surrogate forms
        {"ab€", 4, "ab"},                    // the cut never splits a character
        {"😀é", 10, "😀é"},
    };
    for (const auto& c : cases) EXPECT_EQ(onscreen_keyboard::cleanTypedText(c.in, c.max), c.out) << c.in;
}

}  // namespace
