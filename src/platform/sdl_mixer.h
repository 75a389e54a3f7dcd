// The mixer on the default sound device, through SDL_mixer.
#pragma once

#include <memory>

#include "platform/mixer.h"

namespace platform {

// Opens the default sound device; when it cannot, says so on stderr and returns a headless mixer.
std::unique_ptr<Mixer> createSdlMixer(int channels = 32);

}  // namespace platform
