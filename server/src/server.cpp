// The HTTP side: event loops sharing the port, a small pool of database workers and the list reloader.
#include "server.h"

#include <arpa/inet.h>
#include <event2/thread.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "loop.h"

namespace service {

void Loop::post(SubmitReply reply) {
    {
        std::lock_guard lock(mailMutex);
        mail.push_back(std::move(reply));
    }
    event_active(wake, EV_READ, 0);
}

Service::Service(Config config) : config_(std::move(config)) {
    // SQLite takes one writer at a time, and its rate limit lives in the writing connection.
    if (!isSharedDatabase(config_.database)) config_.workers = 1;
    if (config_.workers == 0) config_.workers = 4;
}

Service::~Service() {
    stop();
    stopVerifiers();
}

namespace {

// The address to listen on, from --bind and the port.
bool socketAddress(const std::string& bind, int port, sockaddr_storage& addr, socklen_t& len) {
    addr = {};
    if (std::strchr(bind.c_str(), ':')) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&addr);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(static_cast<uint16_t>(port));
        len = sizeof *a6;
        return inet_pton(AF_INET6, bind.c_str(), &a6->sin6_addr) == 1;
    }
    auto* a4 = reinterpret_cast<sockaddr_in*>(&addr);
    a4->sin_family = AF_INET;
    a4->sin_port = htons(static_cast<uint16_t>(port));
    len = sizeof *a4;
    return inet_pton(AF_INET, bind.c_str(), &a4->sin_addr) == 1;
}

}  // namespace

bool Service::openSocket(int& fd, std::string& error) {
    sockaddr_storage addr;
    socklen_t len;
    if (!socketAddress(config_.bind, port_, addr, len)) {
        error = "bad --bind address " + config_.bind;
        return false;
    }
    fd = socket(addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Every loop listens on the same port; the kernel spreads the connections between them.
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    auto sa = reinterpret_cast<sockaddr*>(&addr);
    if (bind(fd, sa, len) != 0 || listen(fd, 1024) != 0) {
        error =
            "cannot listen on " + config_.bind + ":" + std::to_string(port_) + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    if (port_ == 0) {
        getsockname(fd, sa, &len);
        port_ = ntohs(addr.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                                                 : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    }
    return true;
}

// Our loops share the port with SO_REUSEPORT, and the kernel would just as gladly split the connections
// with another instance started on it: a socket bound without the option tells whether anyone holds it.
bool Service::portTaken(std::string& error) {
    sockaddr_storage addr;
    socklen_t len;
    if (port_ == 0 || !socketAddress(config_.bind, port_, addr, len)) return false;
    int fd = socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    bool taken = bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 && errno == EADDRINUSE;
    close(fd);
    if (taken)
        error = "port " + std::to_string(port_) + " of " + config_.bind +
                " is already in use, by another gemfall-service or another program; to run several "
                "instances on one PostgreSQL database behind the same port, start them with --share-port";
    return taken;
}

bool Service::start(std::string& error) {
    evthread_use_pthreads();
    port_ = config_.port;
    if (config_.sharePort && !isSharedDatabase(config_.database)) {
        error =
            "--share-port needs a PostgreSQL database: instances on one SQLite file would each keep "
            "showing only the scores they took themselves";
        return false;
    }
    if (!config_.sharePort && portTaken(error)) return false;
    // Each connection holds a descriptor; a quarter of the limit stays free for the database, the files
    // being sent and the listeners, so that a flood of connections never leaves us unable to work.
    long descriptors = raiseDescriptorLimit();
    int total = config_.maxConnections > 0 ? config_.maxConnections
                                           : static_cast<int>(std::min<long>(descriptors * 3 / 4, 1 << 20));
    limits_.perLoop = std::max(1, total / config_.threads);
    limits_.perAddress = config_.maxConnectionsPerAddress;
    if (config_.publicUrl.empty()) config_.publicUrl = "http://" + config_.bind + ":" + std::to_string(port_);

    // Opening one connection first reports a bad address, and creates the SQLite file, before anything
    // listens.
    reloaderStorage_ = openStorage(config_.database, error);
    if (!reloaderStorage_) return false;
    for (int i = 0; i < config_.workers; ++i) {
        auto s = openStorage(config_.database, error);
        if (!s) return false;
        workerStorage_.push_back(std::move(s));
    }
    reloadLists(*reloaderStorage_);
    if (!startVerifiers(error)) return false;

    std::vector<int> fds;
    for (int i = 0; i < config_.threads; ++i) {
        int fd;
        if (!openSocket(fd, error)) {
            for (int f : fds) close(f);
            return false;
        }
        fds.push_back(fd);
    }
    if (config_.port == 0) config_.publicUrl = "http://" + config_.bind + ":" + std::to_string(port_);
    ads_ = std::make_unique<AdsConfig>(config_.adsConfig, config_.publicUrl);

    for (size_t i = 0; i < fds.size(); ++i) {
        auto loop = std::make_unique<Loop>();
        loop->service = this;
        loop->base = event_base_new();
        if (loop->base)
            loop->wake = event_new(
                loop->base, -1, 0, [](evutil_socket_t, short, void* l) { deliver(*static_cast<Loop*>(l)); },
                loop.get());
        bool listening = loop->wake && startListening(*loop, fds[i]);
        loops_.push_back(std::move(loop));
        if (!listening) {
            error = "cannot start an event loop: " + std::string(std::strerror(errno));
            for (auto& l : loops_) {
                closeAll(*l);
                if (l->wake) event_free(l->wake);
                if (l->base) event_base_free(l->base);
            }
            loops_.clear();
            // The sockets already handed to a listener were closed with it.
            for (size_t rest = i; rest < fds.size(); ++rest) close(fds[rest]);
            return false;
        }
    }
    // Each worker is handed its own connection as it starts, so no thread reads the pool while another
    // takes from it.
    for (auto& storage : workerStorage_)
        workers_.emplace_back([this, s = std::move(storage)]() mutable { work(*s); });
    workerStorage_.clear();
    reloaderThread_ = std::thread([this] { reloader(); });
    for (auto& loop : loops_)
        loop->thread = std::thread([l = loop.get()] { event_base_loop(l->base, EVLOOP_NO_EXIT_ON_EMPTY); });
    return true;
}

bool Service::trustedProxy(const std::string& address) const {
    for (auto& proxy : config_.trustedProxies)
        if (proxy == address) return true;
    return false;
}

bool Service::enqueue(Job job) {
    std::lock_guard lock(queueMutex_);
    // A queue this long means the database is far behind; refusing is kinder than making everyone wait.
    if (stopping_ || queue_.size() >= 10000) return false;
    // Requests are counted until answered; a commit of proven plays answers requests counted already.
    if (job.loop) inflight_.fetch_add(1);
    queue_.push_back(std::move(job));
    queueReady_.notify_one();
    return true;
}

void Service::log(Job job) {
    job.loop = nullptr;
    job.step = Step::Log;
    job.proving.reset();
    // The log is for moderation; when the database is far behind, a line is lost rather than a score.
    enqueue(std::move(job));
}

namespace {

// A submit that waited this long for a worker gets 503 without trying: the database is far behind or not
// answering, and the game gives up on its own after ten seconds.
constexpr auto kQueueWait = std::chrono::seconds(4);

SubmitReply replyTo(Outcome outcome) {
    SubmitReply reply;
    switch (outcome) {
        case Outcome::Stored:
        case Outcome::Repeat:
            reply.status = 200;
            reply.body = "OK";
            break;
        case Outcome::Limited:
            reply.status = 429;
            reply.body = "Too many scores from this address; try again in a minute";
            break;
        case Outcome::Duplicate:
            reply.status = 409;
            reply.body = "These plays are already listed";
            break;
        case Outcome::Unavailable:
        case Outcome::Admitted:
        case Outcome::Logged:
            reply.status = 503;
            reply.body = "The score store is unavailable; try again later";
            break;
    }
    return reply;
}

void post(Job job, SubmitReply reply) {
    Loop* loop = job.loop;
    if (!loop) return;
    reply.job = std::move(job);
    loop->post(std::move(reply));
}

}  // namespace

void Service::fetch(Storage& storage, Job& job) {
    SubmitReply reply;
    std::string bundle;
    if (!storage.plays(job.fetchId, bundle)) {
        reply = replyTo(Outcome::Unavailable);
    } else if (bundle.empty()) {
        reply.status = 404;
        reply.body = "No such replay";
    } else {
        // A bundle never changes once stored: clients may keep it a day.
        reply.body = std::move(bundle);
        reply.headers = {"application/octet-stream", "max-age=86400"};
    }
    post(std::move(job), std::move(reply));
}

// What follows a step: the answer, the lists, or for an admitted submit the verification of its plays.
void Service::afterSubmit(Job& job, Submission& submission) {
    if (submission.step == Step::Log) return;
    if (submission.outcome == Outcome::Stored) boards_.add(submission.row);
    if (submission.step == Step::Admit && submission.outcome == Outcome::Admitted) {
        auto proving = job.proving;
        proving->job.row = submission.row;
        return verify(proving);
    }
    SubmitReply reply = replyTo(submission.outcome);
    if (job.proving) return answerAll(job.proving, reply.status, reply.body);
    post(std::move(job), std::move(reply));
}

void Service::work(Storage& storage) {
    auto nextSweep = std::chrono::steady_clock::now();
    for (;;) {
        // Everything waiting goes into one transaction, up to a bound that keeps each reply prompt.
        std::vector<Job> jobs;
        bool stopping;
        {
            std::unique_lock lock(queueMutex_);
            queueReady_.wait_until(lock, nextSweep, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_ && queue_.empty()) return;
            stopping = stopping_;
            while (!queue_.empty() && jobs.size() < 256) {
                jobs.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        auto now = std::chrono::steady_clock::now();
        // Old rate-limit records and submit ids go once a second, in small steps between the batches.
        if (now >= nextSweep) {
            if (!stopping) storage.forget(clock_.now());
            nextSweep = now + std::chrono::seconds(1);
        }
        std::vector<Submission> batch;
        std::vector<Job> waiting;
        for (auto& job : jobs) {
            // A client that hung up is not answered, so its score is not written either; one that waited
            // too long, or that is left over once the service must stop, is told to try again. Proven plays
            // are committed whoever still waits for them: a retry would find them.
            bool alive = !job.loop || job.alive->load();
            if (!alive) {
                job.loop->post(SubmitReply{std::move(job)});
            } else if (job.loop && (stopping || now - job.taken > kQueueWait)) {
                // Not yet joined to any verification (that comes below), so it is answered alone.
                post(std::move(job), replyTo(Outcome::Unavailable));
            } else if (!job.fetchId.empty()) {
                fetch(storage, job);
            } else if (job.step == Step::Admit && joinVerification(job)) {
                // A retry of a submit still being proven waits for the same work.
            } else {
                batch.push_back(Submission{job.row, job.submitId, job.step, job.plays, job.refusal});
                waiting.push_back(std::move(job));
            }
        }
        if (batch.empty()) continue;
        storage.submit(batch, config_.submitsPerMinute);
        for (size_t i = 0; i < waiting.size(); ++i) afterSubmit(waiting[i], batch[i]);
    }
}

void Service::reloadLists(Storage& storage) {
    int64_t now = clock_.now();
    uint64_t mark = boards_.beginReload();
    for (ListKind kind : {ListKind::Today, ListKind::Week, ListKind::AllTime}) {
        std::vector<Row> rows;
        int64_t window = windowStart(kind, now);
        // One failure is enough: trying the other lists would only wait out the same timeout again.
        if (!storage.top(window, kListRows, rows)) return;
        boards_.install(kind, window, std::move(rows), mark);
    }
    boards_.finishReload();
}

void Service::reloader() {
    // Another instance may have taken scores: with a shared database every list is read again four times a
    // second. Alone on SQLite, the lists only need reading again when a day or a week ends, or after a
    // failure.
    bool shared = isSharedDatabase(config_.database);
    auto nextLook = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock lock(reloaderMutex_);
            if (reloaderWake_.wait_for(lock, std::chrono::milliseconds(shared ? 250 : 200),
                                       [this] { return reloaderStop_; }))
                return;
        }
        int64_t now = clock_.now();
        bool stale = shared;
        for (ListKind kind : {ListKind::Today, ListKind::Week, ListKind::AllTime})
            stale = stale || !boards_.loaded(kind) || boards_.window(kind) != windowStart(kind, now);
        // Another program on the same SQLite file (moderation) changed it: checked once a second.
        if (!shared && std::chrono::steady_clock::now() >= nextLook) {
            stale = reloaderStorage_->changedElsewhere() || stale;
            nextLook = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        }
        if (stale) reloadLists(*reloaderStorage_);
        reloaderStorage_->tidy(now);
    }
}

void Service::stop() {
    if (loops_.empty()) return;
    // No new connections; the ones open may still send requests while the submits drain.
    for (auto& loop : loops_) {
        timeval now{0, 0};
        event_base_once(
            loop->base, -1, EV_TIMEOUT,
            [](evutil_socket_t, short, void* l) { stopListening(*static_cast<Loop*>(l)); }, loop.get(), &now);
    }
    // Submits taken are answered while the database keeps up; whatever is still queued after a few seconds
    // gets 503. A worker in the middle of a statement is back within the wait for the server's answer, so
    // the whole stop stays within kStopSeconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (inflight_.load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Plays still being proven are told to come back; commits of plays already proven still go through.
    stopVerifiers();
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    queueReady_.notify_all();
    for (auto& w : workers_) w.join();
    workers_.clear();
    {
        std::lock_guard lock(reloaderMutex_);
        reloaderStop_ = true;
    }
    reloaderWake_.notify_all();
    if (reloaderThread_.joinable()) reloaderThread_.join();
    // A short grace lets the last replies leave their buffers.
    timeval grace{0, 200000};
    for (auto& loop : loops_) event_base_loopexit(loop->base, &grace);
    for (auto& loop : loops_) loop->thread.join();
    for (auto& loop : loops_) {
        closeAll(*loop);
        event_free(loop->wake);
        event_base_free(loop->base);
    }
    loops_.clear();
}

}  // namespace service
