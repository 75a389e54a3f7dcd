// The game-level service module: sound and music that obey the settings, the saved records, and the small
// helpers many screens use (zero-padded numbers, the key-focus step).
#pragma once

#include "scripts/class/Function_data.h"
#include "scripts/class/Function_sound.h"
