// Our side of HTTP/1.1: taking connections within limits, reading each request under a deadline, writing
// its answer.
#include "connection.h"

#include <arpa/inet.h>
#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/listener.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "loop.h"

namespace service {

namespace {

// Reading stops once this much waits unread, so a client cannot make us hold more; a POST whose headers
// are in raises it to the request's length until the request is done.
constexpr size_t kMaxBuffered = kMaxHeaderBytes + kMaxBodyBytes + 1024;
// How long accepting pauses when the process has no descriptor left.
constexpr timeval kAcceptPause{0, 100000};

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Whether the comma-separated list holds `token` (any case).
bool hasToken(std::string_view list, std::string_view token) {
    while (!list.empty()) {
        size_t comma = list.find(',');
        if (equalsNoCase(trimmed(list.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 413:
            return "Content Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 422:
            return "Unprocessable Content";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 501:
            return "Not Implemented";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Service Unavailable";
    }
}

const char* httpDate(Loop& loop) {
    time_t now = std::time(nullptr);
    if (now != loop.dateSecond) {
        tm utc{};
        gmtime_r(&now, &utc);
        std::strftime(loop.date, sizeof loop.date, "%a, %d %b %Y %H:%M:%S GMT", &utc);
        loop.dateSecond = now;
    }
    return loop.date;
}

void armDeadline(Connection& c) {
    event_add(c.deadline, c.loop->deadline);
}

// Moves the connection to `state`, keeping the loop's list of connections waiting for a request in order.
void enter(Connection& c, Connection::State state) {
    Loop& loop = *c.loop;
    if (c.state == Connection::State::Reading) {
        (c.olderReading ? c.olderReading->newerReading : loop.oldestReading) = c.newerReading;
        (c.newerReading ? c.newerReading->olderReading : loop.newestReading) = c.olderReading;
        c.olderReading = c.newerReading = nullptr;
    }
    if (state == Connection::State::Reading) {
        c.olderReading = loop.newestReading;
        (loop.newestReading ? loop.newestReading->newerReading : loop.oldestReading) = &c;
        loop.newestReading = &c;
    }
    c.state = state;
    // Reading and writing are bounded in time; waiting for the database is bounded by the database.
    if (state == Connection::State::Waiting)
        event_del(c.deadline);
    else
        armDeadline(c);
}

void close(Connection* c) {
    Loop& loop = *c->loop;
    enter(*c, Connection::State::Waiting);
    if (c->alive) *c->alive = false;
    if (c->countsForPeer) loop.service->limits().release(c->peer);
    event_free(c->deadline);
    // libevent would close the socket only once the loop comes round again; a full loop closing
    // connections to take new ones in one burst of accepts needs the descriptors back at once. Its
    // events leave the poll set first: freed later, they would take out whatever connection has been
    // given the same descriptor number by then.
    evutil_socket_t fd = bufferevent_getfd(c->bev);
    bufferevent_disable(c->bev, EV_READ | EV_WRITE);
    bufferevent_free(c->bev);
    ::close(fd);
    loop.connections.erase(c);
    delete c;
}

// Takes the request's body in until `length` bytes of the request are here.
void awaitBody(Connection& c, const ParsedRequest& parsed) {
    c.awaitedLength = parsed.length;
    bufferevent_setwatermark(c.bev, EV_READ, 0, std::max(kMaxBuffered, parsed.length));
    // A client that asked waits for our word before it sends the body; an HTTP/1.0 one never asks.
    if (parsed.expectsContinue && !parsed.http10 &&
        evbuffer_get_length(bufferevent_get_input(c.bev)) < parsed.length)
        evbuffer_add_printf(bufferevent_get_output(c.bev), "HTTP/1.1 100 Continue\r\n\r\n");
}

// Reads the request waiting in the input, if it is all there, and routes it.
void readRequest(Connection& c) {
    evbuffer* in = bufferevent_get_input(c.bev);
    size_t available = evbuffer_get_length(in);
    if (available == 0 || available < c.awaitedLength) return;
    size_t window =
        c.awaitedLength ? c.awaitedLength : std::min(available, kMaxHeaderBytes + kMaxBodyBytes + 4);
    const char* data = reinterpret_cast<const char*>(evbuffer_pullup(in, static_cast<ssize_t>(window)));
    ParsedRequest parsed = parseRequest(std::string_view(data, window));
    if (parsed.outcome == ParsedRequest::Outcome::Incomplete) {
        // Its headers are in: the body is counted as it comes, and read whole once it is all here.
        if (parsed.length > 0 && !c.awaitedLength) {
            awaitBody(c, parsed);
            readRequest(c);
        }
        return;
    }
    c.head = parsed.request.head;
    c.http10 = parsed.http10;
    c.keepAlive = parsed.keepAlive;
    if (c.awaitedLength) {
        c.awaitedLength = 0;
        bufferevent_setwatermark(c.bev, EV_READ, 0, kMaxBuffered);
    }
    if (parsed.outcome == ParsedRequest::Outcome::Refused) {
        // What follows a refused request cannot be trusted to start another: the connection ends with it.
        c.keepAlive = false;
        return answer(c, parsed.status, {parsed.why});
    }
    // The whole request is here: it is answered now, or once the database has done its part.
    enter(c, Connection::State::Waiting);
    route(*c.loop, c, parsed.request);
    // The views of the request, its body among them, end here.
    evbuffer_drain(in, parsed.length);
}

void onRead(bufferevent*, void* arg) {
    auto& c = *static_cast<Connection*>(arg);
    if (c.state == Connection::State::Reading) readRequest(c);
}

void onWritten(bufferevent*, void* arg) {
    auto* c = static_cast<Connection*>(arg);
    if (c->state != Connection::State::Writing) return;
    if (!c->keepAlive) return close(c);
    enter(*c, Connection::State::Reading);
    // A request sent right behind the last one is already in the input: no read event will come for it.
    readRequest(*c);
}

void onEvent(bufferevent*, short, void* arg) {
    // The client hung up, or the socket failed: either way the connection is done.
    close(static_cast<Connection*>(arg));
}

void onDeadline(evutil_socket_t, short, void* arg) {
    close(static_cast<Connection*>(arg));
}

std::string addressText(const sockaddr* sa) {
    char text[INET6_ADDRSTRLEN] = "";
    if (sa->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof text);
    else if (sa->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, text, sizeof text);
    return text;
}

void onAccept(evconnlistener*, evutil_socket_t fd, sockaddr* sa, int, void* arg) {
    Loop& loop = *static_cast<Loop*>(arg);
    ConnectionLimits& limits = loop.service->limits();
    std::string peer = addressText(sa);
    bool counts = !loop.service->trustedProxy(peer);
    if (counts && !limits.admit(peer)) {
        ::close(fd);
        return limits.note(ConnectionLimits::Event::AddressFull, peer);
    }
    // A full loop makes room by closing the connection that has waited longest without sending a
    // request: a player's request arrives at once, a flood's never does.
    if (static_cast<int>(loop.connections.size()) >= limits.perLoop) {
        limits.note(ConnectionLimits::Event::LoopFull, peer);
        if (!loop.oldestReading) {
            ::close(fd);
            if (counts) limits.release(peer);
            return;
        }
        close(loop.oldestReading);
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto* c = new Connection;
    c->loop = &loop;
    c->peer = std::move(peer);
    c->countsForPeer = counts;
    c->bev = bufferevent_socket_new(loop.base, fd, 0);
    c->deadline = evtimer_new(loop.base, onDeadline, c);
    if (!c->bev || !c->deadline) {
        if (c->bev) bufferevent_free(c->bev);
        ::close(fd);
        if (c->deadline) event_free(c->deadline);
        if (counts) limits.release(c->peer);
        delete c;
        return limits.note(ConnectionLimits::Event::AcceptFailed, "out of memory");
    }
    loop.connections.insert(c);
    bufferevent_setcb(c->bev, onRead, onWritten, onEvent, c);
    bufferevent_setwatermark(c->bev, EV_READ, 0, kMaxBuffered);
    bufferevent_enable(c->bev, EV_READ | EV_WRITE);
    enter(*c, Connection::State::Reading);
}

void onAcceptError(evconnlistener* listener, void* arg) {
    Loop& loop = *static_cast<Loop*>(arg);
    int error = errno;
    // Accepting again at once would fail again at once: with no descriptor left the listener pauses, so
    // the connections already open can finish and give theirs back.
    evconnlistener_disable(listener);
    event_add(loop.resume, &kAcceptPause);
    bool descriptors = error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
    loop.service->limits().note(
        descriptors ? ConnectionLimits::Event::OutOfDescriptors : ConnectionLimits::Event::AcceptFailed,
        std::strerror(error));
}

}  // namespace

std::vector<std::string_view> Request::values(std::string_view name) const {
    std::vector<std::string_view> out;
    for (auto& [key, value] : headers)
        if (equalsNoCase(key, name)) out.push_back(value);
    return out;
}

ParsedRequest parseRequest(std::string_view input) {
    ParsedRequest parsed;
    auto refuse = [&parsed](int status, const char* why) {
        parsed.outcome = ParsedRequest::Outcome::Refused;
        parsed.status = status;
        parsed.why = why;
        return parsed;
    };
    // Blank lines before a request are allowed and skipped.
    size_t skipped = input.find_first_not_of("\r\n");
    if (skipped == std::string_view::npos) return parsed;
    std::string_view text = input.substr(skipped);
    size_t end = text.find("\n\r\n");
    size_t endLength = 3;
    if (size_t bare = text.find("\n\n"); bare < end) end = bare, endLength = 2;
    if (end == std::string_view::npos || end + endLength > kMaxHeaderBytes) {
        if (text.size() > kMaxHeaderBytes) return refuse(431, "The request's headers are too long");
        return parsed;
    }
    size_t headerLength = skipped + end + endLength;
    std::string_view block = text.substr(0, end + 1);

    auto nextLine = [&block]() {
        size_t nl = block.find('\n');
        std::string_view line = block.substr(0, nl);
        block.remove_prefix(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    };
    std::string_view line = nextLine();
    size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) return refuse(400, "Malformed request line");
    std::string_view method = line.substr(0, sp1), version = line.substr(sp2 + 1);
    Request& request = parsed.request;
    request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    if (request.target.empty() || request.target.find(' ') != std::string_view::npos)
        return refuse(400, "Malformed request line");
    bool http11 = version == "HTTP/1.1";
    if (!http11 && version != "HTTP/1.0") {
        if (!version.starts_with("HTTP/")) return refuse(400, "Malformed request line");
        return refuse(505, "Only HTTP/1.0 and HTTP/1.1 are spoken here");
    }
    request.head = method == "HEAD";
    request.post = method == "POST";
    parsed.http10 = !http11;
    parsed.keepAlive = http11;

    size_t contentLength = 0;
    int contentLengths = 0;
    bool chunked = false, compressed = false;
    while (!block.empty()) {
        line = nextLine();
        size_t colon = line.find(':');
        // A folded line, or space before the colon, is how one request hides another from a proxy.
        if (colon == std::string_view::npos || colon == 0 || line[0] == ' ' || line[0] == '\t' ||
            line[colon - 1] == ' ' || line[colon - 1] == '\t')
            return refuse(400, "Malformed header line");
        std::string_view name = line.substr(0, colon), value = trimmed(line.substr(colon + 1));
        request.headers.emplace_back(name, value);
        if (equalsNoCase(name, "Content-Length")) {
            // Two lengths leave the request's end in doubt, and with it where the next request starts.
            if (++contentLengths > 1) return refuse(400, "More than one Content-Length");
            if (value.empty() || value.size() > 9 ||
                value.find_first_not_of("0123456789") != std::string_view::npos)
                return refuse(400, "Malformed Content-Length");
            contentLength = std::stoul(std::string(value));
        } else if (equalsNoCase(name, "Transfer-Encoding")) {
            chunked = true;
        } else if (equalsNoCase(name, "Content-Encoding")) {
            // A small compressed body can unpack to any size: only bodies as they are are taken.
            for (std::string_view coding = value; !coding.empty();) {
                const size_t comma = coding.find(',');
                if (!equalsNoCase(trimmed(coding.substr(0, comma)), "identity")) compressed = true;
                coding = comma == std::string_view::npos ? std::string_view() : coding.substr(comma + 1);
            }
        } else if (equalsNoCase(name, "Expect")) {
            parsed.expectsContinue = equalsNoCase(value, "100-continue");
        } else if (equalsNoCase(name, "Connection")) {
            if (hasToken(value, "close")) parsed.keepAlive = false;
            if (hasToken(value, "keep-alive")) parsed.keepAlive = parsed.keepAlive || !http11;
        }
    }
    if (chunked) return refuse(501, "Request bodies in chunks are not taken");
    if (contentLength > (request.post ? kMaxPostBytes : kMaxBodyBytes))
        return refuse(413, "The request's body is too long");
    if (method != "GET" && !request.head && !request.post)
        return refuse(405, "Only GET, HEAD and POST are taken");
    if (compressed) return refuse(415, "Compressed bodies are not taken");
    parsed.length = headerLength + contentLength;
    if (input.size() < parsed.length) return parsed;  // the body is still on its way
    parsed.outcome = ParsedRequest::Outcome::Complete;
    request.body = input.substr(headerLength, contentLength);
    return parsed;
}

bool ConnectionLimits::admit(const std::string& address) {
    std::lock_guard lock(mutex_);
    int& count = byAddress_[address];
    if (count >= perAddress) {
        if (count == 0) byAddress_.erase(address);
        return false;
    }
    ++count;
    return true;
}

void ConnectionLimits::release(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto it = byAddress_.find(address);
    if (it != byAddress_.end() && --it->second <= 0) byAddress_.erase(it);
}

void ConnectionLimits::note(Event what, const std::string& detail) {
    static const char* const texts[] = {
        "no file descriptor left (%s); accepting again in 100 ms",
        "a loop is full: its longest idle connection is closed to take one from %s (refused if none is idle)",
        "connection refused from %s: that address holds its most connections",
        "accepting a connection failed: %s",
    };
    auto now = std::chrono::steady_clock::now();
    long quiet;
    {
        std::lock_guard lock(mutex_);
        Throttle& t = throttles_[static_cast<int>(what)];
        if (t.last != std::chrono::steady_clock::time_point{} && now - t.last < std::chrono::seconds(10)) {
            ++t.quiet;
            return;
        }
        quiet = t.quiet;
        t.quiet = 0;
        t.last = now;
    }
    char line[512];
    std::snprintf(line, sizeof line, texts[static_cast<int>(what)], detail.c_str());
    if (quiet > 0)
        std::fprintf(stderr, "gemfall-service: %s (and %ld more like it in the last 10 s)\n", line, quiet);
    else
        std::fprintf(stderr, "gemfall-service: %s\n", line);
}

long raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? 1L << 20 : static_cast<long>(limit.rlim_cur);
}

bool startListening(Loop& loop, int fd) {
    loop.listener =
        evconnlistener_new(loop.base, onAccept, &loop, LEV_OPT_CLOSE_ON_FREE | LEV_OPT_CLOSE_ON_EXEC, 0, fd);
    if (!loop.listener) return false;
    evconnlistener_set_error_cb(loop.listener, onAcceptError);
    loop.resume = evtimer_new(
        loop.base,
        [](evutil_socket_t, short, void* l) {
            if (auto* listener = static_cast<Loop*>(l)->listener) evconnlistener_enable(listener);
        },
        &loop);
    timeval deadline{loop.service->config().requestTimeout, 0};
    // One shared timeout queue for every connection of the loop, cheaper than a heap of equal timers.
    loop.deadline = event_base_init_common_timeout(loop.base, &deadline);
    return true;
}

void stopListening(Loop& loop) {
    if (loop.resume) event_del(loop.resume);
    if (loop.listener) evconnlistener_free(loop.listener);
    loop.listener = nullptr;
}

void closeAll(Loop& loop) {
    stopListening(loop);
    while (!loop.connections.empty()) close(*loop.connections.begin());
    if (loop.resume) event_free(loop.resume);
    loop.resume = nullptr;
}

void answer(Connection& c, int status, std::initializer_list<std::string_view> text, ContentHeaders headers,
            FileBody file) {
    size_t length = file.fd >= 0 ? static_cast<size_t>(file.size) : 0;
    for (auto part : text) length += part.size();
    char head[512];
    int n =
        std::snprintf(head, sizeof head,
                      "HTTP/1.1 %d %s\r\nDate: %s\r\nContent-Type: %s\r\nCache-Control: %s\r\n"
                      "Content-Length: %zu\r\n%s\r\n",
                      status, reason(status), httpDate(*c.loop), headers.type, headers.cacheControl, length,
                      !c.keepAlive ? "Connection: close\r\n"
                      : c.http10   ? "Connection: keep-alive\r\n"
                                   : "");
    evbuffer* out = bufferevent_get_output(c.bev);
    evbuffer_add(out, head, static_cast<size_t>(n));
    // Nothing more is read until the answer has left; the deadline now bounds the client's taking it.
    enter(c, Connection::State::Writing);
    if (!c.head)
        for (auto part : text) evbuffer_add(out, part.data(), part.size());
    if (file.fd < 0) return;
    if (c.head || file.size == 0)
        ::close(file.fd);
    else
        evbuffer_add_file(out, file.fd, 0, file.size);
}

}  // namespace service
