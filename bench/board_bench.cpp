// What one search pass over a full board costs, with no line on it and with lines everywhere.
#include <benchmark/benchmark.h>

#include "game/board.h"

namespace {

// A full board of the five colours on which no three equal jewels line up on any axis.
board::Values noLines() {
    static const char* rows[12] = {"534224422", "321124154", "211431435", "335144221",
                                   "432322351", "314234543", "155134431", "545143412",
                                   "143254253", "122335544", "314452421", "153343342"};
    board::Values v{};
    for (size_t r = 0; r < 12; ++r)
        for (size_t c = 0; c < 9; ++c) v[r][c] = rows[r][c] - '0';
    return v;
}

void BM_SearchFullBoardNoLines(benchmark::State& state) {
    board::Values v = noLines();
    if (!board::search(v).cells.empty()) state.SkipWithError("the board has lines");
    for (auto _ : state) benchmark::DoNotOptimize(board::search(v));
}
BENCHMARK(BM_SearchFullBoardNoLines);

void BM_SearchFullBoardOfLines(benchmark::State& state) {
    board::Values v{};
    for (auto& row : v) row.fill(3);
    for (auto _ : state) benchmark::DoNotOptimize(board::search(v));
}
BENCHMARK(BM_SearchFullBoardOfLines);

void BM_SearchFullBoardOfWildcards(benchmark::State& state) {
    board::Values v{};
    for (size_t r = 0; r < 12; ++r)
        for (size_t c = 0; c < 9; ++c) v[r][c] = (r + c) % 3 == 0 ? 8 : static_cast<int>(1 + (r * 9 + c) % 5);
    for (auto _ : state) benchmark::DoNotOptimize(board::search(v));
}
BENCHMARK(BM_SearchFullBoardOfWildcards);

}  // namespace

BENCHMARK_MAIN();
