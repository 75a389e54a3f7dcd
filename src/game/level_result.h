// How a level play ended, as the play controller hands it to the result dialog and the result dialog hands
// it back with the player's choice.
#pragma once

namespace game {

enum class LevelResult { Won, Lost };

}  // namespace game
