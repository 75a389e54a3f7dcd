// The game's rules in numbers: the board's size, the jewels' values and what makes them clear.
#pragma once

namespace rules {

inline constexpr int kRows = 12;  // the board, row 1 at the top
inline constexpr int kColumns = 9;
inline constexpr int kCellWidth = 70;
inline constexpr int kCellHeight = 70;
inline constexpr int kHiddenRows = 3;      // the top rows, where a falling column comes in unseen
inline constexpr int kShortestRun = 3;     // jewels in a line that clear
inline constexpr int kExplosionReach = 1;  // cells around an explosive jewel that clear with it
inline constexpr int kClearingJewel = 6;   // a jewel that is clearing
inline constexpr int kSpecialJewel = 7;    // clears the colour it lands on
inline constexpr int kExplosiveJewel = 8;
inline constexpr int kJewelsForSpecial = 6;    // a pass that clears this many makes a special jewel
inline constexpr int kJewelsForExplosive = 4;  // and this many an explosive one
inline constexpr int kMostStars = 3;

}  // namespace rules
