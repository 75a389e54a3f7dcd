// What each path answers. Runs on a loop thread: checks the input, reads memory, never waits on the database.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "loop.h"
#include "text.h"

namespace service {

namespace {

constexpr size_t kMaxQuery = 8192;

void send(Connection& c, int status, const std::string& body,
          const char* type = "text/plain; charset=utf-8") {
    answer(c, status, type, "no-store", {body});
}

using Query = std::map<std::string, std::string>;

std::string value(const Query& q, const char* key) {
    auto it = q.find(key);
    return it == q.end() ? std::string() : it->second;
}

// The address a submit is counted against. A forwarded header is believed only from a proxy we trust,
// and then the nearest address that is not one of our own proxies is the client's. The client can send
// forwarded lines of its own, so the walk starts at the end, where our proxy added the hop it saw.
std::string clientAddress(const Service& service, const Connection& c, const Request& request) {
    std::string address = c.peer;
    if (!service.trustedProxy(address)) return address;
    std::string list;
    for (std::string_view line : request.values("X-Forwarded-For")) {
        if (!list.empty()) list += ',';
        list += line;
    }
    while (!list.empty()) {
        size_t comma = list.rfind(',');
        std::string hop = trimSpaces(comma == std::string::npos ? list : list.substr(comma + 1));
        list = comma == std::string::npos ? std::string() : list.substr(0, comma);
        if (hop.empty()) continue;
        if (!service.trustedProxy(hop)) return hop;
        address = hop;
    }
    return address;
}

const char* nameFaultText(NameFault f) {
    switch (f) {
        case NameFault::Empty:
            return "The name is empty";
        case NameFault::TooLong:
            return "The name is longer than 20 bytes";
        case NameFault::Punctuation:
            return "The name holds punctuation";
        case NameFault::Control:
            return "The name holds control characters";
        case NameFault::BadUtf8:
            return "The name is not valid UTF-8";
        case NameFault::None:
            break;
    }
    return "";
}

// The game's id of one score, the same on every retry of it. An id of another form is taken as none: the
// score is still stored (the worst is a second row on a retry), where refusing it would lose the score.
std::string submitId(const std::string& raw) {
    if (raw.size() != 32) return "";
    for (char c : raw)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return "";
    return raw;
}

void submit(Loop& loop, Connection& req, const Request& request, const Query& q) {
    const Config& config = loop.service->config();
    if (value(q, "appid") != config.scoreAppId) return send(req, 400, "Unknown appid");
    if (std::string t = value(q, "type"); !t.empty() && t != "1") return send(req, 400, "Unknown type");
    std::string name = trimSpaces(value(q, "username"));
    if (NameFault f = checkName(name); f != NameFault::None) return send(req, 400, nameFaultText(f));
    auto score = parseWholeNumber(value(q, "score"), config.maxScore);
    if (!score) return send(req, 400, "The score is not a whole number in range");
    auto platform = cleanField(value(q, "platform"), "Unknown");
    auto device = cleanField(value(q, "devicename"), "Unknown");
    auto location = cleanField(value(q, "telco"), "Online");
    if (!platform || !device || !location) return send(req, 400, "A field is not valid UTF-8");

    Job job;
    job.row = Row{0, name, *score, loop.service->clock().now(), *location, *device, *platform};
    job.address = clientAddress(*loop.service, req, request);
    job.loop = &loop;
    job.connection = &req;
    job.submitId = submitId(value(q, "submit_id"));
    job.taken = std::chrono::steady_clock::now();
    job.alive = std::make_shared<std::atomic<bool>>(true);
    req.alive = job.alive;
    if (!loop.service->enqueue(std::move(job))) {
        req.alive.reset();
        send(req, 503, "Too busy; try again later");
    }
}

void list(Loop& loop, Connection& req, const Query& q, ListKind kind) {
    const Config& config = loop.service->config();
    if (value(q, "appid") != config.scoreAppId) return send(req, 400, "Unknown appid");
    if (std::string t = value(q, "type"); !t.empty() && t != "1") return send(req, 400, "Unknown type");
    int64_t oldscore = 0;
    if (std::string o = value(q, "oldscore"); !o.empty()) {
        auto v = parseWholeNumber(o, config.maxScore);
        if (!v) return send(req, 400, "oldscore is not a whole number in range");
        oldscore = *v;
    }
    Boards& boards = loop.service->boards();
    if (!boards.loaded(kind)) return send(req, 503, "The lists are not loaded yet; try again later");

    Loop::Cache& cache = loop.lists[static_cast<size_t>(kind)];
    int64_t now = loop.service->clock().now();
    int64_t window = windowStart(kind, now);
    // Each loop keeps its own rendering and redoes it only when the list changed or its window moved on.
    if (cache.generation != boards.generation(kind) || cache.window != window) {
        uint64_t generation = 0;
        std::vector<Row> rows = boards.rows(kind, now, generation);
        cache.rows = renderRows(rows);
        cache.scores.clear();
        for (auto& r : rows) cache.scores.push_back(r.score);
        cache.generation = generation;
        cache.window = window;
    }
    std::string head = renderHead(cache.scores, oldscore);
    answer(req, 200, "text/plain; charset=utf-8", "no-store", {head, "*", cache.rows});
}

void adsConfig(Loop& loop, Connection& req, const Query& q) {
    if (value(q, "appid") != loop.service->config().adsAppId) return send(req, 400, "Unknown appid");
    std::string json = loop.service->ads().adsJson();
    if (json.empty()) return send(req, 503, "No ads configuration");
    send(req, 200, json, "application/json");
}

void interstitial(Loop& loop, Connection& req, const Query& q) {
    std::string appid = value(q, "appid"), signature = value(q, "signature");
    if (!isHex(appid, 24) || !isHex(signature, 40)) return send(req, 400, "Malformed appid or signature");
    bool known = false;
    for (auto& app : loop.service->config().interstitialApps)
        known = known || (app.appid == lowerAscii(appid) && app.signature == lowerAscii(signature));
    if (!known) return send(req, 403, "Unknown app");
    Interstitial ad;
    if (!loop.service->ads().interstitial(ad)) return send(req, 503, "No interstitial configured");
    nlohmann::json out = {{"img", ad.img},
                          {"link", ad.link},
                          {"min_seconds", ad.minSeconds},
                          {"gap_seconds", ad.gapSeconds},
                          {"gap_results", ad.gapResults},
                          {"first_after_seconds", ad.firstAfterSeconds}};
    send(req, 200, out.dump(), "application/json");
}

// Pictures and the game's page, from the ads folder. Names are plain: no folders, nothing hidden.
void file(Loop& loop, Connection& req, const std::string& name) {
    bool plain = !name.empty() && name[0] != '.';
    for (char c : name)
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_');
    const std::string& folder = loop.service->config().adsDir;
    if (!plain || folder.empty()) return send(req, 404, "Not found");
    std::string path = folder + "/" + name;
    // Regular files only: a link could lead anywhere on the machine, and opening a FIFO or a device would
    // hold up the whole loop, so neither is followed or waited on.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) return send(req, 503, "Too busy; try again later");
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) close(fd);
        return send(req, 404, "Not found");
    }
    const char* type = name.ends_with(".png")    ? "image/png"
                       : name.ends_with(".html") ? "text/html; charset=utf-8"
                                                 : "application/octet-stream";
    answerFile(req, type, "max-age=3600", fd, st.st_size);
}

}  // namespace

void route(Loop& loop, Connection& req, const Request& request) {
    std::string_view uri = request.target;
    size_t mark = uri.find('?');
    std::string path(uri.substr(0, mark));
    std::string_view rawQuery = mark == std::string_view::npos ? std::string_view() : uri.substr(mark + 1);
    if (rawQuery.size() > kMaxQuery) return send(req, 414, "The query is too long");
    if (auto hash = rawQuery.find('#'); hash != std::string_view::npos) rawQuery = rawQuery.substr(0, hash);
    auto query = parseQuery(rawQuery);
    if (!query) return send(req, 400, "Malformed query");

    if (path == "/api/getphone/sendscore.php") return submit(loop, req, request, *query);
    if (path == "/api/getphone/getscore2.php") return list(loop, req, *query, ListKind::Today);
    if (path == "/api/getphone/getscore3.php") return list(loop, req, *query, ListKind::Week);
    if (path == "/api/getphone/getscore.php") return list(loop, req, *query, ListKind::AllTime);
    if (path == "/api/getphone/ads.php") return adsConfig(loop, req, *query);
    if (path == "/api/getphone/interstitial.php") return interstitial(loop, req, *query);
    if (path == "/health") return send(req, 200, "gemfall-service");
    if (path == "/" || path == "/about") return file(loop, req, "about.html");
    if (path.starts_with("/ads/")) return file(loop, req, path.substr(5));
    send(req, 404, "Not found");
}

void deliver(Loop& loop) {
    std::vector<Reply> mail;
    {
        std::lock_guard lock(loop.mailMutex);
        mail.swap(loop.mail);
    }
    for (auto& reply : mail) {
        // A client that hung up while its score was being written gets nothing; the score stays stored.
        if (*reply.job.alive) {
            reply.job.connection->alive.reset();
            send(*reply.job.connection, reply.status, reply.body);
        }
        loop.service->finished();
    }
}

}  // namespace service
