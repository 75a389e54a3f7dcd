// The replay file: recordings that come back whole, recordings the file cannot hold, and files the reader
// refuses, each with its reason.
#include "game/replay_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>

namespace {

using replay::Input;
using replay::InputKind;
using replay::Key;
using replay::Outcome;
using replay::Recording;

// Leaves x, y and both start fields at Input's defaults. The tests compare whole recordings, so a
// key input built here carries nothing that the file would drop.
Input key(uint32_t frame, InputKind kind, Key k) {
    Input in;
    in.frame = frame;
    in.kind = kind;
    in.key = k;
    return in;
}

// The counterpart of key(): here the key field keeps its default. The start affects the file's
// size as well as its value, because a start the reader can work out for itself is left out of the
// record.
Input touch(uint32_t frame, InputKind kind, int16_t x, int16_t y, int16_t xStart, int16_t yStart) {
    Input in;
    in.frame = frame;
    in.kind = kind;
    in.x = x;
    in.y = y;
    in.xStart = xStart;
    in.yStart = yStart;
    return in;
}

// A short play: a key pressed and let go, then a drag of two moves.
Recording shortPlay() {
    // rulesVersion is not set, so it keeps Recording's default, which the documented example
    // writes as 01 00 00 00. That example and the byte places further down depend on the exact
    // values chosen here, so changing one of them means changing those too.
    Recording r;
    r.world = 2;
    r.level = 7;
    r.seed = 0xdeadbeef;
    r.startedAt = 1'798'675'200;
    // Frames are absolute here, while the file stores the gaps between them: 10, 4, 6, 1, 1 and 1.
    // The first move goes by (5, 3) and the second by (6, 2). That misses the first one's motion
    // by (1, -1), so both moves fit the one-byte form.
    r.inputs = {key(10, InputKind::KeyDown, Key::Left),
                key(14, InputKind::KeyUp, Key::Left),
                touch(20, InputKind::TouchBegan, 100, 200, 100, 200),
                touch(21, InputKind::TouchMoved, 105, 203, 100, 200),
                touch(22, InputKind::TouchMoved, 111, 205, 100, 200),
                touch(23, InputKind::TouchEnded, 111, 205, 100, 200)};
    r.outcome = Outcome{1250, true, 48, 600, 0x0123456789abcdefULL};
    return r;
}

Recording everyKeyAndTouch() {
    Recording r = shortPlay();
    r.inputs.clear();
    uint32_t frame = 0;
    for (InputKind kind : {InputKind::KeyDown, InputKind::KeyUp})
        for (Key k : {Key::Left, Key::Right, Key::Up, Key::Down, Key::Select, Key::Drop})
            r.inputs.push_back(key(frame++, kind, k));
    // The twelve keys took frames 0 to 11, which leaves frame at 12. All four touches share it, so
    // gaps of 0 are covered, and the negative y covers signed coordinates.
    for (InputKind kind :
         {InputKind::TouchBegan, InputKind::TouchMoved, InputKind::TouchEnded, InputKind::TouchCancelled})
        r.inputs.push_back(touch(frame, kind, 5, -5, 5, -5));
    // Ends the play on the frame of the last touches, 12, the lowest end the writer accepts: an
    // input past the end is refused.
    r.outcome->frames = frame;
    return r;
}

TEST(ReplayFile, RecordingsComeBackWhole) {
    struct Case {
        const char* name;
        std::function<void(Recording&)> change;
    } cases[] = {
        {"a short play", [](Recording&) {}},
        {"a play not yet ended", [](Recording& r) { r.outcome.reset(); }},
        {"no inputs and a lost end",
         [](Recording& r) {
             r.inputs.clear();
             // A lost outcome made of zeros must stay distinct from no outcome at all. In the file
             // a header flag tells them apart, not the values.
             r.outcome = Outcome{0, false, 0, 0, 0};
         }},
        {"every key and touch kind", [](Recording& r) { r = everyKeyAndTouch(); }},
        {"extreme header values",
         [](Recording& r) {
             // World and level take one byte each in the file and may not be 0, so 255 is the top
             // of their range.
             r.rulesVersion = std::numeric_limits<uint32_t>::max();
             r.world = r.level = 255;
             r.seed = std::numeric_limits<uint32_t>::max();
             // The start time is signed and may be negative. The score may not, so it is tried at
             // its maximum, and the frame count stops at kMaxFrames because a longer play is
             // refused.
             r.startedAt = std::numeric_limits<int64_t>::min();
             r.outcome =
                 Outcome{std::numeric_limits<int64_t>::max(), true, std::numeric_limits<uint32_t>::max(),
                         replay_file::kMaxFrames, std::numeric_limits<uint64_t>::max()};
         }},
        {"frame gaps around the inline limit and up to the cap",
         [](Recording& r) {
             // shortPlay() ends at frame 600, and the later frames below would be refused as past
             // that end, so the outcome has to go.
             r.outcome.reset();
             r.inputs.clear();
             // The gaps are 0, 0, 14, 14, 1, 15, 16, 127, 16384 and then the rest up to the cap. A
             // gap up to 14 fits in the record's first byte. From 15 on, that byte's low half
             // holds 15 and a varint follows with the gap less 15: 0 for a gap of 15, 1 for 16.
             for (uint32_t f : {0u, 0u, 14u, 28u, 29u, 44u, 60u, 187u, 16'571u, replay_file::kMaxFrames})
                 r.inputs.push_back(key(f, InputKind::KeyDown, Key::Down));
         }},
        {"touches at the ends of the units, starts elsewhere than expected",
         [](Recording& r) {
             constexpr int16_t lo = std::numeric_limits<int16_t>::min(),
                               hi = std::numeric_limits<int16_t>::max();
             // A touch that begins is expected to start at its own position, and a later one to
             // keep the start of the touch before it. The first, third and fourth inputs differ
             // from that, so their starts are written out. Going from lo to hi is a step of 65535,
             // which int16_t cannot hold, so differences need a wider type.
             r.inputs = {touch(1, InputKind::TouchBegan, lo, hi, hi, lo),
                         touch(2, InputKind::TouchMoved, hi, lo, hi, lo),
                         touch(2, InputKind::TouchMoved, lo, lo, 0, 0),
                         touch(3, InputKind::TouchEnded, 0, 0, 1, -1),
                         touch(3, InputKind::TouchBegan, 7, 8, 7, 8),
                         touch(4, InputKind::TouchCancelled, 7, 8, 7, 8)};
         }},
        {"moves that miss the last move's motion by up to 7 units and by more",
         [](Recording& r) {
             // The expected place of a move is the last position plus the last motion, and the
             // motion is zero just after a touch begins. From (0, 0) to (7, -7) the next is
             // expected at (14, -14). The move to (52, -14) lands exactly where expected, so its
             // new start alone makes it long.
             r.inputs = {touch(1, InputKind::TouchBegan, 0, 0, 0, 0),
                         touch(2, InputKind::TouchMoved, 7, -7, 0, 0),    // one byte
                         touch(3, InputKind::TouchMoved, 22, -14, 0, 0),  // 8 past (14, -14): long
                         touch(4, InputKind::TouchMoved, 37, -14, 0, 0),  // 7 off (37, -21): one byte
                         touch(5, InputKind::TouchMoved, 52, -14, 1, 1),  // a new start: long
                         touch(5, InputKind::TouchMoved, 67, -14, 1, 1),  // one byte
                         touch(6, InputKind::TouchEnded, 67, -14, 1, 1)};
         }},
        {"the last input on the last frame", [](Recording& r) { r.inputs.back().frame = r.outcome->frames; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording r = shortPlay();
        c.change(r);
        std::string error;
        const std::string bytes = replay_file::encode(r, &error);
        // encode reports failure with an empty string, which cannot be mistaken for a file because
        // a file begins with the magic number. decode reports failure with an empty optional
        // instead.
        ASSERT_FALSE(bytes.empty()) << error;
        EXPECT_TRUE(bytes.starts_with(replay_file::kMagic));
        const auto back = replay_file::decode(bytes, &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(*back, r);
        // Encoding again must give the same bytes: a recording has one spelling. The reader guards
        // this from its side by refusing overlong numbers, needless starts and moves written long
        // without need.
        EXPECT_EQ(replay_file::encode(*back), bytes);
    }
}

// The example in docs/replay-format.md, byte for byte: another program reads and writes by it.
TEST(ReplayFile, TheDocumentedExampleIsWhatIsWritten) {
    // The first row is the magic number, the format version, the flags (1 for an outcome plus 2
    // for a win), the rules version, world, level, seed and start time. The second is the outcome,
    // the third the input count and the records. Numbers of fixed size go low byte first: ef be ad
    // de is 0xdeadbeef.
    const std::string example =
        "47 46 52 50 01 03 01 00 00 00 02 07 ef be ad de 00 9b 35 6b 00 00 00 00 "
        "e2 04 00 00 00 00 00 00 30 00 00 00 58 02 00 00 ef cd ab 89 67 45 23 01 "
        "06 00 00 00 0a 64 c6 90 03 90 03 d1 db d1 97 e1 00 00";
    std::string hex;
    // The bytes must be read as unsigned. Where char is signed, 0xef would turn negative and print
    // as ffffffef, cut to fit the buffer.
    for (unsigned char c : replay_file::encode(shortPlay())) {
        // Room for two digits, the space and the closing zero.
        char two[4];
        std::snprintf(two, sizeof two, "%02x ", c);
        hex += two;
    }
    EXPECT_EQ(hex, example + " ");
}

TEST(ReplayFile, OnlyTheFieldsAnInputsKindUsesAreWritten) {
    Recording r = shortPlay();
    r.inputs[0].x = 40;             // a key has no position
    r.inputs[2].key = Key::Select;  // a touch has no key
    // The comparison is with an unedited shortPlay(), so the stray values must not only be left
    // out of the file but also come back as the defaults.
    const auto back = replay_file::decode(replay_file::encode(r));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, shortPlay());
}

TEST(ReplayFile, RecordingsTheFileCannotHoldAreNotWritten) {
    struct Case {
        const char* name;
        std::function<void(Recording&)> change;
        std::string reason;
    } cases[] = {
        {"world 0", [](Recording& r) { r.world = 0; }, "world 0 is outside 1..255"},
        {"level 256", [](Recording& r) { r.level = 256; }, "level 256 is outside 1..255"},
        {"negative score", [](Recording& r) { r.outcome->score = -1; }, "the outcome's score is negative"},
        {"out of order", [](Recording& r) { r.inputs[1].frame = 9; },
         "input 1 at frame 9 comes after frame 10: inputs out of order"},
        {"past the end", [](Recording& r) { r.inputs.back().frame = 601; },
         "input 5 at frame 601 is past the play's end at frame 600"},
        {"an unknown kind", [](Recording& r) { r.inputs[3].kind = static_cast<InputKind>(9); },
         "input 3 has an unknown kind"},
        {"an unknown key", [](Recording& r) { r.inputs[0].key = static_cast<Key>(6); },
         "input 0 has an unknown key"},
        {"a play longer than the frame cap",
         [](Recording& r) { r.outcome->frames = replay_file::kMaxFrames + 1; },
         "the play lasts 5184001 frames, more than 5184000"},
        {"too many inputs", [](Recording& r) { r.inputs.resize(replay_file::kMaxInputs + 1); },
         "200001 inputs, more than 200000"},
        {"too many bytes",
         [](Recording& r) {
             // Without an outcome the part before the records is 28 bytes: 24 of header and 4 for
             // the count.
             r.outcome.reset();
             r.inputs.clear();
             // Each record takes 9 bytes: 1 for kind and gap, 3 and 1 for the position, 3 and 1
             // for a start 30000 units away from it. That gives 60,000 * 9 + 28 = 540,028 bytes,
             // while the count stays under the input cap, so the size is what gets refused.
             for (int i = 0; i < 60'000; ++i)
                 r.inputs.push_back(touch(0, InputKind::TouchBegan, i % 2 ? -30000 : 30000, 0, 0, 0));
         },
         "the recording takes 540028 bytes, more than 262144"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording r = shortPlay();
        c.change(r);
        std::string error;
        EXPECT_EQ(replay_file::encode(r, &error), "");
        EXPECT_EQ(error, c.reason);
    }
}

// Byte places in shortPlay()'s file.
constexpr size_t kFlags = 5, kWorld = 10, kLevel = 11, kScoreTop = 31, kFrames = 36, kCount = 48,
                 kFirstInput = 52;

// Overwrites four bytes in place, low byte first as in the file, so the length and all later byte
// places stay as they were. The four bytes must already exist.
void putU32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(ReplayFile, MalformedFilesAreRefusedWithTheirReason) {
    const std::string good = replay_file::encode(shortPlay());
    // Guards the byte places used below: if a record changed its size, the edits would hit other
    // bytes and the cases would test something else.
    ASSERT_EQ(good.size(), kFirstInput + 1 + 1 + 5 + 2 + 2 + 3);
    // The records: 0x0a (Left down, 10 frames on), 0x64 (Left up, 4 on), the drag's began (0xc6, then x
    // and y as varints of 400: 0x90 0x03 each), its two moves of one byte (0xd1 0xdb, 0xd1 0x97) and its
    // end (0xe1 0x00 0x00).
    const size_t began = kFirstInput + 2, moved = began + 5, ended = moved + 4;
    // A one-byte move holds the miss plus 8, x in the upper half and y in the lower: 0xdb is (5,
    // 3) and 0x97 is (1, -1). The halves run from 1 to 15, so 0x0b has no meaning, and 0x00 opens
    // the long form, where 0x14 0x06 spells the same (5, 3).
    struct Case {
        const char* name;
        std::function<void(std::string&)> change;
        std::string reason;
    } cases[] = {
        {"empty", [](std::string& b) { b.clear(); }, "the file is empty"},
        {"the magic alone", [](std::string& b) { b.resize(4); }, "the file ends inside its header"},
        {"a wrong magic", [](std::string& b) { b[0] = 'X'; }, "not a replay file: the magic number is wrong"},
        {"a short wrong magic", [](std::string& b) { b = "GX"; },
         "not a replay file: the magic number is wrong"},
        {"an unknown version", [](std::string& b) { b[4] = 2; },
         "replay format version 2 is unknown (this reader knows 1)"},
        {"oversized", [](std::string& b) { b.resize(replay_file::kMaxBytes + 1); },
         "the file is 262145 bytes, more than 262144"},
        {"unknown flags", [](std::string& b) { b[kFlags] |= 4; }, "unknown header flags 0x07"},
        {"a win without an outcome", [](std::string& b) { b[kFlags] = 2; },
         "a win is marked but no outcome is written"},
        {"world 0", [](std::string& b) { b[kWorld] = 0; }, "world 0 is outside 1..255"},
        {"level 0", [](std::string& b) { b[kLevel] = 0; }, "level 0 is outside 1..255"},
        {"a negative score", [](std::string& b) { b[kScoreTop] = '\x80'; },
         "the outcome's score is negative"},
        {"a play past the frame cap", [](std::string& b) { putU32(b, kFrames, replay_file::kMaxFrames + 1); },
         "the play lasts 5184001 frames, more than 5184000"},
        {"more inputs than the cap", [](std::string& b) { putU32(b, kCount, replay_file::kMaxInputs + 1); },
         "200001 inputs, more than 200000"},
        {"more inputs than bytes", [](std::string& b) { putU32(b, kCount, 15); },
         "15 inputs are announced but only 14 bytes follow"},
        {"fewer inputs than records", [](std::string& b) { putU32(b, kCount, 5); },
         "3 bytes follow the last input"},
        {"trailing bytes", [](std::string& b) { b += '\0'; }, "1 bytes follow the last input"},
        {"a record cut short", [](std::string& b) { b.pop_back(); }, "input 5 is cut short"},
        {"a number in a longer form than it needs",
         [=](std::string& b) { b.replace(began + 1, 2, "\x90\x83\x00", 3); },  // 400 in three bytes
         "input 2 holds a number too long for its value"},
        {"a number past 32 bits",
         [](std::string& b) { b.replace(kFirstInput, 1, "\x0f\xff\xff\xff\xff\x1f", 6); },
         "input 0 holds a number too long for its value"},
        {"a frame past the cap",
         [](std::string& b) { b.replace(kFirstInput, 1, "\x0f\xf2\xb3\xbc\x02", 5); },  // 15 + 5183986 frames
         "input 0 is past 5184000 frames"},
        {"an input past the outcome's end",
         [](std::string& b) {
             // The varint bf 04 is 63 + 4 * 128 = 575, so the inputs fall on frames 590, 594, 600
             // and 601. Input 2 on the end frame itself is accepted, and input 3 is the first one
             // refused.
             b.replace(kFirstInput, 1, "\x0f\xbf\x04", 3);
         },  // 15 + 575 frames, then 4, 6, 1 and 1 more
         "input 3 at frame 601 is past the play's end at frame 600"},
        {"a touch outside the units",
         [=](std::string& b) { b.replace(began + 1, 2, "\x80\x80\x08", 3); },  // x moves by 32768
         "input 2 touches outside the play's units"},
        {"a start written though it is the expected one",
         [=](std::string& b) { b.replace(ended + 1, 2, std::string("\x01\x00\x00\x00", 4)); },
         "input 5 writes the start it would be read with anyway"},
        {"a move of no known form", [=](std::string& b) { b[moved + 1] = '\x0b'; },
         "input 3 is a move of no known form"},
        {"a move written long that fits one byte",
         [=](std::string& b) { b.replace(moved + 1, 1, std::string("\x00\x14\x06", 3)); },
         "input 3 is a move written long that fits one byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        c.change(bytes);
        std::string error;
        EXPECT_EQ(replay_file::decode(bytes, &error), std::nullopt);
        EXPECT_EQ(error, c.reason);
    }
}

TEST(ReplayFile, EveryCutOfAFileIsRefused) {
    const std::string good = replay_file::encode(everyKeyAndTouch());
    // The loop stops one short of the full size, as the whole file is valid. The count in the
    // header gives away a cut that falls neatly between two records.
    for (size_t size = 0; size < good.size(); ++size) {
        std::string error;
        EXPECT_EQ(replay_file::decode(good.substr(0, size), &error), std::nullopt) << size;
        EXPECT_FALSE(error.empty()) << size;
    }
}

// ---- the plays bundle ----

std::string u16le(uint16_t v) {
    // The braces make a string of these two characters; parentheses would take the first one as a
    // repeat count.
    return {char(v & 0xff), char(v >> 8)};
}
std::string u32le(uint32_t v) {
    return {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
}

TEST(PlaysBundle, PlaysComeBackWholeInTheirOrder) {
    // Differs from shortPlay() in level and result alone, so a swapped order would show in the
    // comparison.
    Recording lost = shortPlay();
    lost.level = 8;
    lost.outcome->won = false;
    const std::string first = replay_file::encode(shortPlay()), second = replay_file::encode(lost);
    // encodeBundle takes plays already encoded, while decodeBundle gives back decoded recordings.
    // The header is the magic number, a version byte and a two-byte count; a four-byte length
    // precedes each play.
    const std::string bundle = replay_file::encodeBundle({first, second});
    // The layout, byte by byte.
    EXPECT_EQ(bundle, std::string("GFPB\x01", 5) + u16le(2) + u32le(uint32_t(first.size())) + first +
                          u32le(uint32_t(second.size())) + second);
    std::string error;
    const auto plays = replay_file::decodeBundle(bundle, &error);
    ASSERT_TRUE(plays) << error;
    EXPECT_EQ(*plays, (std::vector<Recording>{shortPlay(), lost}));
}

TEST(PlaysBundle, WhatNoBundleCanHoldIsNotWritten) {
    const std::string play = replay_file::encode(shortPlay());
    // Plays are numbered from 1 in these reasons, unlike inputs, which count from 0. In the last
    // case 15 plays still fit, and the sixteenth brings the total to 7 + 16 * (4 + 262144) =
    // 4,194,375 bytes, past the limit.
    const struct {
        const char* name;
        std::vector<std::string> plays;
        std::string reason;
    } cases[] = {
        {"no plays", {}, "a bundle holds at least one play"},
        {"too many plays", std::vector<std::string>(129, play), "129 plays, more than 128"},
        {"an empty play", {play, ""}, "play 2 takes 0 bytes, outside 1..262144"},
        {"a play too large", {std::string(262145, 'x')}, "play 1 takes 262145 bytes, outside 1..262144"},
        {"a bundle too large", std::vector<std::string>(17, std::string(262144, 'x')),
         "the bundle passes 4194304 bytes at play 16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(replay_file::encodeBundle(c.plays, &error), "");
        EXPECT_EQ(error, c.reason);
    }
}

// A downloaded bundle is anybody's bytes: every malformed form is refused with its reason.
TEST(PlaysBundle, MalformedBundlesAreRefusedWithTheirReason) {
    const std::string play = replay_file::encode(shortPlay());
    const std::string length = u32le(uint32_t(play.size()));
    const std::string head = "GFPB\x01";
    std::string badPlay = play;
    // The length is unchanged, so the bundle around it stays well formed. The refusal must come
    // from the replay reader, whose reason is passed on behind the play's number.
    badPlay[4] = 9;  // the replay file's own version
    // The bundle header takes 7 bytes, so the six of "cut in the header" stop halfway through the
    // count. A length is checked against its range before the bytes behind it: 0 and 262145 are
    // refused though no play follows.
    const struct {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"empty", "", "not a plays bundle: the magic number is wrong"},
        {"a replay file alone", play, "not a plays bundle: the magic number is wrong"},
        {"cut in the header", "GFPB\x01\x01", "the bundle ends inside its header"},
        {"another version", "GFPB\x02" + u16le(1) + length + play,
         "plays bundle version 2 is unknown (this reader knows 1)"},
        {"no plays", head + u16le(0), "0 plays, outside 1..128"},
        {"too many plays", head + u16le(129), "129 plays, outside 1..128"},
        {"a count beyond the plays", head + u16le(2) + length + play,
         "the bundle ends before the length of play 2"},
        {"a zero length", head + u16le(1) + u32le(0), "play 1 is 0 bytes long, outside 1..262144"},
        {"a length past a replay file's cap", head + u16le(1) + u32le(262145),
         "play 1 is 262145 bytes long, outside 1..262144"},
        {"a length beyond the bytes", head + u16le(1) + u32le(uint32_t(play.size() + 1)) + play,
         "play 1 is cut short: " + std::to_string(play.size() + 1) + " bytes announced, " +
             std::to_string(play.size()) + " follow"},
        {"a play that is no replay file", head + u16le(1) + length + badPlay,
         "play 1: replay format version 9 is unknown (this reader knows 1)"},
        {"bytes after the last play", head + u16le(1) + length + play + "!", "1 bytes follow the last play"},
        {"over 4 MiB", std::string(4194305, 'G'), "the bundle is 4194305 bytes, more than 4194304"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(replay_file::decodeBundle(c.bytes, &error));
        EXPECT_EQ(error, c.reason);
    }
}

}  // namespace
