// Our side of HTTP/1.1: taking connections within limits, reading each request under a deadline, writing
// its answer. One loop thread owns each connection; nothing here is shared between loops but the limits.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct bufferevent;
struct event;
struct evconnlistener;

namespace service {

struct Loop;

// A request as read: views into the connection's input, valid only while it is being routed.
struct Request {
    bool head = false;  // HEAD: the answer's headers alone
    bool post = false;  // POST: the route decides whether its path takes one
    std::string_view target;
    std::vector<std::pair<std::string_view, std::string_view>> headers;  // in the order sent
    std::string_view body;  // the Content-Length bytes after the headers: a handler keeps a copy
    // Every value of the header `name` (any case), in the order sent.
    std::vector<std::string_view> values(std::string_view name) const;
};

// What the start of a connection's input holds.
struct ParsedRequest {
    enum class Outcome { Incomplete, Complete, Refused } outcome = Outcome::Incomplete;
    Request request;  // views into the input
    // The bytes of the request with its body and any blank lines before it: Complete, or Incomplete with
    // its headers in and its body on its way (0 while the headers are not all in).
    size_t length = 0;
    bool http10 = false;
    bool keepAlive = false;
    bool expectsContinue = false;  // the client waits for a 100 Continue before it sends the body
    int status = 0;                // Refused: the answer's status, and why in words
    const char* why = "";
};
inline constexpr size_t kMaxHeaderBytes = 16384;
inline constexpr size_t kMaxBodyBytes = 1024;     // GET and HEAD
inline constexpr size_t kMaxPostBytes = 4194304;  // POST: a score's plays
// Reads the request at the start of `input`: GET, HEAD or POST, with at most kMaxHeaderBytes of headers
// and a body of at most kMaxBodyBytes (kMaxPostBytes for a POST), sent whole (not in chunks) and not
// compressed.
ParsedRequest parseRequest(std::string_view input);

struct Connection {
    Loop* loop = nullptr;
    bufferevent* bev = nullptr;
    event* deadline = nullptr;
    std::string peer;
    bool countsForPeer = false;  // trusted proxies carry many players and are not held to the per-address cap
    enum class State { Reading, Waiting, Writing } state = State::Waiting;
    // The loop's connections that are waiting for a request, oldest first.
    Connection* olderReading = nullptr;
    Connection* newerReading = nullptr;
    bool head = false;
    bool http10 = false;  // an HTTP/1.0 client keeps the connection only when both sides say so
    // The length of a request whose headers are in and whose body is still coming, so that each read
    // of it only counts the bytes; 0 when none is.
    size_t awaitedLength = 0;
    bool keepAlive = true;
    // Set while a submit of this connection waits for the database; false once the connection is gone.
    std::shared_ptr<std::atomic<bool>> alive;
};

// The caps on open connections, and the log lines about them, which are kept to one of each kind every
// ten seconds however hard a client pushes.
class ConnectionLimits {
  public:
    int perLoop = 0;
    int perAddress = 0;

    bool admit(const std::string& address);
    void release(const std::string& address);

    enum class Event { OutOfDescriptors, LoopFull, AddressFull, AcceptFailed };
    void note(Event what, const std::string& detail);

  private:
    std::mutex mutex_;
    std::unordered_map<std::string, int> byAddress_;
    struct Throttle {
        std::chrono::steady_clock::time_point last{};
        long quiet = 0;  // events since the last line
    };
    Throttle throttles_[4];
};

// Raises the soft limit of open files to the hard one and returns the limit now in force.
long raiseDescriptorLimit();

// Starts taking connections on `fd`, an open listening socket; false when libevent refuses it.
bool startListening(Loop& loop, int fd);
// Stops taking connections; the open ones go on.
void stopListening(Loop& loop);
// Closes every connection of a loop whose thread has ended.
void closeAll(Loop& loop);

// How an answer's body is typed and how long caches may keep it.
struct ContentHeaders {
    const char* type;
    const char* cacheControl;
};
// Text and JSON answers change with every submit and every edit of the ads: no cache keeps them.
inline constexpr ContentHeaders kPlainText{"text/plain; charset=utf-8", "no-store"};
inline constexpr ContentHeaders kJson{"application/json", "no-store"};

// An open file sent whole as a body; the answer takes the descriptor and closes it when done.
struct FileBody {
    int fd = -1;
    off_t size = 0;
};

// The one way an answer to the connection's current request leaves: the status line and every header,
// then the body, which is the parts of `text` one after another and then `file`, if there is one. A HEAD
// answer has the same headers, Content-Length included, and no body.
void answer(Connection& c, int status, std::initializer_list<std::string_view> text,
            ContentHeaders headers = kPlainText, FileBody file = {});

}  // namespace service
