// HTTP client: one curl easy handle per request on a shared multi handle, polled once per frame.
#include "platform/http.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <iostream>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "platform/picture_file.h"

namespace platform {
namespace {

constexpr long kConnectTimeoutMs = 10000;
constexpr int kMaxRedirects = 5;
constexpr const char* kAllowedProtocols = "http,https";

bool curlReady() {
    static const bool ready = [] {
        CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (rc != CURLE_OK) std::cerr << "http: curl_global_init failed: " << curl_easy_strerror(rc) << "\n";
        return rc == CURLE_OK;
    }();
    return ready;
}

// Checked here as well as by curl, so that a bad URL never reaches the network layer at all.
bool isHttpUrl(const std::string& url) {
    auto startsWith = [&](const char* prefix) {
        size_t i = 0;
        for (; prefix[i] != '\0'; ++i) {
            if (i >= url.size() || std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
                return false;
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

// Scheme, host and port of an http(s) URL, the scheme and host in lower case and the port always given;
// nothing when curl cannot read it.
std::optional<std::string> originOf(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<std::string> origin;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char *scheme = nullptr, *host = nullptr, *port = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            std::string o = std::string(scheme) + "://" + host + ":" + port;
            std::transform(o.begin(), o.end(), o.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            origin = std::move(o);
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return origin;
}

// Unique within the process; a stale file of the same name from an earlier run is simply overwritten.
std::filesystem::path temporaryPathFor(const std::filesystem::path& target) {
    static uint64_t counter = 0;
    return target.parent_path() / (target.filename().string() + "." + std::to_string(++counter) + ".part");
}

struct Request {
    HttpRequestId id = 0;
    HttpCallback cb;
    HttpOptions opts;
    std::string origin;   // of the first URL: the only place redirects may lead
    double deadline = 0;  // on the client's clock
    int redirects = 0;
    CURL* easy = nullptr;
    bool isDownload = false;
    std::optional<std::string> postBody;  // a POST's body, which curl reads in place
    curl_slist* headers = nullptr;
    std::filesystem::path target, temp;
    std::FILE* file = nullptr;
    size_t received = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    bool finished = false;  // the response is final and waits in the delivery queue
    HttpResponse response;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

size_t onBodyData(char* data, size_t size, size_t count, void* user) {
    auto& r = *static_cast<Request*>(user);
    const size_t bytes = size * count;
    if (bytes > r.opts.maxBodyBytes - r.received) {
        r.tooLarge = true;
        return 0;  // makes curl abort the transfer
    }
    if (r.isDownload) {
        if (std::fwrite(data, 1, bytes, r.file) != bytes) {
            r.writeFailed = true;
            return 0;
        }
    } else {
        try {
            r.response.body.append(data, bytes);
        } catch (...) {  // nothing may unwind through curl's C frames
            r.writeFailed = true;
            return 0;
        }
    }
    r.received += bytes;
    return bytes;
}

// Stops the transfer and closes the temporary file; false if buffered data could not be written out.
bool releaseTransfer(CURLM* multi, Request& r) {
    if (r.easy) {
        curl_multi_remove_handle(multi, r.easy);
        curl_easy_cleanup(r.easy);
        r.easy = nullptr;
    }
    curl_slist_free_all(r.headers);
    r.headers = nullptr;
    bool closed = true;
    if (r.file) {
        // Flushed to the disk before it may be renamed over the old file, so a power cut never leaves it
        // empty.
        bool flushed = std::fflush(r.file) == 0 && ::fsync(::fileno(r.file)) == 0;
        closed = std::fclose(r.file) == 0 && flushed;
        r.file = nullptr;
    }
    return closed;
}

void removeTemporary(Request& r) {
    if (r.temp.empty()) return;
    std::error_code ec;
    std::filesystem::remove(r.temp, ec);
}

bool configure(Request& r, const std::string& url) {
    CURL* e = r.easy;
    bool ok = true;
    auto set = [&](CURLoption opt, auto value) { ok = ok && curl_easy_setopt(e, opt, value) == CURLE_OK; };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PRIVATE, static_cast<void*>(&r));
    set(CURLOPT_WRITEFUNCTION, &onBodyData);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&r));
    set(CURLOPT_ERRORBUFFER, r.errorBuffer);
    set(CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
    set(CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
#else
    set(CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    // Redirects are followed here, not by curl, so that each one is checked before it is asked for.
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    set(CURLOPT_USERAGENT, "Gemfall/1.0");
    if (r.opts.lowSpeedSeconds > 0 && r.opts.lowSpeedBytesPerSecond > 0) {
        set(CURLOPT_LOW_SPEED_LIMIT, r.opts.lowSpeedBytesPerSecond);
        set(CURLOPT_LOW_SPEED_TIME, r.opts.lowSpeedSeconds);
    }
    // Only a hint: it rejects a declared Content-Length early. The write callback enforces the cap.
    if (r.opts.maxBodyBytes > 0 && r.opts.maxBodyBytes <= static_cast<size_t>(INT64_MAX)) {
        set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.opts.maxBodyBytes));
    }
    if (r.postBody) {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDS, r.postBody->data());
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.postBody->size()));
        set(CURLOPT_HTTPHEADER, r.headers);
    }
    return ok;
}

// The POST's own header lines: its type, and an empty Expect, so that curl sends the body at once instead
// of waiting on a "100 Continue" that a server may never send.
curl_slist* postHeaders(const std::string& contentType) {
    curl_slist* list = curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str());
    curl_slist* withExpect = list ? curl_slist_append(list, "Expect:") : nullptr;
    if (!withExpect) curl_slist_free_all(list);
    return withExpect;
}

std::string describeFailure(const Request& r, CURLcode rc) {
    if (r.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) return "too large";
    if (r.writeFailed) return r.isDownload ? "file write failed" : "out of memory";
    if (rc == CURLE_OPERATION_TIMEDOUT) return "timeout";
    if (r.errorBuffer[0] != '\0') return r.errorBuffer;
    return curl_easy_strerror(rc);
}

}  // namespace

struct HttpClient::Impl {
    std::function<double()> now;
    CURLM* multi = nullptr;
    std::unordered_map<HttpRequestId, std::unique_ptr<Request>> requests;
    std::deque<HttpRequestId> finished;  // delivery order
    HttpRequestId nextId = 1;
    bool polling = false;

    void finishWithError(Request& r, std::string error) {
        releaseTransfer(multi, r);
        r.response = HttpResponse{};
        r.response.error = std::move(error);
        if (!r.finished) {
            r.finished = true;
            finished.push_back(r.id);
        }
    }

    HttpRequestId start(const std::string& url, HttpCallback cb, HttpOptions opts,
                        const std::filesystem::path* target,
                        std::optional<std::string> postBody = std::nullopt,
                        const std::string& contentType = {}) {
        auto owned = std::make_unique<Request>();
        Request& r = *owned;
        r.id = nextId++;
        r.cb = std::move(cb);
        r.opts = opts;
        if (!(r.opts.timeoutMs > 0)) r.opts.timeoutMs = HttpOptions{}.timeoutMs;
        r.deadline = now() + std::min(r.opts.timeoutMs, 1e12);
        requests.emplace(r.id, std::move(owned));

        if (!isHttpUrl(url)) {
            finishWithError(r, "unsupported scheme");
            return r.id;
        }
        std::optional<std::string> origin = originOf(url);
        if (!origin) {
            finishWithError(r, "malformed address");
            return r.id;
        }
        r.origin = std::move(*origin);
        if (postBody) {
            r.opts.followRedirects = false;
            r.postBody = std::move(postBody);
            if (contentType.empty() || std::any_of(contentType.begin(), contentType.end(), [](char c) {
                    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
                })) {
                finishWithError(r, "malformed content type");
                return r.id;
            }
            if (!(r.headers = postHeaders(contentType))) {
                finishWithError(r, "out of memory");
                return r.id;
            }
        }
        if (target) {
            r.isDownload = true;
            r.target = *target;
            r.temp = temporaryPathFor(*target);
            r.file = std::fopen(r.temp.string().c_str(), "wb");
            if (!r.file) {
                r.temp.clear();  // nothing was created, and it must not delete someone else's file
                finishWithError(r, "cannot create a file beside " + target->string());
                return r.id;
            }
        }
        if (!multi || !(r.easy = curl_easy_init())) {
            finishWithError(r, "curl unavailable");
            return r.id;
        }
        if (!configure(r, url)) {
            finishWithError(r, "curl rejected the request options");
            return r.id;
        }
        if (curl_multi_add_handle(multi, r.easy) != CURLM_OK) {
            curl_easy_cleanup(r.easy);  // not in the multi handle, so release must not remove it
            r.easy = nullptr;
            finishWithError(r, "curl refused the transfer");
        }
        return r.id;
    }

    // A redirect within the origin starts over on the new address with the same handle and limits; the
    // body so far (the redirect's own) is thrown away. True when the request goes on.
    bool followRedirect(Request& r, CURLcode rc, long status) {
        if (rc != CURLE_OK || !r.opts.followRedirects || status < 300 || status > 399) return false;
        char* location = nullptr;
        if (curl_easy_getinfo(r.easy, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location)
            return false;
        const std::string next = location;
        if (++r.redirects > kMaxRedirects) {
            finishWithError(r, "too many redirects");
            return true;
        }
        if (!isHttpUrl(next) || originOf(next) != r.origin) {
            finishWithError(r, "redirect to another host");
            return true;
        }
        curl_multi_remove_handle(multi, r.easy);
        r.response.body.clear();
        r.received = 0;
        if (r.file && (std::fflush(r.file) != 0 || ::ftruncate(::fileno(r.file), 0) != 0)) {
            finishWithError(r, "file write failed");
            return true;
        }
        if (r.file) std::rewind(r.file);
        if (curl_easy_setopt(r.easy, CURLOPT_URL, next.c_str()) != CURLE_OK ||
            curl_multi_add_handle(multi, r.easy) != CURLM_OK) {
            curl_easy_cleanup(r.easy);  // out of the multi handle already
            r.easy = nullptr;
            finishWithError(r, "curl refused the transfer");
        }
        return true;
    }

    void complete(Request& r, CURLcode rc) {
        if (now() >= r.deadline) {
            finishWithError(r, "timeout");
            return;
        }
        long status = 0;
        curl_easy_getinfo(r.easy, CURLINFO_RESPONSE_CODE, &status);
        if (followRedirect(r, rc, status)) return;
        if (!releaseTransfer(multi, r)) r.writeFailed = true;
        r.response.status = static_cast<int>(status);
        if (rc == CURLE_OK && !r.writeFailed) {
            r.response.isError = false;
        } else {
            r.response.isError = true;
            r.response.error = describeFailure(r, rc);
            r.response.body.clear();  // a partial body is never handed out
        }
        r.finished = true;
        finished.push_back(r.id);
    }

    // The rename waits until delivery so that a cancel() up to that moment still leaves the target alone.
    void settleDownload(Request& r) {
        HttpResponse& resp = r.response;
        if (!resp.isError && (resp.status < 200 || resp.status > 299)) {
            resp.isError = true;
            resp.error = "HTTP " + std::to_string(resp.status);
        }
        if (!resp.isError && r.opts.pictureOnly && !isAcceptablePicture(r.temp)) {
            resp.isError = true;
            resp.error = "not a picture";
        }
        if (!resp.isError) {
            std::error_code ec;
            std::filesystem::rename(r.temp, r.target, ec);
            if (ec) {
                resp.isError = true;
                resp.error = "cannot replace " + r.target.string() + ": " + ec.message();
            } else {
                resp.file = r.target;
                return;
            }
        }
        removeTemporary(r);
    }

    void drainCurlMessages() {
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK) std::cerr << "http: curl_multi_perform: " << curl_multi_strerror(mc) << "\n";
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            char* priv = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
            if (priv) complete(*reinterpret_cast<Request*>(priv), msg->data.result);
        }
    }

    void endOverdue() {
        const double t = now();
        for (auto& [id, r] : requests)
            if (!r->finished && t >= r->deadline) finishWithError(*r, "timeout");
    }

    // Only the requests that were finished when delivery began: one started or failed by a callback
    // waits for the next poll, so a callback that retries at once cannot keep this loop spinning.
    void deliverFinished() {
        for (size_t n = finished.size(); n > 0 && !finished.empty(); --n) {
            const HttpRequestId id = finished.front();
            finished.pop_front();
            auto it = requests.find(id);
            if (it == requests.end()) continue;
            std::unique_ptr<Request> r = std::move(it->second);
            requests.erase(it);
            if (r->isDownload) settleDownload(*r);
            if (r->cb) r->cb(r->response);
        }
    }
};

HttpClient::HttpClient(std::function<double()> nowMs) : impl_(std::make_unique<Impl>()) {
    impl_->now = nowMs ? std::move(nowMs) : [] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    if (curlReady()) impl_->multi = curl_multi_init();
    if (!impl_->multi) std::cerr << "http: no curl multi handle; every request will fail\n";
}

HttpClient::~HttpClient() {
    for (auto& [id, r] : impl_->requests) {
        releaseTransfer(impl_->multi, *r);
        removeTemporary(*r);
    }
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

HttpRequestId HttpClient::get(const std::string& url, HttpCallback cb, HttpOptions opts) {
    return impl_->start(url, std::move(cb), opts, nullptr);
}

HttpRequestId HttpClient::post(const std::string& url, std::string body, const std::string& contentType,
                               HttpCallback cb, HttpOptions opts) {
    return impl_->start(url, std::move(cb), opts, nullptr, std::move(body), contentType);
}

HttpRequestId HttpClient::download(const std::string& url, const std::filesystem::path& target,
                                   HttpCallback cb, HttpOptions opts) {
    return impl_->start(url, std::move(cb), opts, &target);
}

bool HttpClient::cancel(HttpRequestId id) {
    auto it = impl_->requests.find(id);
    if (it == impl_->requests.end()) return false;
    Request& r = *it->second;
    if (r.finished && r.response.error == "cancelled") return false;
    impl_->finishWithError(r, "cancelled");
    return true;
}

void HttpClient::poll() {
    if (impl_->polling) return;  // a callback that polls would re-enter curl from inside a delivery
    impl_->polling = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{impl_->polling};
    if (impl_->multi) impl_->drainCurlMessages();
    impl_->endOverdue();
    impl_->deliverFinished();
}

size_t HttpClient::pending() const {
    return impl_->requests.size();
}

}  // namespace platform
