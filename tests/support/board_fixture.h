// Boards written as rows of characters: '1'-'8' for jewels, '.' or '0' for empty; row 1 first.
#pragma once

#include <string>
#include <vector>

#include "app/application.h"
#include "game/board.h"
#include "game/jewels.h"

namespace testing_support {

// Fewer than 12 rows are the bottom rows of the board; the rows above them are empty.
inline board::Values parseBoard(const std::vector<std::string>& rows) {
    board::Values v{};
    const size_t top = rows.size() < 12 ? 12 - rows.size() : 0;
    for (size_t i = 0; i < rows.size() && i < 12; ++i)
        for (size_t c = 0; c < 9 && c < rows[i].size(); ++c) {
            char ch = rows[i][c];
            v[top + i][c] = (ch >= '1' && ch <= '8') ? ch - '0' : 0;
        }
    return v;
}

// The twelve rows joined by newlines, '.' for empty, so a failing comparison shows the board.
inline std::string printBoard(const board::Values& v) {
    std::string out;
    for (size_t r = 0; r < 12; ++r) {
        for (size_t c = 0; c < 9; ++c) out += v[r][c] ? static_cast<char>('0' + v[r][c]) : '.';
        out += '\n';
    }
    return out;
}

inline std::string printBoard(const board::Board& board) {
    return printBoard(board.values());
}

// Puts a jewel sprite on every non-empty cell, hidden in the entry rows like every jewel there.
inline void fillBoard(board::Board& board, const board::Values& v) {
    for (int r = 1; r <= 12; ++r)
        for (int c = 1; c <= 9; ++c) {
            int value = v[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
            if (!value) continue;
            auto jewel = jewels::newJewel(board, value, r, c);
            jewel->alpha = r > game::Global::MAX_TILES_ROW ? 1.f : 0.f;
            board.cell(r, c)->value = value;
            board.cell(r, c)->jewel = jewel;
        }
}

// What breaks the board's promise: a jewel without sprite, a sprite away from its cell, an empty cell
// with a sprite. Empty when all is well.
inline std::string boardFaults(board::Board& board) {
    std::string faults;
    for (int r = 1; r <= 12; ++r)
        for (int c = 1; c <= 9; ++c) {
            const auto& cell = *board.cell(r, c);
            std::string at = "(" + std::to_string(r) + "," + std::to_string(c) + ") ";
            if (cell.value && (!cell.jewel || cell.jewel->isRemoved())) faults += at + "no sprite\n";
            if (!cell.value && cell.jewel) faults += at + "sprite on empty cell\n";
            if (cell.jewel && (cell.jewel->x != cell.x || cell.jewel->y != cell.y || cell.jewel->row != r ||
                               cell.jewel->col != c))
                faults += at + "sprite misplaced\n";
        }
    return faults;
}

}  // namespace testing_support
