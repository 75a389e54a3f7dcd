// The running total of a game's scores and its sending to the service.
#pragma once

#include <cstdint>
#include <string>

namespace score_ledger {

// A game's total grows with each level's score until the game is over and starts again, or the service
// has taken it. The id sent with it lets the service count a total once however many answers are lost.
class ScoreLedger {
  public:
    int64_t total() const { return total_; }
    // The total last sent, which the leaderboard asks about.
    int64_t lastSent() const { return lastSent_; }

    // A level's score joins the total.
    void add(int64_t points) { total_ += points; }
    // A level played again takes its score back out.
    void takeBack(int64_t points) { total_ -= points; }
    // A new game: nothing counted, and the next send gets a new id.
    void startNewGame();

    // The total goes out: it becomes the last sent, and this is the id it goes with, kept while the same
    // total is sent again (an answer was lost) and new for a new total. 32 lowercase hex digits.
    const std::string& beginSubmit();
    // The service took the total: returns it, and a new game begins.
    int64_t finishSubmit();

  private:
    int64_t total_ = 0;
    int64_t lastSent_ = 0;
    std::string submitId_;  // "" before the first send of a game
    int64_t submitIdTotal_ = 0;
};

}  // namespace score_ledger
