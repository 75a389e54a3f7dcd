// A fresh game with every sound loaded on the headless mixer, and what the mixer played where.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/sound_channels.h"
#include "app/sounds.h"
#include "support/game_harness.h"

namespace testing_support {

class SoundFixture : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sounds::loadGameSounds()); }
    platform::Mixer& mixer() { return h.rt().mixer(); }
    platform::SoundHandle sound(const std::string& name) { return h.app().soundTable.loaded.at(name); }
    int playsOn(int channel) {
        int n = 0;
        for (const auto& p : mixer().recentPlays()) n += p.channel == channel;
        return n;
    }

    GameHarness h;
};

}  // namespace testing_support
