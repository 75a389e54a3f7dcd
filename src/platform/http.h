// HTTP GETs, POSTs and downloads on libcurl's multi interface, driven by the frame loop's poll.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Every request has limits, so a server that stalls or drips can never keep one pending for good; a caller
// that expects a slow answer lengthens them.
struct HttpOptions {
    // The whole request, redirects included, in milliseconds of the client's clock (the game's time when the
    // runtime owns the client). Always a limit: zero, less or not a number takes the default.
    double timeoutMs = 30000;
    long lowSpeedBytesPerSecond = 256;       // slower than this for lowSpeedSeconds is a "timeout"
    long lowSpeedSeconds = 15;               // 0 = no low-speed limit
    size_t maxBodyBytes = 16 * 1024 * 1024;  // a larger body aborts the transfer as an error
    bool pictureOnly = false;     // download(): a body that is no acceptable PNG or JPEG is an error
    bool followRedirects = true;  // false: a redirect is the answer, with its 3xx status
};

struct HttpResponse {
    bool isError = true;  // network failure, time-out, over-size, cancellation, bad file write
    int status = 0;       // HTTP status if a response arrived; a 404 on get() is not an error
    std::string body;     // get(): the body on success; always empty for downloads and errors
    // When isError: "timeout", "cancelled", "too large", "redirect to another host", "too many redirects",
    // or curl's text.
    std::string error;
    std::filesystem::path file;  // download(): the final file on success
};

using HttpRequestId = uint64_t;  // never 0
using HttpCallback = std::function<void(const HttpResponse&)>;

// Only http and https are accepted. A redirect is followed (at most 5, unless the options say none) only
// while it stays on the first URL's scheme, host and port; one that leaves them ends the request as an
// error, before anything is asked of the other host.
// Callbacks run only inside poll(), so a callback may start or cancel requests freely.
class HttpClient {
  public:
    // `nowMs` is the clock the time limits run on; without one, the steady clock of the machine.
    explicit HttpClient(std::function<double()> nowMs = {});
    ~HttpClient();  // abandons every request without calling its callback
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpRequestId get(const std::string& url, HttpCallback cb, HttpOptions opts = {});
    // Sends `body` as it is (binary is fine) with this Content-Type, in one go: no "Expect: 100-continue"
    // round trip. A redirect is never followed, whatever the options say: it is the answer. A content
    // type holding a control character ends the request as the error "malformed content type".
    HttpRequestId post(const std::string& url, std::string body, const std::string& contentType,
                       HttpCallback cb, HttpOptions opts = {});
    // The body goes to a temporary file beside `target`, which is renamed over `target` only for a
    // 2xx status; on any failure the temporary file is deleted and the old target is left as it was.
    HttpRequestId download(const std::string& url, const std::filesystem::path& target, HttpCallback cb,
                           HttpOptions opts = {});
    // True if the callback had not run yet; it then receives the error "cancelled" at the next poll.
    bool cancel(HttpRequestId id);
    // Never blocks: advances the transfers, ends those past their time limit (an answer that arrives
    // after it is dropped) and calls the callbacks of those that finished. Requests that finish during
    // this call's callbacks are delivered by a later poll.
    void poll();
    size_t pending() const;  // requests whose callback has not run yet

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
