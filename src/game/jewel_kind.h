// The kinds of jewel: what the value of a cell (0 to 8, as boards are saved and written) means for its
// look, its break, the line search and a column that lands on it. The one place the kinds are described.
#pragma once

namespace jewel_kind {

// What a column that lands on a jewel of the kind does.
enum class Landing {
    ordinary,    // writes itself into the board and runs a clearing pass
    colourBomb,  // clears every jewel of the column's bottom colour
};

struct Kind {
    int value = 0;
    // The look: the jewel sprite's sequence and the frame it stands on; 0 plays the sequence on.
    const char* sequence = "";
    int frame = 0;
    int breakColour = 0;    // the break animation's colour (1 to 6); 0 takes a random one of the colours
    bool explodes = false;  // breaks with a blast, and a line through it also takes its 3 x 3 neighbourhood
    bool isColour = false;  // one of the five colours a column is made of and a bonus column strikes
    bool wildcard = false;  // a line starting at it takes the colour of the first jewel it meets
    Landing landing = Landing::ordinary;
    int madeByChain = 0;  // a pass carrying at least this many jewels makes one (0: none is made)
};

inline constexpr int kCount = 9;  // values 0 to 8
inline constexpr int kColours = 5;

bool isKind(int value);
// The kind of a value; anything that is no kind reads as empty.
const Kind& of(int value);
bool isColour(int value);
// The special jewel a pass that carries `carried` jewels makes, or 0 for none.
int madeByChain(int carried);

}  // namespace jewel_kind
