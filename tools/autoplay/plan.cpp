// The greedy player's planning half: landings and chains on copies of the board's values.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "autoplay/autoplay.h"
#include "game/jewel_kind.h"
#include "game/rules.h"

namespace autoplay {

namespace {

constexpr int kRows = 12, kCols = 9, kEntryRows = 3;

int& at(Values& v, int row, int col) {
    return v[row - 1][col - 1];
}
int at(const Values& v, int row, int col) {
    return v[row - 1][col - 1];
}

int resolve(Values& v, int& passes);

void gravity(Values& v) {
    for (int c = 1; c <= kCols; ++c) {
        int write = kRows;
        for (int r = kRows; r >= 1; --r)
            if (int x = at(v, r, c)) {
                at(v, r, c) = 0;
                at(v, write--, c) = x;
            }
    }
}

// Clears every jewel of one value; the chain that follows starts afresh.
int colourClear(Values& v, int value, int& passes) {
    int n = 0;
    for (auto& row : v)
        for (int& x : row)
            if (x == value) x = 0, ++n;
    ++passes;  // even a clear of nothing scores once
    gravity(v);
    return n + resolve(v, passes);
}

// Whether a column of three at rows row..row+2 fits into board column col.
bool fits(const Values& v, int row, int col) {
    for (int r = row; r < row + 3; ++r)
        if (r >= 1 && at(v, r, col) != 0) return false;
    return true;
}

double stackScore(const Values& v) {
    int sum = 0, highest = 0, pairs = 0, bumps = 0, last = -1;
    for (int c = 1; c <= kCols; ++c) {
        int h = 0;
        for (int r = 1; r <= kRows; ++r)
            if (at(v, r, c)) {
                h = kRows + 1 - r;
                break;
            }
        sum += h;
        highest = std::max(highest, h);
        if (last >= 0) bumps += std::abs(h - last);
        last = h;
    }
    // Equal jewels side by side are the next lines.
    static const int kAxes[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kCols; ++c) {
            int x = at(v, r, c);
            if (!jewel_kind::isColour(x)) continue;
            for (auto& d : kAxes) {
                int r2 = r + d[0], c2 = c + d[1];
                if (r2 >= 1 && r2 <= kRows && c2 <= kCols && at(v, r2, c2) == x) ++pairs;
            }
        }
    // The visible board is nine rows high: the last rows cost more and more.
    double danger = highest > 6 ? (highest - 6) * (highest - 6) * 40.0 : 0;
    return -3.0 * sum - 1.0 * bumps - danger + 4.0 * pairs;
}

// The chain the board runs on values already written: passes of search, clearing, special jewels and
// gravity until a pass finds nothing. Gives the jewels cleared and counts the passes.
int resolve(Values& v, int& passes) {
    int cleared = 0;
    int count = 0;  // jewels carried towards a special jewel
    for (;;) {
        board::SearchResult found = board::search(v);
        if (found.cells.empty()) return cleared;
        int n = static_cast<int>(found.cells.size());
        count += n;
        cleared += n;
        ++passes;
        for (auto [r, c] : found.cells) at(v, r, c) = 0;
        if (const int special = found.explosive ? 0 : jewel_kind::madeByChain(count)) {
            auto [r, c] = found.cells.front();
            at(v, r, c) = special;
            count = 0;
        }
        gravity(v);
    }
}

}  // namespace

Column cycled(Column column, int cycles) {
    for (int i = 0; i < ((cycles % 3) + 3) % 3; ++i) column = {column[2], column[0], column[1]};
    return column;
}

Landing land(const Values& values, const Column& column, int col, bool clearing, int fromRow) {
    Landing out;
    out.after = values;
    Values& v = out.after;
    int row = fromRow;
    while (row + 2 < kRows && at(v, row + 3, col) == 0) ++row;
    int bottom = row + 2;
    int below = bottom < kRows ? at(v, bottom + 1, col) : 0;
    auto write = [&](const Column& jewels) {
        for (int i = 0; i < 3; ++i)
            if (row + i >= 1) at(v, row + i, col) = jewels[i];
    };
    if (clearing) {
        int c = rules::kClearingJewel;
        if (below) {
            c = jewel_kind::isColour(below) ? below : 1;
            at(v, bottom + 1, col) = c;
        }
        write({c, c, c});
        out.cleared = colourClear(v, c, out.passes);
    } else if (jewel_kind::of(below).landing == jewel_kind::Landing::colourBomb) {
        int c = column[2];
        at(v, bottom + 1, col) = c;
        write(column);
        out.cleared = colourClear(v, c, out.passes);
    } else {
        write(column);
        if (bottom <= kEntryRows) {
            out.overflow = true;
            return out;
        }
        out.cleared = resolve(v, out.passes);
    }
    return out;
}

Plan plan(const Values& values, const Column& column, int row, int col, bool clearing) {
    Plan best;
    bool have = false;
    // Sideways moves are made near the top, so the path is checked at the column's present rows.
    int lo = col, hi = col;
    while (lo > 1 && fits(values, row, lo - 1)) --lo;
    while (hi < kCols && fits(values, row, hi + 1)) ++hi;
    int bestPresses = 0;
    for (int c = lo; c <= hi; ++c)
        for (int cycles = 0; cycles < (clearing ? 1 : 3); ++cycles) {
            Plan p;
            p.col = c;
            p.cycles = cycles;
            p.landing = land(values, cycled(column, cycles), c, clearing, row);
            p.score = p.landing.overflow ? -1e9 : 100.0 * p.landing.cleared + stackScore(p.landing.after);
            // Fewer key presses win a tie.
            int presses = std::abs(c - col) + cycles;
            if (!have || p.score > best.score || (p.score == best.score && presses < bestPresses)) {
                best = p;
                bestPresses = presses;
                have = true;
            }
        }
    return best;
}

}  // namespace autoplay
