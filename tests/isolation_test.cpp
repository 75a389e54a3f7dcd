// A test run beside a player's own service: the suites that talk to a service, run as a fresh program with
// none of the test command's environment, while a decoy listens on the default service port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace {

class Decoy {
  public:
    Decoy() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(8080);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(fd_, 256) == 0;
    }
    ~Decoy() { ::close(fd_); }
    bool listening() const { return listening_; }
    // Connections made to it so far; each waits in the backlog until taken here.
    int connectionsTaken() {
        int n = 0;
        for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0; ++n) ::close(c);
        return n;
    }

  private:
    int fd_ = -1;
    bool listening_ = false;
};

TEST(Isolation, NoGameTestReachesTheServiceOnTheDefaultPort) {
    Decoy decoy;
    if (!decoy.listening())
        GTEST_SKIP() << "port 8080 is taken here; the decoy cannot stand in for a service";

    // Only what any shell has: none of the variables the test command sets.
    std::vector<std::string> keep;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        for (const char* name :
             {"PATH=", "HOME=", "TMPDIR=", "ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS="})
            if (var.rfind(name, 0) == 0) keep.push_back(var);
    }
    std::vector<char*> env;
    for (auto& v : keep) env.push_back(v.data());
    env.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter =
        "--gtest_filter=Journey.*:KeyOwners.*:Soak.*:Upload.*:Leaderboard*.*:Menu*.*:LibAds*.*:Interstitial*."
        "*:"
        "Application.*-Isolation.*";
    std::string quiet = "--gtest_brief=1";
    char* argv[] = {self.data(), filter.data(), quiet.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the suites themselves failed";
    EXPECT_EQ(decoy.connectionsTaken(), 0) << "a test reached port 8080, where a player's service would be";
}

}  // namespace
