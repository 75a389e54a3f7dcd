// The running total, its plays and its submit ids.
#include "game/score_ledger.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "game/replay_file.h"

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

void ScoreLedger::add(int64_t points, std::string replayFile) {
    total_ += points;
    // Every play the reader takes is kept, however long, so that the service can be sent it: a file past
    // the largest replay is none.
    if (replayFile.size() > replay_file::kMaxBytes) replayFile.clear();
    plays_.push_back(std::move(replayFile));
}

void ScoreLedger::takeBack(int64_t points) {
    total_ -= points;
    if (!plays_.empty()) plays_.pop_back();
}

std::optional<std::string> ScoreLedger::playsBundle() const {
    if (plays_.empty() || std::ranges::any_of(plays_, [](const std::string& p) { return p.empty(); }))
        return std::nullopt;
    std::string bundle = replay_file::encodeBundle(plays_);
    if (bundle.empty()) return std::nullopt;
    return bundle;
}

void ScoreLedger::startNewGame() {
    total_ = 0;
    plays_.clear();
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
