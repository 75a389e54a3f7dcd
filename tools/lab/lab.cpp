// The board lab's cases: reading and checking a case, and writing its result.
//
//   {"op":"search","board":B}
//     -> {"cells":[[row,col],...],"explosive":0|1}            one search pass, cells in match-list order
//   {"op":"land","board":B,"column":[top,middle,bottom]|"clear","col":C,"combo":K,"target":T,
//    "cleared":J,"seed":S}                                    combo, target, cleared and seed are optional
//     -> {"events":[{"num_jewelry":n,"points":p,"combo":k},...],"score":s,"cleared":j,"board":B2,
//         "bonus":bool,"ended":"none"|"win"|"gameover"}
//
// A board is 12 strings of 9 characters, row 1 first: "1"-"8" a jewel, "0" or "." an empty cell (printed
// back as ".").
#include "lab/lab.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "lab/land.h"
#include "platform/files.h"
#include "game/board.h"
#include "game/jewel_kind.h"

namespace lab {

namespace {

using nlohmann::json;
using Result = nlohmann::ordered_json;  // members in the documented order

// Thrown for a case that breaks the rules. It does not derive from std::exception, so runCase
// catches it on its own and prints the message without the "bad case: " prefix.
struct Failure {
    std::string message;
};

// Being noreturn lets readInt and dispatch end in a call to it without a return value, and lets
// callers use an iterator or optional right after the check.
[[noreturn]] void fail(std::string message) {
    throw Failure{std::move(message)};
}

board::Values readBoard(const json& c) {
    auto it = c.find("board");
    if (it == c.end()) fail("board is missing");
    if (!it->is_array() || it->size() != 12) fail("board must be a list of 12 strings");
    board::Values v{};
    for (size_t r = 0; r < 12; ++r) {
        std::string row = "board row " + std::to_string(r + 1);
        const json& line = (*it)[r];
        if (!line.is_string()) fail(row + " is not a string");
        const std::string& s = line.get_ref<const std::string&>();
        if (s.size() != 9) fail(row + " must have 9 characters");
        for (size_t col = 0; col < 9; ++col) {
            // A dot and "0" both read as an empty cell, and "5" becomes 5. Testing ch < '0' first
            // keeps negative numbers away from isKind.
            char ch = s[col] == '.' ? '0' : s[col];
            if (ch < '0' || !jewel_kind::isKind(ch - '0'))
                fail(row + " holds a character other than 0-8 or .");
            v[r][col] = ch - '0';
        }
    }
    return v;
}

// The reverse of readBoard, except that an empty cell is always written as a dot, even if the case
// gave it as "0". Each value must be a single digit for the character sum to hold.
Result boardJson(const board::Values& v) {
    Result rows = Result::array();
    for (const auto& row : v) {
        std::string s;
        for (int x : row) s += x == 0 ? '.' : static_cast<char>('0' + x);
        rows.push_back(s);
    }
    return rows;
}

// A whole number in [lo, hi]; the fallback when the member is absent and one is given.
int64_t readInt(const json& c, const std::string& name, int64_t lo, int64_t hi,
                std::optional<int64_t> fallback) {
    // The fallback is returned without a range check, so a caller must pass one that lies within
    // lo and hi.
    auto it = c.find(name);
    if (it == c.end()) {
        if (!fallback) fail(name + " is missing");
        return *fallback;
    }
    const json& x = *it;
    // Unsigned first: a number above the largest signed one must not wrap into range.
    if (x.is_number_unsigned() && x.get<uint64_t>() > static_cast<uint64_t>(hi))
        fail(name + " is out of range");
    // is_number_integer is true for unsigned numbers too, so those that passed the check above are
    // handled here along with negative ones.
    if (x.is_number_integer()) {
        int64_t i = x.get<int64_t>();
        if (i < lo || i > hi) fail(name + " is out of range");
        return i;
    }
    // A number written with a fraction or exponent counts if it is whole: 5.0 gives 5, while 5.5
    // is refused. The range is checked before the cast, since casting a double that does not fit
    // is undefined.
    if (x.is_number_float()) {
        double d = x.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d)) fail(name + " must be a whole number");
        if (d < static_cast<double>(lo) || d > static_cast<double>(hi)) fail(name + " is out of range");
        return static_cast<int64_t>(d);
    }
    fail(name + " must be a whole number");
}

Result search(const json& c) {
    board::SearchResult found = board::search(readBoard(c));
    Result cells = Result::array();
    for (auto [r, col] : found.cells) cells.push_back({r, col});
    return {{"cells", cells}, {"explosive", found.explosive ? 1 : 0}};
}

LandCase readLanding(const json& c) {
    LandCase k;
    k.board = readBoard(c);
    const std::string columnRule = "column must be three colours 1-5 or \"clear\"";
    auto col = c.find("column");
    if (col == c.end()) fail("column is missing");
    if (col->is_string() && col->get_ref<const std::string&>() == "clear") {
        k.clearing = true;
    } else if (col->is_array() && col->size() == 3) {
        for (size_t i = 0; i < 3; ++i) {
            const json& x = (*col)[i];
            // Anything but an integer, even 3.0, becomes -1 and fails the kind test. That test
            // sees the value clamped to -1 to kCount, so a number too large for an int is not
            // narrowed before it, and isColour runs only if it passes.
            const int64_t v = x.is_number_integer() ? x.get<int64_t>() : -1;
            if (!jewel_kind::isKind(static_cast<int>(std::clamp<int64_t>(v, -1, jewel_kind::kCount))) ||
                !jewel_kind::isColour(static_cast<int>(v)))
                fail(columnRule);
            k.column[i] = static_cast<int>(x.get<int64_t>());
        }
    } else {
        fail(columnRule);
    }
    k.col = static_cast<int>(readInt(c, "col", 1, 9, std::nullopt));
    // col counts from 1 and the array from 0, so column 5 is checked at index 4. The dropped
    // column takes these three cells, so a jewel there would be in its way.
    for (int r = 0; r < 3; ++r)
        if (k.board[r][k.col - 1] != 0) fail("the column's cells in rows 1 to 3 must be empty");
    // Bounds far beyond any level, low enough that the controller's sums and points cannot overflow (a
    // pass scores at most 213 times the combo counter).
    constexpr int64_t kBig = 1'000'000'000, kBigCombo = 1'000'000;
    // At the largest combo, 1,000,000, a pass scores at most 213,000,000 points, which fits a
    // 32-bit int with its limit of 2,147,483,647.
    k.combo = static_cast<int>(readInt(c, "combo", 0, kBigCombo, 0));
    k.target = static_cast<int>(readInt(c, "target", 1, kBig, kBig));
    k.cleared = static_cast<int>(readInt(c, "cleared", 0, kBig, 0));
    k.seed = static_cast<uint32_t>(readInt(c, "seed", 0, std::numeric_limits<uint32_t>::max(), 1));
    return k;
}

// An error from the landing itself is thrown as a Failure, so it reaches the output in the same
// form as a badly written case.
Result land(const json& c) {
    LandResult r = runLanding(readLanding(c));
    if (!r.error.empty()) fail(r.error);
    Result events = Result::array();
    for (const ScoreEvent& e : r.events)
        events.push_back({{"num_jewelry", e.jewelCount}, {"points", e.points}, {"combo", e.combo}});
    return {{"events", events}, {"score", r.score}, {"cleared", r.cleared}, {"board", boardJson(r.board)},
            {"bonus", r.bonus}, {"ended", r.ended}};
}

Result dispatch(const std::string& line) {
    // Text that does not parse is expected back as a discarded value, which is tested before
    // anything is looked up in it.
    json c = platform::parseJson(line);
    if (c.is_discarded()) fail("not a JSON value");
    if (!c.is_object()) fail("a case must be a JSON object");
    auto op = c.find("op");
    if (op == c.end() || !op->is_string()) fail("op is missing");
    const std::string& name = op->get_ref<const std::string&>();
    if (name == "search") return search(c);
    if (name == "land") return land(c);
    fail("unknown op");
}

}  // namespace

// Both kinds of exception end as an object with the single member "error", so each input line
// still gets one result line.
std::string runCase(const std::string& line) {
    Result out;
    try {
        out = dispatch(line);
    } catch (const Failure& f) {
        out = {{"error", f.message}};
    } catch (const std::exception& e) {
        out = {{"error", std::string("bad case: ") + e.what()}};
    }
    // An indent of -1 keeps the result on one line. The dump stands outside the try block, so the
    // replace handler matters: invalid UTF-8 quoted in a message becomes U+FFFD instead of
    // throwing.
    return out.dump(-1, ' ', false, Result::error_handler_t::replace);
}

}  // namespace lab
