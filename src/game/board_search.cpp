// The line search of one clearing pass: runs along four axes, exploding jewels as wildcards.
#include <array>
#include <cstdint>

#include "game/board.h"
#include "game/jewel_kind.h"
#include "game/rules.h"

namespace board {

namespace {

constexpr int kRows = rules::kRows, kCols = rules::kColumns;
// The board with a border of empty cells: an empty cell ends every run exactly as the edge does, so the
// walks need no bounds checks.
constexpr int kStride = kCols + 2;
constexpr int kPadded = (kRows + 2) * kStride;

// Axes in the order they are tried, each with its first and second walking direction as index steps.
constexpr int kAxes[4][2] = {
    {-kStride, kStride}, {-1, 1}, {-kStride - 1, kStride + 1}, {kStride - 1, -kStride + 1}};

inline int padded(int r, int c) {  // 0-based board row and column
    return (r + 1) * kStride + c + 1;
}

// Cells as padded indices; a run holds at most one axis plus a 3 x 3 block.
struct Run {
    uint8_t cells[kRows + 9 + 4];
    int size = 0;
    void reset(int start) { cells[0] = static_cast<uint8_t>(start), size = 1; }
    void push(int idx) { cells[size++] = static_cast<uint8_t>(idx); }
    bool has(int idx) const {
        for (int i = 0; i < size; ++i)
            if (cells[i] == idx) return true;
        return false;
    }
};

// Which values are wildcards, read once from the kinds: the search runs for every cell of every pass.
const std::array<bool, jewel_kind::kCount> kWild = [] {
    std::array<bool, jewel_kind::kCount> wild{};
    for (int v = 0; v < jewel_kind::kCount; ++v) wild[static_cast<size_t>(v)] = jewel_kind::of(v).wildcard;
    return wild;
}();

inline bool isWild(int value) {
    return value >= 0 && value < jewel_kind::kCount && kWild[static_cast<size_t>(value)];
}

// Grows the run from p one way while the cells match; a wildcard match value takes the colour of the first
// jewel it meets.
inline void walk(const int8_t* g, int p, int step, int& m, Run& run) {
    for (p += step;; p += step) {
        int value = g[p];
        if (isWild(m) && value != 0) m = value;
        if (value != m) return;
        run.push(p);
    }
}

// Non-empty cells of the 3 x 3 block around p, row by row, that the run does not hold yet.
void addNeighbourhood(const int8_t* g, int p, Run& run) {
    constexpr int k = rules::kExplosionReach;
    for (int dr = -k; dr <= k; ++dr)
        for (int dc = -k; dc <= k; ++dc) {
            int q = p + dr * kStride + dc;
            if (g[q] != 0 && !run.has(q)) run.push(q);
        }
}

// The first axis through p with a line of at least three; the flag says it exploded.
bool checkCell(const int8_t* g, int p, Run& run, int& explosive) {
    const int start = g[p];
    for (const auto& axis : kAxes) {
        if (!isWild(start)) {
            // Most cells have no equal neighbour on an axis: skip the walks then.
            if (g[p + axis[0]] != start && g[p + axis[1]] != start) continue;
            run.reset(p);
            int m = start;
            walk(g, p, axis[0], m, run);
            walk(g, p, axis[1], m, run);
            if (run.size >= rules::kShortestRun) return explosive = 0, true;
            continue;
        }
        run.reset(p);
        int m = start;
        walk(g, p, axis[0], m, run);
        walk(g, p, axis[1], m, run);
        // A wildcard that took the wrong colour on the first side gets a second try from the other.
        if (run.size < rules::kShortestRun) {
            run.reset(p);
            m = start;
            walk(g, p, axis[1], m, run);
            walk(g, p, axis[0], m, run);
        }
        if (run.size >= rules::kShortestRun) {
            addNeighbourhood(g, p, run);
            explosive = 1;
            return true;
        }
    }
    return false;
}

}  // namespace

SearchResult search(const Values& values) {
    int8_t g[kPadded] = {};
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            g[padded(r, c)] = static_cast<int8_t>(values[static_cast<size_t>(r)][static_cast<size_t>(c)]);
    SearchResult result;
    bool listed[kPadded] = {};
    Run run;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const int p = padded(r, c);
            if (g[p] == 0) continue;
            int explosive = 0;
            if (!checkCell(g, p, run, explosive)) continue;
            for (int i = 0; i < run.size; ++i) {
                int q = run.cells[i];
                if (listed[q]) continue;
                listed[q] = true;
                result.cells.emplace_back(q / kStride, q % kStride);  // the border makes these 1-based
            }
            if (explosive) result.explosive = 1;
        }
    return result;
}

}  // namespace board
