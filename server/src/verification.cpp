// Proving a submit's plays between its admission and its commit. On SQLite this instance plays them again
// on its own verifier pool. On a shared database they go through its job table: the receiving instance
// puts in one job per play, every instance's verifiers take waiting jobs, and the receiving instance
// collects the verdicts, judges the game and commits.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "loop.h"

namespace service {

namespace {

// Plays being verified or waiting for it at once, beyond which a submit is asked to come back later.
constexpr size_t kMaxPlaysWaiting = 512;
// The game waits 30 s for its answer: a verification still not done after this is given up.
constexpr auto kProofWait = std::chrono::seconds(25);
constexpr auto kJobTablePoll = std::chrono::milliseconds(20);
// A job taken by an instance that died is taken again once its wall limit and this margin have passed.
constexpr int64_t kHoldMarginMs = 5000;

std::string randomKey() {
    std::random_device device;
    static const char* hex = "0123456789abcdef";
    std::string key;
    for (int i = 0; i < 8; ++i) {
        unsigned v = device();
        for (int j = 0; j < 4; ++j, v >>= 4) key += hex[v & 15];
    }
    return key;
}

}  // namespace

bool Service::startVerifiers(std::string& error) {
    if (config_.verification == Verification::Off) return true;
    verifierFound_ = !config_.verifier.empty() && access(config_.verifier.c_str(), X_OK) == 0;
    if (!verifierFound_)
        std::fprintf(stderr,
                     "gemfall-service: no verifier program at \"%s\" (--verifier): submits with plays get 503 "
                     "until one is installed\n",
                     config_.verifier.c_str());
    int threads = config_.verifierThreads > 0 ? config_.verifierThreads
                                              : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    VerifierLimits limits;
    limits.cpuSeconds = config_.verifierCpuSeconds;
    limits.memoryMiB = config_.verifierMemoryMiB;
    limits.wallSeconds = config_.verifierWallSeconds;
    if (verifierFound_)
        verifiers_ = std::make_unique<VerifierPool>(config_.verifier, limits, threads, kMaxPlaysWaiting + kMaxPlays);
    if (isSharedDatabase(config_.database)) {
        jobTableStorage_ = openStorage(config_.database, error);
        if (!jobTableStorage_) return false;
        jobTableThread_ = std::thread([this] { jobTable(); });
    }
    return true;
}

void Service::stopVerifiers() {
    if (verifiersStopped_) return;
    verifiersStopped_ = true;
    {
        std::lock_guard lock(jobTableMutex_);
        jobTableStop_ = true;
    }
    jobTableWake_.notify_all();
    if (jobTableThread_.joinable()) jobTableThread_.join();
    // What the pool still holds is answered NotRun, and its submits 503.
    if (verifiers_) verifiers_->stop();
}

bool Service::joinVerification(Job& job) {
    std::lock_guard lock(provingMutex_);
    Job waiter = job;
    waiter.proving.reset();
    waiter.plays.reset();
    if (!job.submitId.empty()) {
        auto it = proving_.find(job.submitId);
        if (it != proving_.end()) {
            it->second->waiters.push_back(std::move(waiter));
            return true;
        }
        proving_[job.submitId] = job.proving;
    }
    Job admitted = job;
    admitted.proving.reset();
    job.proving->job = std::move(admitted);
    job.proving->waiters.push_back(std::move(waiter));
    return false;
}

void Service::answerAll(const std::shared_ptr<PlaysSubmit>& submit, int status, const std::string& body) {
    std::vector<Job> waiters;
    {
        std::lock_guard lock(provingMutex_);
        auto it = proving_.find(submit->job.submitId);
        if (it != proving_.end() && it->second == submit) proving_.erase(it);
        waiters.swap(submit->waiters);
    }
    for (auto& waiter : waiters) {
        SubmitReply reply;
        reply.status = status;
        reply.body = body;
        Loop* loop = waiter.loop;
        reply.job = std::move(waiter);
        loop->post(std::move(reply));
    }
}

void Service::commit(const std::shared_ptr<PlaysSubmit>& submit, Proof proof) {
    Job job = submit->job;
    job.step = Step::Commit;
    job.row.proof = proof;
    job.loop = nullptr;  // its requests are answered through `proving`
    job.proving = submit;
    if (!enqueue(std::move(job))) answerAll(submit, 503, "Too busy; try again later");
}

void Service::verify(std::shared_ptr<PlaysSubmit> submit) {
    if (config_.verification == Verification::Off) return commit(submit, Proof::Recorded);
    bool shared = isSharedDatabase(config_.database);
    if (!shared && !verifiers_) return answerAll(submit, 503, "No verifier is installed; try again later");
    const Plays& plays = *submit->job.plays;
    size_t count = plays.spans.size();
    if (playsWaiting_.fetch_add(count) + count > kMaxPlaysWaiting) {
        playsWaiting_.fetch_sub(count);
        return answerAll(submit, 503, "Too many verifications are waiting; try again later");
    }
    submit->verdicts.assign(count, PlayVerdict{});
    submit->left = count;
    submit->started = std::chrono::steady_clock::now();
    if (shared) {
        std::unique_lock lock(jobTableMutex_);
        // Once the job table's thread has gone, nobody would collect these plays: the client is told now.
        if (jobTableStop_) {
            lock.unlock();
            playsWaiting_.fetch_sub(count);
            return answerAll(submit, 503, "The service is stopping; try again later");
        }
        jobsToAdd_.push_back(std::move(submit));
        jobTableWake_.notify_all();
        return;
    }
    for (size_t i = 0; i < count; ++i)
        if (!verifiers_->verify(std::string(plays.play(i)),
                                [this, submit, i](PlayVerdict v) { verdict(submit, i, std::move(v)); }))
            verdict(submit, i, PlayVerdict{});
}

void Service::verdict(const std::shared_ptr<PlaysSubmit>& submit, size_t index, PlayVerdict v) {
    {
        std::lock_guard lock(submit->mutex);
        submit->verdicts[index] = std::move(v);
        if (--submit->left > 0) return;
    }
    judge(submit);
}

void Service::judge(const std::shared_ptr<PlaysSubmit>& submit) {
    playsWaiting_.fetch_sub(submit->verdicts.size());
    const Row& row = submit->job.row;
    for (auto& v : submit->verdicts)
        if (v.result == PlayVerdict::Result::NotRun)
            return answerAll(submit, 503, "The plays cannot be verified now; try again later");
    std::string fault = gameFault(submit->verdicts, row.score);
    if (fault.empty()) return commit(submit, Proof::Verified);
    std::fprintf(stderr, "gemfall-service: refused the plays from %s (%s, %lld): %s\n", row.address.c_str(),
                 row.name.c_str(), static_cast<long long>(row.score), fault.c_str());
    Job line = submit->job;
    line.refusal = "refused 422: " + fault;
    log(std::move(line));
    answerAll(submit, 422, "The plays do not prove the score: " + fault);
}

void Service::jobTable() {
    Storage& db = *jobTableStorage_;
    const int threads = config_.verifierThreads > 0
                            ? config_.verifierThreads
                            : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const int64_t holdMs = static_cast<int64_t>(config_.verifierWallSeconds * 1000) + kHoldMarginMs;
    std::unordered_map<std::string, std::shared_ptr<PlaysSubmit>> awaiting;
    std::vector<std::shared_ptr<PlaysSubmit>> toAdd;
    for (;;) {
        std::vector<std::pair<int64_t, PlayVerdict>> toWrite;
        {
            std::unique_lock lock(jobTableMutex_);
            jobTableWake_.wait_for(lock, kJobTablePoll, [this] { return jobTableStop_; });
            if (jobTableStop_) break;
            for (auto& s : jobsToAdd_) toAdd.push_back(std::move(s));
            jobsToAdd_.clear();
            toWrite.swap(verdictsToWrite_);
        }
        for (auto& submit : toAdd) {
            submit->key = randomKey();
            if (db.addJobs(submit->key, *submit->job.plays)) {
                awaiting[submit->key] = submit;
            } else {
                playsWaiting_.fetch_sub(submit->verdicts.size());
                answerAll(submit, 503, "The score store is unavailable; try again later");
            }
        }
        toAdd.clear();
        // A verdict that cannot be written leaves its job to be taken again once its hold ends.
        for (auto& [id, v] : toWrite) db.finishJob(id, v);

        int free = threads - jobsRunning_.load();
        std::vector<TakenJob> taken;
        if (verifiers_ && free > 0 && db.takeJobs(free, holdMs, taken))
            for (auto& job : taken) {
                jobsRunning_.fetch_add(1);
                int64_t id = job.id;
                bool queued = verifiers_->verify(std::move(job.play), [this, id](PlayVerdict v) {
                    jobsRunning_.fetch_sub(1);
                    // Not run (the pool is stopping): another instance takes the job once its hold ends.
                    if (v.result == PlayVerdict::Result::NotRun) return;
                    std::lock_guard lock(jobTableMutex_);
                    verdictsToWrite_.emplace_back(id, std::move(v));
                });
                if (!queued) jobsRunning_.fetch_sub(1);
            }

        if (awaiting.empty()) continue;
        std::vector<std::string> keys;
        for (auto& [key, submit] : awaiting) keys.push_back(key);
        std::vector<FinishedJob> finished;
        std::map<std::string, std::set<int>> positions;
        if (db.finishedJobs(keys, finished))
            for (auto& job : finished) {
                auto& submit = awaiting[job.submitKey];
                if (job.position < 0 || static_cast<size_t>(job.position) >= submit->verdicts.size()) continue;
                submit->verdicts[job.position] = std::move(job.verdict);
                positions[job.submitKey].insert(job.position);
            }
        auto now = std::chrono::steady_clock::now();
        std::vector<std::string> over;
        for (auto& [key, submit] : awaiting)
            if (positions[key].size() == submit->verdicts.size() || now - submit->started > kProofWait)
                over.push_back(key);
        if (over.empty() || !db.dropJobs(over)) continue;
        for (auto& key : over) {
            auto submit = std::move(awaiting[key]);
            awaiting.erase(key);
            if (positions[key].size() == submit->verdicts.size()) {
                judge(submit);
            } else {
                playsWaiting_.fetch_sub(submit->verdicts.size());
                answerAll(submit, 503, "The plays could not be verified in time; try again later");
            }
        }
    }
    // Whatever is still waiting is told to come back; its jobs are left to age out of the table.
    for (auto& [key, submit] : awaiting) answerAll(submit, 503, "The service is stopping; try again later");
    std::lock_guard lock(jobTableMutex_);
    for (auto& submit : jobsToAdd_) answerAll(submit, 503, "The service is stopping; try again later");
    jobsToAdd_.clear();
}

}  // namespace service
