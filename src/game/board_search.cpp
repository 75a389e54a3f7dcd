// The line search of one clearing pass: runs along four axes, exploding jewels as wildcards.
#include <array>
#include <cstdint>

#include "app/application.h"
#include "game/board.h"
#include "game/jewel_kind.h"

namespace board {

namespace {

using G = game::Global;
constexpr int kRows = G::MAX_ROW, kCols = G::MAX_COL;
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

// Grows the run from the cell `at` one way while the cells match; a wildcard match value takes the colour
// of the first jewel it meets.
inline void walk(const int8_t* grid, int at, int step, int& match, Run& run) {
    for (at += step;; at += step) {
        int value = grid[at];
        if (isWild(match) && value != 0) match = value;
        if (value != match) return;
        run.push(at);
    }
}

// Non-empty cells of the 3 x 3 block around `at`, row by row, that the run does not hold yet.
void addNeighbourhood(const int8_t* grid, int at, Run& run) {
    constexpr int k = G::MAX_CELL_EXPLOSION;
    for (int dr = -k; dr <= k; ++dr)
        for (int dc = -k; dc <= k; ++dc) {
            int other = at + dr * kStride + dc;
            if (grid[other] != 0 && !run.has(other)) run.push(other);
        }
}

// The first axis through `at` with a line of at least three; the flag says it exploded.
bool checkCell(const int8_t* grid, int at, Run& run, bool& explosive) {
    const int start = grid[at];
    for (const auto& axis : kAxes) {
        if (!isWild(start)) {
            // Most cells have no equal neighbour on an axis: skip the walks then.
            if (grid[at + axis[0]] != start && grid[at + axis[1]] != start) continue;
            run.reset(at);
            int match = start;
            walk(grid, at, axis[0], match, run);
            walk(grid, at, axis[1], match, run);
            if (run.size >= G::MIN_TILES_EAT) return explosive = false, true;
            continue;
        }
        run.reset(at);
        int match = start;
        walk(grid, at, axis[0], match, run);
        walk(grid, at, axis[1], match, run);
        // A wildcard that took the wrong colour on the first side gets a second try from the other.
        if (run.size < G::MIN_TILES_EAT) {
            run.reset(at);
            match = start;
            walk(grid, at, axis[1], match, run);
            walk(grid, at, axis[0], match, run);
        }
        if (run.size >= G::MIN_TILES_EAT) {
            addNeighbourhood(grid, at, run);
            explosive = true;
            return true;
        }
    }
    return false;
}

}  // namespace

SearchResult search(const Values& values) {
    int8_t grid[kPadded] = {};
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            grid[padded(r, c)] = static_cast<int8_t>(values[static_cast<size_t>(r)][static_cast<size_t>(c)]);
    SearchResult result;
    bool listed[kPadded] = {};
    Run run;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const int at = padded(r, c);
            if (grid[at] == 0) continue;
            bool explosive = false;
            if (!checkCell(grid, at, run, explosive)) continue;
            for (int i = 0; i < run.size; ++i) {
                const int cell = run.cells[i];
                if (listed[cell]) continue;
                listed[cell] = true;
                result.cells.emplace_back(cell / kStride, cell % kStride);  // the border makes these 1-based
            }
            if (explosive) result.explosive = true;
        }
    return result;
}

}  // namespace board
