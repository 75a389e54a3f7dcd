// Proving plays in child processes. The child is `PROGRAM verify -` with the replay file on its standard
// input, in a process group, a folder and an environment of its own, under limits of CPU time, memory,
// open files and wall time; what it prints on standard output (one JSON line) and its exit status make the
// verdict.
#include "verifier.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

namespace service {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// What is kept of the child's output: its line is a few hundred bytes, its complaint one line.
constexpr size_t kMaxOutput = 65536;
constexpr size_t kMaxComplaint = 4096;
// The child opens its program, its libraries and a few resource files, one at a time.
constexpr rlim_t kOpenFiles = 64;
// How often a running child's memory and the pool's stop are looked at.
constexpr auto kTick = std::chrono::milliseconds(10);
// How long the output of a killed group may take to close: a process that left the group keeps it open.
constexpr auto kDrainGrace = std::chrono::milliseconds(500);

// A sanitizer build reserves terabytes of address space for its shadow memory, so an address space limit
// would stop it before main. The service and gemfall-replay are always built alike, so the service's own
// build tells; either way the child's resident memory is watched.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif
#else
constexpr bool kSanitizerBuild = false;
#endif

PlayVerdict verdictOf(PlayVerdict::Result result, std::string reason) {
    PlayVerdict v;
    v.result = result;
    v.reason = std::move(reason);
    return v;
}

// A descriptor closed when this goes.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// A folder of the child's own, its HOME, TMPDIR and working folder, removed with what it left there.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "gemfall-verify-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// The child's whole environment: SDL's dummy drivers, the scratch folder, a plain PATH for the shell and,
// in a sanitizer build, the sanitizers' options, so that the child reports as the service does.
std::vector<std::string> childEnvironment(const std::string& scratch) {
    std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=dummy", "HOME=" + scratch,
                                    "TMPDIR=" + scratch,     "PATH=/usr/bin:/bin",    "LC_ALL=C"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Resident memory of a process in bytes, 0 when it cannot be read.
long long residentBytes(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/statm";
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.fd < 0) return 0;
    char text[128];
    const ssize_t n = ::read(fd.fd, text, sizeof text - 1);
    if (n <= 0) return 0;
    text[n] = '\0';
    long long size = 0, resident = 0;
    if (std::sscanf(text, "%lld %lld", &size, &resident) != 2) return 0;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// Reads what is there into `out`, keeping at most `cap` bytes; false once the other end is closed.
bool readSome(int fd, std::string& out, size_t cap) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, std::min(static_cast<size_t>(n), cap - std::min(cap, out.size())));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// A close-on-exec pipe from the child to us, or for its input a socket pair, which we can write to without
// a SIGPIPE when the child goes.
bool channel(Descriptor& ours, Descriptor& childs, bool toChild) {
    int fds[2];
    if (toChild ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0
                : ::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    ours.fd = fds[0];
    childs.fd = fds[1];
    return true;
}

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The child's side, between fork and exec: async-signal-safe calls only. Tells the parent errno on
// `failed` when the program cannot be started.
[[noreturn]] void becomeVerifier(const char* program, char* const* argv, char* const* env,
                                 const char* scratch, int input, int output, int complaint, int failed,
                                 int openFiles, const rlimit* limits) {
    ::setpgid(0, 0);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int sig : {SIGPIPE, SIGXCPU, SIGTERM, SIGINT}) ::sigaction(sig, &byDefault, nullptr);
    if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(complaint, 2) < 0 || ::chdir(scratch) != 0) {
        const int e = errno;
        (void)!::write(failed, &e, sizeof e);
        ::_exit(127);
    }
    // Every other descriptor the service holds (sockets, the database) closes with the exec, `failed`
    // among them, which must stay open until then.
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
        for (int fd = 3; fd < openFiles; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Verifying yields to answering: on a busy machine the loops get the cores first, so the lists keep
    // their latency while plays are proven.
    ::setpriority(PRIO_PROCESS, 0, 10);
    ::setrlimit(RLIMIT_CPU, &limits[0]);
    ::setrlimit(RLIMIT_CORE, &limits[1]);
    ::setrlimit(RLIMIT_NOFILE, &limits[2]);
    if (limits[3].rlim_cur != RLIM_INFINITY) ::setrlimit(RLIMIT_AS, &limits[3]);
    ::execve(program, argv, env);
    const int e = errno;
    (void)!::write(failed, &e, sizeof e);
    ::_exit(127);
}

template <typename T>
T field(const json& line, const char* key, T otherwise) {
    const auto it = line.find(key);
    if (it == line.end()) return otherwise;
    if constexpr (std::is_same_v<T, bool>) {
        return it->is_boolean() ? it->get<bool>() : otherwise;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return it->is_string() ? it->get<std::string>() : otherwise;
    } else {
        return it->is_number_integer() ? it->get<T>() : otherwise;
    }
}

// One clause for each outcome field that the replay did not reach.
std::string differences(const json& line) {
    const json recorded = line.value("recorded", json()), replayed = line.value("replayed", json());
    if (!recorded.is_object() || !replayed.is_object())
        return "the replay did not end within 10 s of play past its recorded end";
    std::string out;
    auto add = [&out](const std::string& clause) { out += (out.empty() ? "" : "; ") + clause; };
    auto number = [](const json& o, const char* key) { return std::to_string(field<int64_t>(o, key, 0)); };
    const json differs = line.value("differs", json::array());
    for (const json& name : differs.is_array() ? differs : json::array()) {
        if (name == "score")
            add("the replayed score " + number(replayed, "score") + " is not the recorded " +
                number(recorded, "score"));
        else if (name == "won")
            add(field(replayed, "won", false) ? "the replay won where the recording lost"
                                              : "the replay lost where the recording won");
        else if (name == "jewels")
            add("the replay cleared " + number(replayed, "jewels") + " jewels, the recording " +
                number(recorded, "jewels"));
        else if (name == "frames")
            add("the replay ended on frame " + number(replayed, "frames") + ", the recording on " +
                number(recorded, "frames"));
        else if (name == "board")
            add("the replay's board is not the recorded one");
    }
    return out.empty() ? "the replay did not reach the recorded outcome" : out;
}

// The verdict of a child that exited with `status` after printing `output`.
PlayVerdict readVerdict(int status, const std::string& output, const std::string& complaint) {
    const std::string firstLine = output.substr(0, output.find('\n'));
    const json line = json::parse(firstLine, nullptr, false);
    const std::string said = complaint.substr(0, complaint.find('\n'));
    auto unreadable = [&] {
        std::string why =
            "the verifier said nothing we could read (exit status " + std::to_string(status) + ")";
        if (!said.empty()) why += ": " + said;
        return verdictOf(PlayVerdict::Result::Crashed, why);
    };
    if (!line.is_object()) return unreadable();
    PlayVerdict v;
    v.world = field(line, "world", 0);
    v.level = field(line, "level", 0);
    v.rules = field(line, "rules", 0);
    v.startedAt = field<int64_t>(line, "startedAt", 0);
    const json replayed = line.value("replayed", json());
    if (replayed.is_object()) {
        v.score = field<int64_t>(replayed, "score", 0);
        v.won = field(replayed, "won", false);
    }
    const bool match = field(line, "match", false);
    if (status == 0 && match && replayed.is_object()) {
        v.result = PlayVerdict::Result::Match;
    } else if (status == 1 && !match && line.contains("differs")) {
        v.result = PlayVerdict::Result::Mismatch;
        v.reason = differences(line);
    } else if (status == 2 && !field<std::string>(line, "error", "").empty()) {
        v.result = PlayVerdict::Result::Unusable;
        v.reason = field<std::string>(line, "error", "");
    } else {
        return unreadable();
    }
    return v;
}

const char* signalName(int sig) {
    const char* name = ::sigabbrev_np(sig);
    return name ? name : "unknown";
}

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", s);
    return text;
}

// verifyPlay, ended early when `stopping` turns true.
PlayVerdict runVerifier(const std::string& program, const VerifierLimits& limits, std::string_view replayFile,
                        const std::atomic<bool>* stopping) {
    using Result = PlayVerdict::Result;
    if (replayFile.size() > limits.maxBytes)
        return verdictOf(Result::Unusable,
                         "the file is larger than " + std::to_string(limits.maxBytes) + " bytes");
    ScratchFolder scratch;
    if (scratch.path.empty()) return verdictOf(Result::NotRun, "cannot make a folder for the verifier");

    // Everything the child needs is made before the fork: after it, the child only calls into the kernel.
    Descriptor input, childInput, output, childOutput, complaintFd, childComplaint, failed, childFailed;
    if (!channel(input, childInput, true) || !channel(output, childOutput, false) ||
        !channel(complaintFd, childComplaint, false) || !channel(failed, childFailed, false))
        return verdictOf(Result::NotRun, std::string("cannot make a pipe: ") + std::strerror(errno));

    std::vector<std::string> argStrings = {program, "verify", "-"};
    std::vector<std::string> envStrings = childEnvironment(scratch.path);
    std::vector<char*> argv = pointers(argStrings), env = pointers(envStrings);
    const rlim_t cpu = static_cast<rlim_t>(std::max(1.0, std::ceil(limits.cpuSeconds)));
    const rlim_t memory = limits.memoryMiB > 0 && !kSanitizerBuild
                              ? static_cast<rlim_t>(limits.memoryMiB) * 1024 * 1024
                              : RLIM_INFINITY;
    // CPU (SIGXCPU at the soft limit, SIGKILL a second later), core, open files, address space.
    const rlimit childLimits[4] = {{cpu, cpu + 1}, {0, 0}, {kOpenFiles, kOpenFiles}, {memory, memory}};

    rlimit serviceFiles{};
    ::getrlimit(RLIMIT_NOFILE, &serviceFiles);
    const int openFiles = static_cast<int>(std::min<rlim_t>(serviceFiles.rlim_cur, 1 << 20));
    const pid_t pid = ::fork();
    if (pid < 0)
        return verdictOf(Result::NotRun, std::string("cannot start a process: ") + std::strerror(errno));
    if (pid == 0)
        becomeVerifier(program.c_str(), argv.data(), env.data(), scratch.path.c_str(), childInput.fd,
                       childOutput.fd, childComplaint.fd, childFailed.fd, openFiles, childLimits);
    ::setpgid(pid, pid);  // as the child does, so that the group exists whichever of the two runs first
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(limits.wallSeconds));
    childInput.reset();
    childOutput.reset();
    childComplaint.reset();
    childFailed.reset();

    // The exec closes `failed` on success; otherwise the child's errno comes through it.
    int execError = 0;
    ssize_t got;
    while ((got = ::read(failed.fd, &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    if (got == sizeof execError) {
        ::waitpid(pid, nullptr, 0);
        return verdictOf(Result::NotRun, "cannot run " + program + ": " + std::strerror(execError));
    }

    Descriptor exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));  // readable once the child ends
    setNonBlocking(input.fd);
    setNonBlocking(output.fd);
    setNonBlocking(complaintFd.fd);
    std::string out, complaint;
    size_t sent = 0;
    bool outputOpen = true, complaintOpen = true;
    enum class Killed { No, Wall, Memory, Stop } killed = Killed::No;
    const long long memoryBytes = limits.memoryMiB > 0 ? static_cast<long long>(limits.memoryMiB) << 20 : 0;
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            break;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            killed = Killed::Wall;
        else if (stopping && stopping->load())
            killed = Killed::Stop;
        else if (memoryBytes && residentBytes(pid) > memoryBytes)
            killed = Killed::Memory;
        if (killed != Killed::No) break;

        pollfd fds[4];
        nfds_t n = 0;
        auto watch = [&](int fd, short events) {
            if (fd >= 0) fds[n++] = {fd, events, 0};
        };
        watch(input.fd, POLLOUT);
        watch(outputOpen ? output.fd : -1, POLLIN);
        watch(complaintOpen ? complaintFd.fd : -1, POLLIN);
        watch(exited.fd, POLLIN);
        const auto wait = std::min<Clock::duration>(kTick, deadline - now);
        ::poll(fds, n, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));

        if (input.fd >= 0) {
            const ssize_t w = ::send(input.fd, replayFile.data() + sent, replayFile.size() - sent,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w > 0) sent += static_cast<size_t>(w);
            // All sent, or the child will read no more: its end of file.
            if (sent == replayFile.size() ||
                (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                input.reset();
        }
        if (outputOpen) outputOpen = readSome(output.fd, out, kMaxOutput);
        if (complaintOpen) complaintOpen = readSome(complaintFd.fd, complaint, kMaxComplaint);
    }
    // The whole group goes, whether the child ended or not: what it started must not outlive it. The
    // child is not reaped yet, so its group's number cannot have been taken by another process; the child
    // itself is killed too, should it have left its group.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    input.reset();
    const Clock::time_point drainEnd = Clock::now() + kDrainGrace;
    while ((outputOpen || complaintOpen) && Clock::now() < drainEnd) {
        pollfd fds[2] = {{outputOpen ? output.fd : -1, POLLIN, 0},
                         {complaintOpen ? complaintFd.fd : -1, POLLIN, 0}};
        ::poll(fds, 2, 10);
        if (outputOpen) outputOpen = readSome(output.fd, out, kMaxOutput);
        if (complaintOpen) complaintOpen = readSome(complaintFd.fd, complaint, kMaxComplaint);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }

    switch (killed) {
        case Killed::Wall:
            return verdictOf(Result::TimedOut, "the verifier ran past its " + seconds(limits.wallSeconds));
        case Killed::Memory:
            return verdictOf(Result::Crashed, "the verifier used more than " +
                                                  std::to_string(limits.memoryMiB) + " MiB of memory");
        case Killed::Stop:
            return verdictOf(Result::NotRun, "the service is stopping");
        case Killed::No:
            break;
    }
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const double cpuUsed = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        if (sig == SIGXCPU || (sig == SIGKILL && cpuUsed >= static_cast<double>(cpu)))
            return verdictOf(Result::TimedOut, "the verifier used up its " +
                                                   seconds(static_cast<double>(cpu)) + " of CPU time");
        return verdictOf(Result::Crashed, std::string("the verifier died of signal SIG") + signalName(sig));
    }
    return readVerdict(WEXITSTATUS(status), out, complaint);
}

}  // namespace

const char* resultName(PlayVerdict::Result r) {
    switch (r) {
        case PlayVerdict::Result::Match:
            return "match";
        case PlayVerdict::Result::Mismatch:
            return "mismatch";
        case PlayVerdict::Result::Unusable:
            return "unusable";
        case PlayVerdict::Result::Crashed:
            return "crashed";
        case PlayVerdict::Result::TimedOut:
            return "timed out";
        case PlayVerdict::Result::NotRun:
            return "not run";
    }
    return "unknown";
}

PlayVerdict verifyPlay(const std::string& program, const VerifierLimits& limits,
                       std::string_view replayFile) {
    return runVerifier(program, limits, replayFile, nullptr);
}

struct VerifierPool::State {
    std::string program;
    VerifierLimits limits;
    size_t maxWaiting = 0;
    std::atomic<bool> stopping = false;
    mutable std::mutex mutex;
    std::condition_variable work;
    struct Job {
        std::string replayFile;
        std::function<void(PlayVerdict)> done;
    };
    std::deque<Job> queue;
    size_t busy = 0;  // threads running a child; a play taken at once by an idle thread never waits
    std::vector<std::thread> threads;

    void serve() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                work.wait(lock, [this] { return stopping || !queue.empty(); });
                if (queue.empty()) return;
                job = std::move(queue.front());
                queue.pop_front();
                ++busy;
            }
            // What still waits when the pool stops is answered, not played.
            PlayVerdict verdict = stopping ? verdictOf(PlayVerdict::Result::NotRun, "the service is stopping")
                                           : runVerifier(program, limits, job.replayFile, &stopping);
            {
                std::lock_guard lock(mutex);
                --busy;
            }
            job.done(std::move(verdict));
        }
    }
};

VerifierPool::VerifierPool(std::string program, VerifierLimits limits, int threads, size_t maxWaiting)
    : state_(std::make_unique<State>()) {
    state_->program = std::move(program);
    state_->limits = limits;
    state_->maxWaiting = maxWaiting;
    for (int i = 0; i < std::max(1, threads); ++i)
        state_->threads.emplace_back([s = state_.get()] { s->serve(); });
}

VerifierPool::~VerifierPool() {
    stop();
}

bool VerifierPool::verify(std::string replayFile, std::function<void(PlayVerdict)> done) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping ||
            state_->queue.size() + state_->busy >= state_->threads.size() + state_->maxWaiting)
            return false;
        state_->queue.push_back({std::move(replayFile), std::move(done)});
    }
    state_->work.notify_one();
    return true;
}

void VerifierPool::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->work.notify_all();
    for (std::thread& t : state_->threads)
        if (t.joinable()) t.join();
}

size_t VerifierPool::waiting() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
}

const std::string& VerifierPool::program() const {
    return state_->program;
}

}  // namespace service
