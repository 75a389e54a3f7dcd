// The running total of a game's scores, the plays that made it, and its sending to the service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace score_ledger {

// A game's total grows with each level's score until the game is over and starts again, or the service
// has taken it. The id sent with it lets the service count a total once however many answers are lost.
// Each score comes with the replay file of the play that made it, so that the service can prove the total
// by playing them again; only the plays whose scores are in the total are kept.
class ScoreLedger {
  public:
    int64_t total() const { return total_; }
    // The total last sent, which the leaderboard asks about.
    int64_t lastSent() const { return lastSent_; }

    // A level's score joins the total, with the replay file of its play (empty: there is none).
    void add(int64_t points, std::string replayFile = {});
    // A level played again takes its score, and its play, back out.
    void takeBack(int64_t points);
    // A new game: nothing counted, no plays, and the next send gets a new id.
    void startNewGame();

    // The plays bundle (replay_file::encodeBundle) of the total's plays in the order played, or none when a
    // score in the total came without its play, or there is no score at all.
    std::optional<std::string> playsBundle() const;
    // How many scores the total holds, each with its play or a gap.
    size_t playCount() const { return plays_.size(); }

    // The total goes out: it becomes the last sent, and this is the id it goes with, kept while the same
    // total is sent again (an answer was lost) and new for a new total. 32 lowercase hex digits.
    const std::string& beginSubmit();
    // The service took the total: returns it, and a new game begins.
    int64_t finishSubmit();

  private:
    int64_t total_ = 0;
    int64_t lastSent_ = 0;
    std::vector<std::string> plays_;  // one per score added, "" where it came without a play
    std::string submitId_;  // "" before the first send of a game
    int64_t submitIdTotal_ = 0;
};

}  // namespace score_ledger
