// Proving plays: each recording is played again by `gemfall-replay verify` in a child process of its own,
// under limits of CPU time, memory, wall time and size, on a bounded pool of threads. The service shares no
// code with the game, so the game's own verifier is a program it runs, and a play that crashes or hangs it
// costs one child, never the service.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace service {

struct VerifierLimits {
    double cpuSeconds = 5;      // a play of an hour replays in well under a second
    long memoryMiB = 512;       // 0: no limit
    double wallSeconds = 10;    // the child is killed past this, whatever it is doing
    size_t maxBytes = 262144;   // the largest replay file there is
};

// What playing one recording again showed.
struct PlayVerdict {
    enum class Result {
        Match,     // the replay reached the recorded outcome: `replayed` is what it did
        Mismatch,  // it did not
        Unusable,  // the verifier cannot use the file (malformed, other rules, unknown level, no outcome)
        Crashed,   // the child died of a signal, or said nothing we could read
        TimedOut,  // it ran out of its wall or CPU time
        NotRun,    // the program could not be started, or the pool is stopping
    };
    Result result = Result::NotRun;
    int world = 0;
    int level = 0;
    int rules = 0;
    int64_t startedAt = 0;  // seconds since the epoch, as recorded
    // The replayed outcome (Match and Mismatch).
    int64_t score = 0;
    bool won = false;
    std::string reason;  // one line for the log and the refusal, empty on a match
};
const char* resultName(PlayVerdict::Result r);

// Plays one replay file again on the calling thread and waits for the child.
PlayVerdict verifyPlay(const std::string& program, const VerifierLimits& limits, std::string_view replayFile);

// A fixed number of threads, each running one child at a time, and a bounded queue in front of them.
class VerifierPool {
  public:
    VerifierPool(std::string program, VerifierLimits limits, int threads, size_t maxWaiting);
    ~VerifierPool();
    VerifierPool(const VerifierPool&) = delete;
    VerifierPool& operator=(const VerifierPool&) = delete;

    // Queues one replay file; `done` runs once on a pool thread with its verdict (NotRun when the pool
    // stops first). False, and `done` never runs, when `maxWaiting` files already wait.
    bool verify(std::string replayFile, std::function<void(PlayVerdict)> done);
    // Stops taking work, ends the children running and answers what waits with NotRun.
    void stop();
    size_t waiting() const;
    const std::string& program() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace service
