// The running total and its submit ids.
#include "game/score_ledger.h"

#include <cstdio>
#include <random>

namespace score_ledger {

namespace {

// 128 bits from the system's entropy: ids of two players, or of two runs of the game, never meet.
std::string newSubmitId() {
    std::random_device entropy;
    std::string id;
    for (int i = 0; i < 4; ++i) {
        char word[9];
        std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(entropy()));
        id += word;
    }
    return id;
}

}  // namespace

void ScoreLedger::startNewGame() {
    total_ = 0;
    submitId_.clear();
    submitIdTotal_ = 0;
}

const std::string& ScoreLedger::beginSubmit() {
    lastSent_ = total_;
    if (submitId_.empty() || submitIdTotal_ != total_) {
        submitId_ = newSubmitId();
        submitIdTotal_ = total_;
    }
    return submitId_;
}

int64_t ScoreLedger::finishSubmit() {
    const int64_t sent = total_;
    startNewGame();
    return sent;
}

}  // namespace score_ledger
