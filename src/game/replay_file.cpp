// The replay file's encoder and reader. The layout is documented byte by byte in docs/replay-format.md;
// the reader accepts only what the encoder writes, so a file it takes encodes back to the same bytes.
#include "game/replay_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace replay_file {

namespace {

using replay::Input;
using replay::InputKind;
using replay::Key;
using replay::Recording;

// Bits of the header's flags byte. kWon only counts together with kHasOutcome, so the values the
// reader takes are 0, 1 and 3.
constexpr uint8_t kHasOutcome = 1, kWon = 2;
// The header is magic 4, format version 1, flags 1, rules version 4, world 1, level 1, seed 4 and
// start time 8, 24 bytes together; the outcome is 8 + 4 + 4 + 8. These sizes only feed the reserve
// in encode, so the layout itself is set by the order of the writes there.
constexpr size_t kFixedHeaderBytes = 24, kOutcomeBytes = 24, kCountBytes = 4;
// An input's first byte: its kind and key in the high four bits, its frame's delta in the low four. The
// twelve key codes are KeyDown of each key, then KeyUp of each; the four touch kinds follow in order.
constexpr uint8_t kKeyCount = static_cast<uint8_t>(Key::Drop) + 1;
// With six keys this is 12, so the four touch kinds take 12 to 15 and all sixteen values of the
// high four bits are in use. One more key or touch kind would not fit without a change of layout.
constexpr uint8_t kFirstTouchCode = 2 * kKeyCount;
constexpr uint32_t kLongDelta = 15;  // low bits of 15: the delta less 15 follows as a varint

bool isKey(InputKind kind) {
    return kind == InputKind::KeyDown || kind == InputKind::KeyUp;
}

// Formats one line of at most 159 characters; snprintf cuts off the rest. The pattern arrives as a
// plain pointer, so callers must match each value's type to its specifier themselves, hence the
// casts to int and unsigned long long at the calls.
std::string reason(const char* pattern, auto... values) {
    char line[160];
    std::snprintf(line, sizeof line, pattern, values...);
    return line;
}

// Folds the sign into the lowest bit so that small steps either way make short varints: 0, -1, 1,
// -2 become 0, 1, 2, 3. For a negative value v >> 31 is all ones and flips the shifted bits: -3
// gives 5.
uint32_t zigzag(int32_t v) {
    return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31);
}
// The inverse: the low bit, negated, is all ones or zero and restores the sign. 5 gives 2 ^ -1,
// which is -3.
int32_t unzigzag(uint32_t u) {
    return static_cast<int32_t>(u >> 1) ^ -static_cast<int32_t>(u & 1);
}

// What makes a recording one the file cannot hold, or empty. The reader runs it on what it read too, so
// both sides refuse the same recordings with the same words.
std::string problemOf(const Recording& r) {
    // World and level are 16-bit in the recording but one byte each in the file, so a larger value
    // would lose its high bits when written.
    if (r.world < 1 || r.world > 255) return reason("world %d is outside 1..255", int(r.world));
    if (r.level < 1 || r.level > 255) return reason("level %d is outside 1..255", int(r.level));
    if (r.inputs.size() > kMaxInputs) return reason("%zu inputs, more than %u", r.inputs.size(), kMaxInputs);
    if (r.outcome) {
        // The reader takes the score as 64 unsigned bits, so one with its top bit set turns up
        // here as negative.
        if (r.outcome->score < 0) return "the outcome's score is negative";
        if (r.outcome->frames > kMaxFrames)
            return reason("the play lasts %u frames, more than %u", r.outcome->frames, kMaxFrames);
    }
    uint32_t previous = 0;
    for (size_t i = 0; i < r.inputs.size(); ++i) {
        const Input& in = r.inputs[i];
        // An enum variable can hold a number that none of its names has. Kind 6 would become code
        // 16, which no longer fits the four bits it is written in.
        if (in.kind > InputKind::TouchCancelled) return reason("input %zu has an unknown kind", i);
        if (isKey(in.kind) && in.key > Key::Drop) return reason("input %zu has an unknown key", i);
        // The encoder writes unsigned differences between frames, and a step backwards would wrap
        // round to a huge one. Several inputs on the same frame are fine and give a delta of 0.
        if (in.frame < previous)
            return reason("input %zu at frame %u comes after frame %u: inputs out of order", i, in.frame,
                          previous);
        if (in.frame > kMaxFrames)
            return reason("input %zu at frame %u is past %u frames", i, in.frame, kMaxFrames);
        // An input on the very frame the play ended is still accepted.
        if (r.outcome && in.frame > r.outcome->frames)
            return reason("input %zu at frame %u is past the play's end at frame %u", i, in.frame,
                          r.outcome->frames);
        previous = in.frame;
    }
    return {};
}

// Appends to a string the caller owns and keeps no position of its own, so encode and encodeBundle
// can mix these calls with direct appends to the same string. The string must outlive the writer.
class Writer {
  public:
    explicit Writer(std::string& out) : out_(out) {}
    void byte(uint8_t b) { out_.push_back(static_cast<char>(b)); }
    // Lowest byte first, whatever the machine's own order: 300 in two bytes is 0x2C, 0x01. Bits
    // above the given width are dropped without notice, so callers check ranges beforehand.
    void fixed(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Seven bits a byte, lowest first, with the top bit set while more follow: 300 is 0xAC, 0x02.
    // Zero still takes one byte.
    void varint(uint32_t v) {
        for (; v >= 0x80; v >>= 7) byte(static_cast<uint8_t>(v | 0x80));
        byte(static_cast<uint8_t>(v));
    }

  private:
    std::string& out_;
};

// Reads from the front of the bytes; every read says whether the bytes held it.
class Reader {
  public:
    // Holds pointers into the caller's bytes, not a copy, so they must stay alive while it reads.
    explicit Reader(std::string_view bytes)
        : at_(reinterpret_cast<const uint8_t*>(bytes.data())), end_(at_ + bytes.size()) {}
    size_t left() const { return static_cast<size_t>(end_ - at_); }
    bool byte(uint8_t& b) {
        if (at_ == end_) return false;
        b = *at_++;
        return true;
    }
    // The length is checked before anything is taken, so a failed read leaves both the position
    // and v as they were.
    bool fixed(int bytes, uint64_t& v) {
        if (left() < static_cast<size_t>(bytes)) return false;
        v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t(*at_++) << (8 * i);
        return true;
    }
    void skip(size_t bytes) { at_ += std::min(bytes, left()); }
    enum class Varint { Read, CutShort, TooLong };
    // A 32-bit varint in its shortest form: a longer form, or one past 32 bits, is TooLong.
    Varint varint(uint32_t& v) {
        uint64_t value = 0;
        // Five bytes carry 35 bits, enough for 32, which is why the total is gathered in 64 bits
        // and compared with the 32-bit limit at the last byte.
        for (int i = 0; i < 5; ++i) {
            uint8_t b = 0;
            if (!byte(b)) return Varint::CutShort;
            value |= uint64_t(b & 0x7f) << (7 * i);
            if (!(b & 0x80)) {
                // A last byte of 0 after the first adds nothing, so a shorter form exists: 0x80,
                // 0x00 is just 0. Refusing it leaves each number a single spelling, which the
                // promise of encoding back to the same bytes depends on.
                if ((i > 0 && b == 0) || value > std::numeric_limits<uint32_t>::max()) return Varint::TooLong;
                v = static_cast<uint32_t>(value);
                return Varint::Read;
            }
        }
        // The fifth byte still announced another one.
        return Varint::TooLong;
    }

  private:
    const uint8_t* at_;
    const uint8_t* end_;
};

// Where a touch is read relative to: the touch before it, the start it is expected to have, and how
// far the last move went, which the next move is expected to go again.
struct TouchTrail {
    // Starts at zero, so the first touch of a recording is written relative to (0, 0). The fields
    // are wider than the 16-bit positions because differences and predictions can leave that
    // range.
    int32_t x = 0, y = 0, xStart = 0, yStart = 0;
    int32_t xMotion = 0, yMotion = 0;  // of the touch before when it was a move, else 0

    // Encoder and reader must both call this once for each touch, after that touch has been
    // written or read, or their predictions drift apart. Keys do not call it, so a key pressed
    // during a drag leaves the trail alone. The motion is taken before x and y are overwritten: a
    // move from 100 to 107 leaves a motion of 7.
    void follow(const Input& in) {
        const bool moved = in.kind == InputKind::TouchMoved;
        xMotion = moved ? in.x - x : 0;
        yMotion = moved ? in.y - y : 0;
        x = in.x;
        y = in.y;
        xStart = in.xStart;
        yStart = in.yStart;
    }
};

// The start a touch of this kind is written without: its own place for a touch that begins, else the
// start of the touch before.
std::pair<int32_t, int32_t> expectedStart(InputKind kind, int32_t x, int32_t y, const TouchTrail& trail) {
    // The place passed in is the touch's own, so the reader has to settle x and y before it can
    // ask for the start.
    if (kind == InputKind::TouchBegan) return {x, y};
    return {trail.xStart, trail.yStart};
}

// A move that keeps its start and lands within 7 units of where the last move's motion would take it
// is one byte: the miss across in the high four bits and down in the low four, each plus 8 (so 1 to 15).
// Any other move is a 0 byte and then the long form every other touch takes.
constexpr int32_t kShortMoveMiss = 7;

// With the trail at (100, 50) and a last motion of (7, 0), a move to (109, 49) misses the expected
// (107, 50) by 2 and -1. That gives 10 and 7, the byte 0xA7. The reader calls this as well, to
// catch moves that were written long without need.
std::optional<uint8_t> shortMove(const Input& in, const TouchTrail& trail) {
    const int32_t xMiss = in.x - trail.x - trail.xMotion, yMiss = in.y - trail.y - trail.yMotion;
    if (in.kind != InputKind::TouchMoved || in.xStart != trail.xStart || in.yStart != trail.yStart ||
        std::abs(xMiss) > kShortMoveMiss || std::abs(yMiss) > kShortMoveMiss)
        return std::nullopt;
    return static_cast<uint8_t>((xMiss + 8) << 4 | (yMiss + 8));
}

// Lets each check in decode refuse in a single return. The error may be null, and it is written
// only on refusal, so a successful call leaves the caller's string untouched.
std::optional<Recording> refuse(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return std::nullopt;
}

}  // namespace

std::string encode(const Recording& recording, std::string* error) {
    // Checked before a byte is written: the narrowing casts and the frame subtraction below rely
    // on these limits.
    if (std::string problem = problemOf(recording); !problem.empty()) {
        if (error) *error = std::move(problem);
        return {};
    }
    std::string out;
    // Two bytes an input is only an estimate; the string grows if long touches need more.
    out.reserve(kFixedHeaderBytes + kOutcomeBytes + kCountBytes + 2 * recording.inputs.size());
    Writer w(out);
    out.append(kMagic);
    w.byte(kFormatVersion);
    const auto& outcome = recording.outcome;
    w.byte(static_cast<uint8_t>((outcome ? kHasOutcome : 0) | (outcome && outcome->won ? kWon : 0)));
    w.fixed(recording.rulesVersion, 4);
    w.byte(static_cast<uint8_t>(recording.world));
    w.byte(static_cast<uint8_t>(recording.level));
    w.fixed(recording.seed, 4);
    // The signed time goes out as its bit pattern, and the reader casts it back, so a time before
    // 1970 survives too.
    w.fixed(static_cast<uint64_t>(recording.startedAt), 8);
    if (outcome) {
        w.fixed(static_cast<uint64_t>(outcome->score), 8);
        w.fixed(outcome->jewelsCleared, 4);
        w.fixed(outcome->frames, 4);
        w.fixed(outcome->boardDigest, 8);
    }
    w.fixed(recording.inputs.size(), 4);

    uint32_t frame = 0;
    TouchTrail trail;
    for (const Input& in : recording.inputs) {
        // KeyUp of Down is 6 + 3 = 9, and TouchMoved is 12 + 3 - 2 = 13.
        const uint8_t code = isKey(in.kind)
                                 ? static_cast<uint8_t>((in.kind == InputKind::KeyUp ? kKeyCount : 0) +
                                                        static_cast<uint8_t>(in.key))
                                 : static_cast<uint8_t>(kFirstTouchCode + static_cast<uint8_t>(in.kind) -
                                                        static_cast<uint8_t>(InputKind::TouchBegan));
        const uint32_t delta = in.frame - frame;
        frame = in.frame;
        // A KeyUp of Down 20 frames after the input before it is 0x9F, followed by the varint 5. A
        // delta of exactly 15 also takes the long way, with a varint of 0, since 15 in the low
        // bits is the mark for it.
        w.byte(static_cast<uint8_t>(code << 4 | (delta < kLongDelta ? delta : kLongDelta)));
        if (delta >= kLongDelta) w.varint(delta - kLongDelta);
        if (isKey(in.kind)) continue;
        const std::optional<uint8_t> oneByte = shortMove(in, trail);
        // Only moves carry this extra byte; 0 in it says that the long form follows.
        if (in.kind == InputKind::TouchMoved) w.byte(oneByte.value_or(0));
        if (oneByte) {
            trail.follow(in);
            continue;
        }
        const auto [expectedX, expectedY] = expectedStart(in.kind, in.x, in.y, trail);
        const bool startWritten = in.xStart != expectedX || in.yStart != expectedY;
        // The lowest bit of the first number says whether a start follows, which saves a byte for
        // it. Differences of 16-bit positions reach 65535 either way, so the shifted word stays
        // within 18 bits. A touch that begins at (100, 50) as the first one gives 400 and then
        // 100, with no start written.
        w.varint(zigzag(in.x - trail.x) << 1 | (startWritten ? 1 : 0));
        w.varint(zigzag(in.y - trail.y));
        if (startWritten) {
            w.varint(zigzag(in.xStart - expectedX));
            w.varint(zigzag(in.yStart - expectedY));
        }
        trail.follow(in);
    }
    // Inputs vary in length, so the total is only known here; a recording within the input cap can
    // still be too large.
    if (out.size() > kMaxBytes) {
        if (error) *error = reason("the recording takes %zu bytes, more than %zu", out.size(), kMaxBytes);
        return {};
    }
    return out;
}

std::optional<Recording> decode(std::string_view bytes, std::string* error) {
    if (bytes.empty()) return refuse(error, "the file is empty");
    if (bytes.size() > kMaxBytes)
        return refuse(error, reason("the file is %zu bytes, more than %zu", bytes.size(), kMaxBytes));
    // The comparison uses only as many bytes as there are, so a file of just "GF" passes here and
    // is reported below as cut short, not as something else.
    if (!kMagic.starts_with(bytes.substr(0, kMagic.size())))
        return refuse(error, "not a replay file: the magic number is wrong");
    if (bytes.size() <= kMagic.size()) return refuse(error, "the file ends inside its header");
    const uint8_t version = static_cast<uint8_t>(bytes[kMagic.size()]);
    if (version != kFormatVersion)
        return refuse(error, reason("replay format version %d is unknown (this reader knows %d)",
                                    int(version), int(kFormatVersion)));

    Reader r(bytes.substr(kMagic.size() + 1));
    Recording rec;
    uint64_t rulesVersion = 0, world = 0, level = 0, seed = 0, startedAt = 0;
    uint8_t flags = 0;
    // The reads run left to right and stop at the first that fails, so their order must stay that
    // of the writes in encode.
    if (!r.byte(flags) || !r.fixed(4, rulesVersion) || !r.fixed(1, world) || !r.fixed(1, level) ||
        !r.fixed(4, seed) || !r.fixed(8, startedAt))
        return refuse(error, "the file ends inside its header");
    // Bits without a meaning would be lost on encoding again, so they are refused rather than
    // ignored.
    if (flags & ~(kHasOutcome | kWon))
        return refuse(error, reason("unknown header flags 0x%02x", unsigned(flags)));
    if ((flags & kWon) && !(flags & kHasOutcome))
        return refuse(error, "a win is marked but no outcome is written");
    rec.rulesVersion = static_cast<uint32_t>(rulesVersion);
    rec.world = static_cast<uint16_t>(world);
    rec.level = static_cast<uint16_t>(level);
    rec.seed = static_cast<uint32_t>(seed);
    rec.startedAt = static_cast<int64_t>(startedAt);
    if (flags & kHasOutcome) {
        uint64_t score = 0, jewels = 0, frames = 0, digest = 0;
        if (!r.fixed(8, score) || !r.fixed(4, jewels) || !r.fixed(4, frames) || !r.fixed(8, digest))
            return refuse(error, "the file ends inside its outcome");
        rec.outcome = replay::Outcome{static_cast<int64_t>(score), (flags & kWon) != 0,
                                      static_cast<uint32_t>(jewels), static_cast<uint32_t>(frames), digest};
    }
    uint64_t count = 0;
    if (!r.fixed(4, count)) return refuse(error, "the file ends before its input count");
    if (count > kMaxInputs)
        return refuse(error, reason("%llu inputs, more than %u", (unsigned long long)count, kMaxInputs));
    // Every input takes at least one byte: a count beyond the bytes left is a lie, refused before it
    // sizes anything.
    if (count > r.left())
        return refuse(error, reason("%llu inputs are announced but only %zu bytes follow",
                                    (unsigned long long)count, r.left()));
    // The count has passed both the cap and the bytes left, so a few bytes cannot ask for a large
    // allocation.
    rec.inputs.reserve(static_cast<size_t>(count));

    uint64_t frame = 0;
    TouchTrail trail;
    for (size_t i = 0; i < count; ++i) {
        // Returns the reason on failure and nothing on success, so a set result at the calls below
        // means stop.
        auto number = [&](uint32_t& v) -> std::optional<std::string> {
            switch (r.varint(v)) {
                case Reader::Varint::Read:
                    return std::nullopt;
                case Reader::Varint::CutShort:
                    return reason("input %zu is cut short", i);
                case Reader::Varint::TooLong:
                    break;
            }
            return reason("input %zu holds a number too long for its value", i);
        };
        uint8_t head = 0;
        if (!r.byte(head)) return refuse(error, reason("input %zu is cut short", i));
        uint32_t delta = head & 0x0f;
        if (delta == kLongDelta) {
            uint32_t more = 0;
            if (auto bad = number(more)) return refuse(error, *bad);
            // Checked before the 32-bit addition, which could wrap: 4294967290 + 15 would come out
            // as 9 and pass for a short delta.
            if (more > kMaxFrames) return refuse(error, reason("input %zu is past %u frames", i, kMaxFrames));
            delta += more;
        }
        frame += delta;
        if (frame > kMaxFrames) return refuse(error, reason("input %zu is past %u frames", i, kMaxFrames));
        Input in;
        in.frame = static_cast<uint32_t>(frame);
        const uint8_t code = head >> 4;
        // Code 9 is not below 6, so it is a KeyUp, and 9 % 6 = 3 is Down. The positions keep their
        // defaults.
        if (code < kFirstTouchCode) {
            in.kind = code < kKeyCount ? InputKind::KeyDown : InputKind::KeyUp;
            in.key = static_cast<Key>(code % kKeyCount);
            rec.inputs.push_back(in);
            continue;
        }
        // The code has only four bits, so it ends at 15, which is TouchCancelled; no further range
        // check is needed.
        in.kind =
            static_cast<InputKind>(static_cast<uint8_t>(InputKind::TouchBegan) + code - kFirstTouchCode);
        // Tested in 64 bits before narrowing, as a cast to int16_t would wrap a position that is
        // out of range into a plausible one.
        auto inUnits = [](int64_t v) {
            return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
        };
        if (in.kind == InputKind::TouchMoved) {
            uint8_t move = 0;
            if (!r.byte(move)) return refuse(error, reason("input %zu is cut short", i));
            if (move != 0) {
                // The encoder adds 8 to a miss of -7 to 7, so neither half is ever 0 in a short
                // move. Only a byte that is 0 as a whole has a meaning, the long form.
                if ((move >> 4) == 0 || (move & 0x0f) == 0)
                    return refuse(error, reason("input %zu is a move of no known form", i));
                // Undoes shortMove: for 0xA7 with the trail at (100, 50) and motion (7, 0), x is
                // 100 + 7 + 10 - 8 = 109 and y is 50 + 0 + 7 - 8 = 49.
                const int64_t x = int64_t(trail.x) + trail.xMotion + (move >> 4) - 8,
                              y = int64_t(trail.y) + trail.yMotion + (move & 0x0f) - 8;
                if (!inUnits(x) || !inUnits(y))
                    return refuse(error, reason("input %zu touches outside the play's units", i));
                in.x = static_cast<int16_t>(x);
                in.y = static_cast<int16_t>(y);
                in.xStart = static_cast<int16_t>(trail.xStart);
                in.yStart = static_cast<int16_t>(trail.yStart);
                trail.follow(in);
                rec.inputs.push_back(in);
                continue;
            }
        }
        uint32_t xWord = 0, yWord = 0;
        if (auto bad = number(xWord)) return refuse(error, *bad);
        if (auto bad = number(yWord)) return refuse(error, *bad);
        // The numbers may hold any 32-bit value, so the sums are made in 64 bits, where they
        // cannot overflow before the range check.
        const int64_t x = int64_t(trail.x) + unzigzag(xWord >> 1), y = int64_t(trail.y) + unzigzag(yWord);
        if (!inUnits(x) || !inUnits(y))
            return refuse(error, reason("input %zu touches outside the play's units", i));
        in.x = static_cast<int16_t>(x);
        in.y = static_cast<int16_t>(y);
        const auto [expectedX, expectedY] = expectedStart(in.kind, in.x, in.y, trail);
        int64_t xStart = expectedX, yStart = expectedY;
        if (xWord & 1) {
            uint32_t dxStart = 0, dyStart = 0;
            if (auto bad = number(dxStart)) return refuse(error, *bad);
            if (auto bad = number(dyStart)) return refuse(error, *bad);
            // The encoder leaves out a start that equals the expected one, so writing it anyway
            // would be a second spelling of the same touch.
            if (dxStart == 0 && dyStart == 0)
                return refuse(error, reason("input %zu writes the start it would be read with anyway", i));
            xStart += unzigzag(dxStart);
            yStart += unzigzag(dyStart);
            if (!inUnits(xStart) || !inUnits(yStart))
                return refuse(error, reason("input %zu starts outside the play's units", i));
        }
        in.xStart = static_cast<int16_t>(xStart);
        in.yStart = static_cast<int16_t>(yStart);
        // The encoder always picks the one-byte form when it fits. This must come before follow,
        // while the trail still describes the touch before; for kinds other than a move shortMove
        // gives none.
        if (shortMove(in, trail))
            return refuse(error, reason("input %zu is a move written long that fits one byte", i));
        trail.follow(in);
        rec.inputs.push_back(in);
    }
    if (r.left() > 0) return refuse(error, reason("%zu bytes follow the last input", r.left()));
    // Catches what the reads above let through, such as a world or level of 0, a negative score,
    // or an input past the recorded end. It comes last because it needs the whole recording.
    if (std::string problem = problemOf(rec); !problem.empty()) return refuse(error, std::move(problem));
    return rec;
}

// The layout is magic, version, a two-byte count, then each play as a four-byte length and its
// bytes. The plays are not decoded here, so a string that is no replay is only noticed by
// decodeBundle.
std::string encodeBundle(const std::vector<std::string>& replayFiles, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return std::string();
    };
    if (replayFiles.empty()) return fail("a bundle holds at least one play");
    if (replayFiles.size() > kMaxBundlePlays)
        return fail(reason("%zu plays, more than %zu", replayFiles.size(), kMaxBundlePlays));
    std::string out;
    Writer w(out);
    out.append(kBundleMagic);
    w.byte(kBundleVersion);
    w.fixed(replayFiles.size(), 2);
    for (size_t i = 0; i < replayFiles.size(); ++i) {
        const std::string& play = replayFiles[i];
        // Plays are numbered from 1 in the messages, as decodeBundle does too.
        if (play.empty() || play.size() > kMaxBytes)
            return fail(reason("play %zu takes %zu bytes, outside 1..%zu", i + 1, play.size(), kMaxBytes));
        w.fixed(play.size(), 4);
        out.append(play);
        // Checked after each play, so the string stops growing at most one play past the cap.
        if (out.size() > kMaxBundleBytes)
            return fail(reason("the bundle passes %zu bytes at play %zu", kMaxBundleBytes, i + 1));
    }
    return out;
}

std::optional<std::vector<Recording>> decodeBundle(std::string_view bytes, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<std::vector<Recording>> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (bytes.size() > kMaxBundleBytes)
        return fail(reason("the bundle is %zu bytes, more than %zu", bytes.size(), kMaxBundleBytes));
    if (!bytes.starts_with(kBundleMagic)) return fail("not a plays bundle: the magic number is wrong");
    Reader r(bytes.substr(kBundleMagic.size()));
    uint8_t version = 0;
    uint64_t count = 0;
    if (!r.byte(version) || !r.fixed(2, count)) return fail("the bundle ends inside its header");
    if (version != kBundleVersion)
        return fail(reason("plays bundle version %d is unknown (this reader knows %d)", int(version),
                           int(kBundleVersion)));
    if (count < 1 || count > kMaxBundlePlays)
        return fail(reason("%llu plays, outside 1..%zu", (unsigned long long)count, kMaxBundlePlays));
    std::vector<Recording> plays;
    // The reader does not tell its position, so this index follows it through the bytes. It starts
    // at 7, after the magic, version and count, and must move with every read below.
    size_t at = bytes.size() - r.left();
    for (size_t i = 1; i <= count; ++i) {
        uint64_t length = 0;
        if (!r.fixed(4, length)) return fail(reason("the bundle ends before the length of play %zu", i));
        if (length < 1 || length > kMaxBytes)
            return fail(reason("play %zu is %llu bytes long, outside 1..%zu", i, (unsigned long long)length,
                               kMaxBytes));
        if (length > r.left())
            return fail(reason("play %zu is cut short: %llu bytes announced, %zu follow", i,
                               (unsigned long long)length, r.left()));
        at += 4;
        std::string why;
        // Each play is decoded from exactly its own slice, so decode's refusal of trailing bytes
        // also catches a length that is too large for its play.
        std::optional<Recording> play = decode(bytes.substr(at, length), &why);
        // One unreadable play refuses the whole bundle; its own reason is passed on behind its
        // number.
        if (!play) return fail(reason("play %zu: %s", i, why.c_str()));
        plays.push_back(std::move(*play));
        // decode worked on the slice, not through this reader, so both the reader and the index
        // still have to step over the play.
        r.skip(length);
        at += length;
    }
    if (r.left() > 0) return fail(reason("%zu bytes follow the last play", r.left()));
    return plays;
}

}  // namespace replay_file
