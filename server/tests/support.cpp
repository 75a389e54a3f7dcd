// Test support: a temporary folder, a raw HTTP client, the real service as a child process, and a
// PostgreSQL cluster of our own.
#include "support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace testing_service {

// mkdtemp writes the final name over the X's, so the template has to be a writable array.
TempDir::TempDir() {
    char tmpl[] = "/tmp/gemfall-service-test-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

// The overload with an error code does not throw for a file it can't delete, which matters in a
// destructor.
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// Opens a new connection for each call. A refused connection, a short send or an answer that is
// not HTTP/1.1 with a complete head gives the default Response with status 0, so callers check the
// status and need no separate error path.
Response request(int port, const std::string& method, const std::string& target, const std::string& body,
                 const std::string& extraHeaders) {
    Response r;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A POST's verification can take a while on a loaded machine; the game itself waits 30 s.
    timeval tv{35, 0};
    // The limit applies to each recv, not to the whole exchange. When it passes, recv fails, the
    // reading loop ends, and whatever has arrived by then is parsed.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return r;
    }
    // A POST states its length even when the body is empty; other methods state one only when they
    // carry a body.
    std::string length = body.empty() && method != "POST" ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // Connection: close lets the reading loop take the end of the stream as the end of the answer,
    // without interpreting Content-Length. The extra headers bring their own line ends; one
    // without it would run into the blank line that ends the head.
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + length +
                       extraHeaders + "\r\n" + body;
    // MSG_NOSIGNAL turns a write to a closed connection into an error here; otherwise SIGPIPE
    // would end the whole test program.
    if (send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
        close(fd);
        return r;
    }
    std::string raw;
    char buf[16384];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) raw.append(buf, n);
    close(fd);
    size_t end = raw.find("\r\n\r\n");
    if (!raw.starts_with("HTTP/1.1 ") || end == std::string::npos) return r;
    // Nine characters are skipped, the length of "HTTP/1.1 " with its space; atoi stops at the
    // next space. "HTTP/1.1 404 Not Found" gives 404.
    r.status = std::atoi(raw.c_str() + 9);
    // The status line stays in the headers, so tests can compare the reason phrase as well. The
    // last header is without its line end here.
    r.headers = raw.substr(0, end);
    r.body = raw.substr(end + 4);
    return r;
}

Response get(int port, const std::string& target, const std::string& extraHeaders) {
    return request(port, "GET", target, "", extraHeaders);
}

// Binding before connecting sets the address the service sees as the client's. The source port
// stays 0, so the kernel picks one. The caller owns the returned descriptor and must close it.
int connectFrom(int port, const std::string& source) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Data that arrives is read and thrown away, since only the close counts. The deadline is fixed at
// the start, so a service that keeps sending does not extend the wait. The descriptor stays open
// for the caller.
bool closedWithin(int fd, int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        // The remaining time is tested before poll because a negative timeout would make poll wait
        // forever.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buf[4096];
        // Without MSG_DONTWAIT, a wakeup with nothing to read could block past the deadline.
        ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        // Zero is an orderly close. An error such as a reset counts as closed too; only "nothing
        // yet" and an interrupted call go round again.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
}

// Our side is never shut down for writing, so an end of the stream is the service's own decision.
// A failed connection or short send returns an empty string with closed set to false.
std::string exchangeRaw(int port, const std::string& raw, bool* closed) {
    int fd = connectFrom(port, "127.0.0.1");
    std::string out;
    bool ended = false;
    if (fd >= 0 && send(fd, raw.data(), raw.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(raw.size())) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            // Waiting in slices of 100 ms brings the loop back to its deadline even when nothing
            // arrives.
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[16384];
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n > 0)
                out.append(buf, static_cast<size_t>(n));
            else
                ended = true;
        }
    }
    if (fd >= 0) close(fd);
    if (closed) *closed = ended;
    return out;
}

// Percent-encodes byte by byte, so a UTF-8 letter of two bytes becomes two escapes: bytes C3 A9
// give %C3%A9, and a space gives %20.
std::string encode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type is needed for bytes from 0x80 up: as negative values they would be invalid
    // for isalnum and would index before the digit table.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.')
            out += static_cast<char>(c);
        else
            out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

namespace {
// Bare submits and submits with plays share this query, so they differ only in method, body and
// headers. submit_id is left out altogether when empty, not sent as an empty value.
std::string submitTarget(const Submit& s) {
    return "/api/getphone/sendscore.php?appid=10002&username=" + encode(s.name) +
           "&score=" + std::to_string(s.score) + "&platform=" + encode(s.platform) + "&devicename=" +
           encode(s.device) + "&phone=0&telco=" + encode(s.telco) + "&resolution=1280x720&type=1" +
           (s.submitId.empty() ? "" : "&submit_id=" + encode(s.submitId));
}
}  // namespace

Response submit(int port, const Submit& s, const std::string& extraHeaders) {
    return get(port, submitTarget(s), extraHeaders);
}

Response submitPlays(int port, const Submit& s, const std::string& plays, const std::string& extraHeaders) {
    return request(port, "POST", submitTarget(s), plays,
                   "Content-Type: application/octet-stream\r\n" + extraHeaders);
}

namespace {
// Cuts like the game does: at the separator and at "|", dropping empty pieces.
std::vector<std::string> cut(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string piece;
    for (char c : s) {
        // Because empty pieces are dropped, an empty field shifts the later ones to the left:
        // "a##b" cut at # gives two pieces, not three. The list reader counts fields to catch
        // this.
        if (c == sep || c == '|') {
            if (!piece.empty()) out.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) out.push_back(piece);
    return out;
}
}  // namespace

namespace {
const char* listPath(List which) {
    return which == List::Today  ? "/api/getphone/getscore2.php"
           : which == List::Week ? "/api/getphone/getscore3.php"
                                 : "/api/getphone/getscore.php";
}
}  // namespace

// Asks for the same list twice, with and without replays=1, so no submit may land between the two
// requests. The last star separates the marks: "a*b*V1~U" must equal the plain answer "a*b" up to
// that star, and yields "V1" and "U".
std::vector<std::string> marks(int port, List which) {
    const std::string query = std::string(listPath(which)) + "?appid=10002&type=1&oldscore=0";
    Response plain = get(port, query), with = get(port, query + "&replays=1");
    EXPECT_EQ(with.status, 200) << with.body;
    size_t cut = with.body.rfind('*');
    if (cut == std::string::npos) {
        ADD_FAILURE() << "no third section: " << with.body;
        return {};
    }
    EXPECT_EQ(with.body.substr(0, cut), plain.body) << "the rows are the same with replays=1";
    std::vector<std::string> out;
    std::string third = with.body.substr(cut + 1);
    // Unlike the game's cut, this keeps empty entries, so a missing mark shows up as an empty
    // string and does not shift the rest. An empty section gives no marks. For "V1~U" the pieces
    // start at 0 and 3, and the loop stops when start reaches 5.
    for (size_t start = 0; !third.empty() && start <= third.size();) {
        size_t end = std::min(third.find('~', start), third.size());
        out.push_back(third.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Reads the list as the game would and checks its form on the way. The checks do not stop the
// test, so the caller still gets the rows that were read.
std::vector<std::vector<std::string>> list(int port, List which, int64_t oldscore, std::string* head) {
    const char* path = listPath(which);
    Response r = get(port, std::string(path) + "?appid=10002&type=1&oldscore=" + std::to_string(oldscore) +
                               "&time=1766000000");
    EXPECT_EQ(r.status, 200) << r.body;
    std::vector<std::vector<std::string>> rows;
    // The game's reading: the first section is never shown, so it must not be empty or rows would be lost.
    EXPECT_FALSE(r.body.empty() || r.body[0] == '*') << r.body;
    auto sections = cut(r.body, '*');
    EXPECT_LE(sections.size(), 2u) << r.body;
    if (head && !sections.empty()) *head = sections[0];
    // With no rows, only the first section is left after the cut; that is an empty list, not an
    // error.
    if (sections.size() < 2) return rows;
    // Every row must keep its seven fields in place after the game's cuts.
    size_t raw = 1 + std::count(sections[1].begin(), sections[1].end(), '~');
    for (auto& row : cut(sections[1], '~')) {
        // Field 0 is the name and field 1 the rank. The loop below expects ranks to count from 1
        // without gaps.
        rows.push_back(cut(row, '#'));
        EXPECT_EQ(rows.back().size(), 7u) << row;
    }
    // Rows were also counted by their separators before the cut, so one that was dropped as empty,
    // or split by a stray "|", makes the two counts differ.
    EXPECT_EQ(rows.size(), raw) << r.body;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].size() == 7) {
            EXPECT_EQ(rows[i][1], std::to_string(i + 1));
        }
    }
    return rows;
}

// A row without fields gives an empty name, which keeps the positions in step with the rows.
std::vector<std::string> names(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::string> out;
    for (auto& r : rows) out.push_back(r.empty() ? "" : r[0]);
    return out;
}

namespace {

// Nothing here cleans up by itself: whoever gets a Child closes its output and waits for its pid.
struct Child {
    pid_t pid = -1;
    int output = -1;  // read end of the child's standard output, or of its standard error
};

// Forks gemfall-service with the tests' usual flags; the child's standard output (or, with `wantErrors`,
// its standard error) comes back through a pipe.
Child spawn(std::vector<std::string> flags, const Launch& launch, bool wantErrors) {
    int out[2];
    // Close-on-exec keeps the pipe's ends out of other programs started meanwhile. A stray copy of
    // the write end would hold back the end of the stream. The copies dup2 makes in the child do
    // not carry the flag.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Port 0 leaves the choice to the system, and the service's ready line tells which port it
    // got. The test's own flags come after these.
    std::vector<std::string> args = {launch.program.empty() ? GEMFALL_SERVICE_BIN : launch.program, "--port", "0",
                                     "--threads", "2"};
    args.insert(args.end(), flags.begin(), flags.end());
    // Everything the child needs is built before fork: other threads of the test may hold locks.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.push_back(*e);
    for (auto& [k, v] : launch.env) envText.push_back(k + "=" + v);
    // Pointers are taken only once envText is complete, because growing the vector can move its
    // strings.
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    int errorFd = launch.errorFile.empty()
                      ? -1
                      : open(launch.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A hard limit of 0 means the soft value is used for both. The struct is filled in either
    // case, but applied only when openFiles is above 0.
    rlimit files{static_cast<rlim_t>(launch.openFiles),
                 static_cast<rlim_t>(launch.openFilesHard > 0 ? launch.openFilesHard : launch.openFiles)};
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
        dup2(out[1], wantErrors ? 2 : 1);
        // Comes second, so the error file wins if standard error was also wanted through the pipe.
        if (errorFd >= 0) dup2(errorFd, 2);
        if (launch.openFiles > 0) setrlimit(RLIMIT_NOFILE, &files);
        if (launch.maxFileBytes > 0) {
            rlimit limit{static_cast<rlim_t>(launch.maxFileBytes), static_cast<rlim_t>(launch.maxFileBytes)};
            // Both this limit and the ignored signal survive execve, so they apply to the service
            // itself.
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_IGN);  // a write past the cap then fails as it would on a full disk
        }
        execve(argv[0], argv.data(), envp.data());
        // Reached only if execve fails. _exit skips the exit handlers and buffered output copied
        // from the test program; 127 is the shell's code for a command that could not be found.
        _exit(127);
    }
    if (errorFd >= 0) close(errorFd);
    // The parent must give up its write end, or it would never see the stream end when the child
    // exits.
    close(out[1]);
    child.output = out[0];
    return child;
}

}  // namespace

// Drains standard error while the child runs, so a full pipe cannot block the child, and takes the
// end of the stream as the sign that it is finishing.
std::pair<int, std::string> runToExit(std::vector<std::string> flags) {
    Child child = spawn(std::move(flags), Launch{}, true);
    std::string text;
    bool ended = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        pollfd p{child.output, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        ssize_t n = read(child.output, buf, sizeof buf);
        if (n > 0)
            text.append(buf, static_cast<size_t>(n));
        else
            ended = true;
    }
    close(child.output);
    // A child still running after 20 s has not refused to start: it is stopped, and reported as such.
    int status = 0;
    if (!ended) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, &status, 0);
        return {-1, text};
    }
    waitpid(child.pid, &status, 0);
    // Death by a signal is reported as the shell does it: SIGSEGV, 11, becomes 139.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), text};
}

Service::Service(std::vector<std::string> flags, std::map<std::string, std::string> env)
    : Service(std::move(flags), Launch{std::move(env)}) {}

// Returns once the child has printed one full line, closed its output or used up 20 seconds.
// Failure is recorded without an exception: the child is killed, running() is false and port()
// stays 0.
Service::Service(std::vector<std::string> flags, const Launch& launch) {
    Child child = spawn(std::move(flags), launch, false);
    pid_ = child.pid;
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{child.output, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        // One byte at a time stops exactly at the line end. A child that exits early closes the
        // pipe, which ends the wait at once.
        if (read(child.output, &c, 1) != 1) break;
        line += c;
    }
    close(child.output);
    auto colon = line.rfind(':');
    if (line.find("ready") == std::string::npos || colon == std::string::npos) {
        ADD_FAILURE() << "gemfall-service did not start: " << line;
        kill9();
        return;
    }
    port_ = std::atoi(line.c_str() + colon + 1);
}

Service::~Service() {
    if (pid_ > 0) terminate();
}

// Waits without a time limit, so a service that ignores SIGTERM holds the test here. Clearing pid_
// afterwards keeps the destructor from signalling a number the system may have given to another
// process.
int Service::terminate() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// SIGKILL cannot be caught, so the service gets no chance to flush or close anything, as in a
// crash. Waiting for it makes sure it is gone before a test starts another.
void Service::kill9() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

namespace {
const char* const kPgBin = "/usr/lib/postgresql/15/bin";

// PostgreSQL has to be told its port, so the kernel is asked to pick one: bind to port 0, then
// read back the number it chose.
int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}
}  // namespace

// The first call builds the cluster and later calls share it; the static's destructor removes it
// at program exit. If the constructor throws, the next call tries again.
Postgres& Postgres::instance() {
    static Postgres pg;
    return pg;
}

// PostgreSQL will not run as root; as root (CI) the cluster belongs to Debian's "postgres" user.
void Postgres::run(const std::string& command, bool mustSucceed) {
    // The command is a shell line, so its paths and options have to be quoted by whoever builds
    // it.
    std::string full = getuid() == 0 ? "runuser -u postgres -- " + command : command;
    int rc = std::system((full + " >>" + dir_ + "/commands.log 2>&1").c_str());
    if (mustSucceed && rc != 0) {
        // pg_ctl often says only that the start failed; the reason is in the server's log, so the
        // exception carries both.
        std::ifstream log(dir_ + "/commands.log"), serverLog(dir_ + "/server.log");
        std::string text((std::istreambuf_iterator<char>(log)), {}),
            server((std::istreambuf_iterator<char>(serverLog)), {});
        throw std::runtime_error("PostgreSQL command failed: " + full + "\n" + text + server);
    }
}

Postgres::Postgres() {
    char tmpl[] = "/tmp/gemfall-pg-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    if (getuid() == 0) {
        passwd* pw = getpwnam("postgres");
        if (!pw) throw std::runtime_error("no postgres user: install Debian's postgresql package");
        // The folder was made by root, and initdb runs as the other user, so ownership must change
        // before the first command.
        if (chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("chown failed");
    }
    port_ = freePort();
    // Trust authentication and the superuser name gemfall are what let the addresses from
    // freshDatabase work without a password.
    run(std::string(kPgBin) + "/initdb -D " + dir_ + "/data -A trust -U gemfall -E UTF8 --no-sync");
    start();
}

void Postgres::start() {
    // fsync off: the cluster is thrown away; the service's own durability is what the tests check.
    run(std::string(kPgBin) + "/pg_ctl -D " + dir_ + "/data -l " + dir_ + "/server.log -w -o \"-F -p " +
        std::to_string(port_) + " -k " + dir_ +
        " -c listen_addresses=127.0.0.1 -c max_connections=200\" start");
    // Reached only if run did not throw. The data folder and port are the same after a stop, so
    // addresses handed out earlier work again.
    running_ = true;
}

// Immediate mode skips the orderly shutdown, so the next start goes through crash recovery.
// Failure is tolerated because the destructor calls this too, and an exception there would end the
// program.
void Postgres::stop() {
    run(std::string(kPgBin) + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop", false);
    running_ = false;
}

// The postmaster is signalled first: once stopped, it cannot start new processes while its
// children are being looked up in /proc.
void Postgres::signalAll(int signal) {
    std::ifstream pidFile(dir_ + "/data/postmaster.pid");
    pid_t postmaster = 0;
    pidFile >> postmaster;
    if (postmaster <= 0) throw std::runtime_error("no postmaster.pid");
    ::kill(postmaster, signal);
    for (auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // pid (name) state ppid ...
        auto close = text.rfind(')');
        // The name in parentheses may itself contain spaces or parentheses, so reading starts
        // after the last one. "812 (postgres) S 790" gives state S and parent 790. A process that
        // ended meanwhile leaves no text and is skipped.
        if (close == std::string::npos) continue;
        char state = 0;
        pid_t parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == postmaster)
            ::kill(std::atoi(name.c_str()), signal);
    }
}

// A frozen cluster must be thawed before stop(), as a stopped process does not act on the shutdown
// signal.
void Postgres::freeze() {
    signalAll(SIGSTOP);
}

void Postgres::thaw() {
    signalAll(SIGCONT);
}

// The counter gives scores1, scores2 and so on, so tests never meet each other's rows. The
// databases live until the cluster's folder is removed.
std::string Postgres::freshDatabase() {
    std::string name = "scores" + std::to_string(++databases_);
    run(std::string(kPgBin) + "/createdb -h 127.0.0.1 -p " + std::to_string(port_) + " -U gemfall " + name);
    return "postgresql://gemfall@127.0.0.1:" + std::to_string(port_) + "/" + name;
}

Postgres::~Postgres() {
    if (running_) stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

// Writes a second file and renames it over the first, so a service reading the clock sees the old
// or the new time, never a half-written one. The stream is a temporary, closed before the rename.
void setClock(const std::string& file, int64_t seconds) {
    std::ofstream(file + ".new") << seconds << "\n";
    std::filesystem::rename(file + ".new", file);
}

}  // namespace testing_service
