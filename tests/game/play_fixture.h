// A level play on the headless runtime: the controller with the real board, dialogs and key mapping, and
// boards written and read as 12 strings of 9 characters ("." empty), row 1 first.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/key_controller.h"
#include "common/sound_channels.h"
#include "platform/runtime.h"
#include "ui/backdrop.h"
#include "ui/dialogs.h"
#include "app/sounds.h"
#include "game/saved_state.h"
#include "game/play_controller.h"
#include "game/board.h"
#include "game/jewels.h"
#include "app/preload.h"
#include "support/game_harness.h"
#include "screens/level_select.h"
#include "screens/menu.h"

namespace testing_support {

using Rows = std::vector<std::string>;

// The default mapping's hardware keys.
inline constexpr const char* kKeySelect = "center";
inline constexpr const char* kKeyBack = "buttonX";

struct PlayFixture {
    GameHarness h;
    std::shared_ptr<game::PlayController> g;

    PlayFixture() {
        sounds::loadGameSounds();
        backdrop::build();
        preload::loadGameModules();
        key_controller::installKeys(key_controller::defaultMapping());
        key_controller::useDefaultKeys(key_controller::defaultMapping());
        h.app().progress = saved_state::defaultProgress();
        for (const char* name : {"menu", "level_select"})
            h.rt().scenes().registerScene(name, [] { return std::make_unique<platform::Scene>(); });
    }
    ~PlayFixture() {
        if (g) {
            g->stop();
            g->destroy();
            g->remove();
        }
    }

    // Builds the controller for (world, level) and runs until the first column is falling.
    void start(int world = 1, int level = 1) {
        g = game::newPlayController(h.app(), &h.rt().stage(), {world, level});
        g->run();
        h.advance(150);
        ASSERT_TRUE(g->isFalling());
    }

    board::Board& board() { return *g->board; }

    void setBoard(const Rows& rows) {
        board::Board& b = board();
        for (int r = 1; r <= 12; ++r)
            for (int c = 1; c <= 9; ++c) {
                const char ch = rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
                board::Cell& cell = *b.cell(r, c);
                if (cell.jewel) cell.jewel->remove();
                cell.jewel = nullptr;
                cell.value = ch == '.' ? 0 : ch - '0';
                if (cell.value) cell.jewel = jewels::newJewel(b, cell.value, r, c);
            }
    }

    Rows boardRows() {
        Rows out;
        const board::Values v = board().values();
        for (const auto& row : v) {
            std::string s;
            for (int x : row) s += x ? char('0' + x) : '.';
            out.push_back(s);
        }
        return out;
    }

    // A column (top first; none = the clearing column) hard-dropped in board column `col` through the real
    // fall tick; runs until the next column spawns or the level ends.
    void land(std::optional<std::array<int, 3>> values, int col, int target = 1000, int cleared = -1,
              int combo = -1) {
        game::PlayController::LandingSetup s;
        s.combo = combo < 0 ? g->combo() : combo;
        s.target = target;
        s.cleared = cleared < 0 ? g->levelJewels() : cleared;
        s.values = values;
        s.col = col;
        ASSERT_TRUE(g->setupLanding(s));
        g->hardDrop();
        const int spawns = g->spawnCount();
        for (int i = 0;
             i < 600 && g->spawnCount() == spawns && !g->outcome(); ++i)
            h.advance(50);
    }

    // Waits until the result dialog shows (or gives up after `ms`).
    bool waitForResult(double ms = 8000) {
        for (double t = 0; t < ms; t += 50) {
            if (g->resultDialog && g->resultDialog->isOpen()) return true;
            h.advance(50);
        }
        return false;
    }

    jewels::FallingColumn& column() { return *g->fallingColumn; }
};

}  // namespace testing_support
