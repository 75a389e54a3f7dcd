// Test support: a temporary folder, a raw HTTP client, the real service as a child process, and a
// PostgreSQL cluster of our own.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testing_service {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

struct Response {
    int status = 0;  // 0: no answer (refused, reset)
    std::string body;
    std::string headers;
};

// Sends exactly `target` (no encoding) with optional extra header lines ending in "\r\n".
Response get(int port, const std::string& target, const std::string& extraHeaders = "");
// A blocking TCP connection to the port from the loopback address `source` (any of 127/8); -1 on failure.
int connectFrom(int port, const std::string& source);
// Sends `raw` as it is and returns all that comes back until the service closes the connection (or 5 s
// pass: then `closed` is false).
std::string exchangeRaw(int port, const std::string& raw, bool* closed = nullptr);
// Whether the service closes the connection within `ms` milliseconds.
bool closedWithin(int fd, int ms);
std::string encode(const std::string& s);

struct Submit {
    std::string name;
    int64_t score = 0;
    std::string device = "TestPhone";
    std::string platform = "Linux";
    std::string submitId;  // sent as submit_id when not empty
    std::string telco = "Wifi";
};
Response submit(int port, const Submit& s, const std::string& extraHeaders = "");
// The same query as a POST whose body is `plays`, as the game sends a score with its plays.
Response submitPlays(int port, const Submit& s, const std::string& plays, const std::string& extraHeaders = "");
// A request of any method with this body, as it is (Content-Length set from it).
Response request(int port, const std::string& method, const std::string& target, const std::string& body,
                 const std::string& extraHeaders = "");
// The list as rows of fields; `head` gets the first section. Fails the test on a malformed body.
enum class List { Today, Week, AllTime };
std::vector<std::vector<std::string>> list(int port, List which, int64_t oldscore = 0,
                                           std::string* head = nullptr);
std::vector<std::string> names(const std::vector<std::vector<std::string>>& rows);
// The list's third section, asked for with replays=1: one mark a row ("V" or "R" and an id, or "U"). Fails
// the test when the first two sections differ from the answer without the key.
std::vector<std::string> marks(int port, List which);

// How a service process is started beyond its flags.
struct Launch {
    std::map<std::string, std::string> env;
    std::string program;     // when set, this copy of gemfall-service runs in place of the build's
    long openFiles = 0;      // when set, the child's soft limit of open files
    long openFilesHard = 0;  // its hard limit; 0: the same as the soft one
    std::string errorFile;   // when set, the child's standard error goes to this file
    long maxFileBytes = 0;   // when set, caps the size of every file the service writes, as a full disk would
};

// Runs gemfall-service with these flags to its end (at most 20 s) and returns its exit status with
// what it wrote to standard error.
std::pair<int, std::string> runToExit(std::vector<std::string> flags);

class Service {
  public:
    // Starts gemfall-service on a free port with these extra flags and waits for its ready line.
    explicit Service(std::vector<std::string> flags, std::map<std::string, std::string> env = {});
    Service(std::vector<std::string> flags, const Launch& launch);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0; }
    int terminate();  // SIGTERM; the exit status
    void kill9();

  private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// One cluster for the whole test run, started on first use as an unprivileged user.
class Postgres {
  public:
    static Postgres& instance();
    // A new, empty database on the cluster, as a postgresql:// address.
    std::string freshDatabase();
    void stop();
    void start();
    // Stops every process of the cluster (SIGSTOP) and lets them go on: a server that hangs with its
    // connections still open.
    void freeze();
    void thaw();
    ~Postgres();

  private:
    Postgres();
    void run(const std::string& command, bool mustSucceed = true);
    void signalAll(int signal);
    std::string dir_;
    int port_ = 0;
    int databases_ = 0;
    bool running_ = false;
};

void setClock(const std::string& file, int64_t seconds);

}  // namespace testing_service
