// What each path answers. Runs on a loop thread: checks the input, reads memory, never waits on the database.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "loop.h"
#include "plays.h"
#include "text.h"

namespace service {

namespace {

// Turns a request into a reply: route() splits the path from the query, parses the query and hands
// both to one handler. Most handlers answer before they return. submit() instead queues a job, and
// its reply comes back later through the loop's mailbox, which deliver() empties. The two are tied
// together by loop.waiting and a shared alive flag, which a hang-up clears so that deliver()
// leaves the dead request alone. That state and the cached lists are used on the loop thread
// without a lock; only the mailbox has a mutex.
constexpr size_t kMaxQuery = 8192;

using Query = std::map<std::string, std::string>;

// A request on its way to its answer, as a route's handler sees it.
struct RoutedRequest {
    Loop& loop;
    Connection& connection;
    const Request& request;
    const Query& query;
    std::string_view rest;  // what follows the path of a folder route
};

// A missing key and an empty value look the same to the callers.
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

// Hands the request's work to a database thread, which answers it once done.
void toWorker(const RoutedRequest& r, Job job) {
    job.loop = &r.loop;
    job.connection = &r.connection;
    job.taken = std::chrono::steady_clock::now();
    job.alive = std::make_shared<std::atomic<bool>>(true);
    r.connection.alive = job.alive;
    if (!r.loop.service->enqueue(std::move(job))) {
        r.connection.alive.reset();
        answer(r.connection, 503, {"Too busy; try again later"});
    }
}

// A submit: the query's checks, then by the policy and whether plays came with it, one step to store it
// or the first step of proving it.
void submit(const RoutedRequest& r) {
    Service& service = *r.loop.service;
    const Config& config = service.config();
    const Query& q = r.query;
    if (value(q, "appid") != config.scoreAppId) return answer(r.connection, 400, {"Unknown appid"});
    if (std::string t = value(q, "type"); !t.empty() && t != "1")
        return answer(r.connection, 400, {"Unknown type"});
    std::string name = trimSpaces(value(q, "username"));
    if (NameFault f = checkName(name); f != NameFault::None)
        return answer(r.connection, 400, {nameFaultText(f)});
    auto score = parseWholeNumber(value(q, "score"), config.maxScore);
    if (!score) return answer(r.connection, 400, {"The score is not a whole number in range"});
    auto platform = cleanField(value(q, "platform"), "Unknown");
    auto device = cleanField(value(q, "devicename"), "Unknown");
    auto location = cleanField(value(q, "telco"), "Online");
    if (!platform || !device || !location) return answer(r.connection, 400, {"A field is not valid UTF-8"});

    Job job;
    job.row = Row{0, name, *score, service.clock().now(), *location, *device, *platform};
    job.row.address = clientAddress(service, r.connection, r.request);
    job.submitId = submitId(value(q, "submit_id"));
    // A refusal after the query's checks is kept in the submit log, for moderation.
    auto refuse = [&](int status, const std::string& why) {
        Job line = job;
        line.refusal = "refused " + std::to_string(status) + ": " + why;
        service.log(std::move(line));
        answer(r.connection, status, {why});
    };
    if (r.request.post && !r.request.body.empty()) {
        std::string why;
        auto plays = readPlays(std::string(r.request.body), why);
        if (!plays) return refuse(400, "The plays are malformed: " + why);
        job.step = Step::Admit;
        job.plays = std::make_shared<const Plays>(std::move(*plays));
        job.proving = std::make_shared<PlaysSubmit>();
    } else if (config.verification == Verification::Required) {
        return refuse(403, "Scores are listed only with the replays of their plays: please update the game");
    }
    toWorker(r, std::move(job));
}

// A listed row's plays, as they were sent. They are read from the database, never on the loop.
void replays(const RoutedRequest& r) {
    if (value(r.query, "appid") != r.loop.service->config().scoreAppId)
        return answer(r.connection, 400, {"Unknown appid"});
    std::string id = value(r.query, "id");
    if (id.size() != 32 || id != lowerAscii(id) || !isHex(id, 32)) return answer(r.connection, 400, {"Malformed id"});
    Job job;
    job.fetchId = id;
    toWorker(r, std::move(job));
}

void list(const RoutedRequest& r, ListKind kind) {
    const Config& config = r.loop.service->config();
    const Query& q = r.query;
    if (value(q, "appid") != config.scoreAppId) return answer(r.connection, 400, {"Unknown appid"});
    if (std::string t = value(q, "type"); !t.empty() && t != "1")
        return answer(r.connection, 400, {"Unknown type"});
    int64_t oldscore = 0;
    if (std::string o = value(q, "oldscore"); !o.empty()) {
        auto v = parseWholeNumber(o, config.maxScore);
        if (!v) return answer(r.connection, 400, {"oldscore is not a whole number in range"});
        oldscore = *v;
    }
    Boards& boards = r.loop.service->boards();
    if (!boards.loaded(kind))
        return answer(r.connection, 503, {"The lists are not loaded yet; try again later"});

    Loop::RenderedList& rendered = r.loop.renderedLists[static_cast<size_t>(kind)];
    int64_t now = r.loop.service->clock().now();
    int64_t window = windowStart(kind, now);
    // Each loop keeps its own rendering and redoes it only when the list changed or its window moved on.
    if (rendered.generation != boards.generation(kind) || rendered.window != window) {
        uint64_t generation = 0;
        std::vector<Row> rows = boards.rows(kind, now, generation);
        rendered.rows = renderRows(rows);
        rendered.marks = renderMarks(rows);
        rendered.scores.clear();
        for (auto& row : rows) rendered.scores.push_back(row.score);
        rendered.generation = generation;
        rendered.window = window;
    }
    std::string head = renderHead(rendered.scores, oldscore);
    // Without replays=1 the answer is the one older games read.
    if (value(q, "replays") == "1") return answer(r.connection, 200, {head, "*", rendered.rows, "*", rendered.marks});
    answer(r.connection, 200, {head, "*", rendered.rows});
}

void adsConfig(const RoutedRequest& r) {
    if (value(r.query, "appid") != r.loop.service->config().adsAppId)
        return answer(r.connection, 400, {"Unknown appid"});
    std::string json = r.loop.service->ads().adsJson();
    if (json.empty()) return answer(r.connection, 503, {"No ads configuration"});
    answer(r.connection, 200, {json}, kJson);
}

void interstitial(const RoutedRequest& r) {
    std::string appid = value(r.query, "appid"), signature = value(r.query, "signature");
    if (!isHex(appid, 24) || !isHex(signature, 40))
        return answer(r.connection, 400, {"Malformed appid or signature"});
    bool known = false;
    for (auto& app : r.loop.service->config().interstitialApps)
        known = known || (app.appid == lowerAscii(appid) && app.signature == lowerAscii(signature));
    if (!known) return answer(r.connection, 403, {"Unknown app"});
    Interstitial ad;
    if (!r.loop.service->ads().interstitial(ad))
        return answer(r.connection, 503, {"No interstitial configured"});
    nlohmann::json out = {{"img", ad.img},
                          {"link", ad.link},
                          {"min_seconds", ad.minSeconds},
                          {"gap_seconds", ad.gapSeconds},
                          {"gap_results", ad.gapResults},
                          {"first_after_seconds", ad.firstAfterSeconds}};
    answer(r.connection, 200, {out.dump()}, kJson);
}

void health(const RoutedRequest& r) {
    answer(r.connection, 200, {"gemfall-service"});
}

// Pictures and the game's page, from the ads folder. Names are plain: no folders, nothing hidden.
void adsFolderFile(const RoutedRequest& r, std::string_view name) {
    bool plain = !name.empty() && name[0] != '.';
    for (char c : name)
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_');
    const std::string& folder = r.loop.service->config().adsDir;
    if (!plain || folder.empty()) return answer(r.connection, 404, {"Not found"});
    std::string path = folder + "/" + std::string(name);
    // Regular files only: a link could lead anywhere on the machine, and opening a FIFO or a device would
    // hold up the whole loop, so neither is followed or waited on.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE))
        return answer(r.connection, 503, {"Too busy; try again later"});
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) close(fd);
        return answer(r.connection, 404, {"Not found"});
    }
    const char* type = name.ends_with(".png")    ? "image/png"
                       : name.ends_with(".html") ? "text/html; charset=utf-8"
                                                 : "application/octet-stream";
    // The pictures and the page change only with a new release of the ads: clients may keep them an hour.
    answer(r.connection, 200, {}, {type, "max-age=3600"}, {fd, st.st_size});
}

// Whether a route's path is the whole path of the request, or a folder whose every file it answers.
enum class Match { Whole, Folder };
// The methods a route answers; every other path refuses a POST.
enum class Methods { GetOnly, GetAndHead, GetHeadAndPost };

struct Route {
    std::string_view path;
    Match match;
    Methods methods;
    void (*handle)(const RoutedRequest&);
};

// Every path the service answers, walked in order; the first that matches takes the request.
constexpr Route kRoutes[] = {
    {"/api/getphone/sendscore.php", Match::Whole, Methods::GetHeadAndPost, submit},
    {"/api/getphone/replays.php", Match::Whole, Methods::GetAndHead, replays},
    {"/api/getphone/getscore2.php", Match::Whole, Methods::GetAndHead,
     [](const RoutedRequest& r) { list(r, ListKind::Today); }},
    {"/api/getphone/getscore3.php", Match::Whole, Methods::GetAndHead,
     [](const RoutedRequest& r) { list(r, ListKind::Week); }},
    {"/api/getphone/getscore.php", Match::Whole, Methods::GetAndHead,
     [](const RoutedRequest& r) { list(r, ListKind::AllTime); }},
    {"/api/getphone/ads.php", Match::Whole, Methods::GetAndHead, adsConfig},
    {"/api/getphone/interstitial.php", Match::Whole, Methods::GetAndHead, interstitial},
    {"/health", Match::Whole, Methods::GetAndHead, health},
    {"/", Match::Whole, Methods::GetAndHead, [](const RoutedRequest& r) { adsFolderFile(r, "about.html"); }},
    {"/about", Match::Whole, Methods::GetAndHead,
     [](const RoutedRequest& r) { adsFolderFile(r, "about.html"); }},
    {"/ads/", Match::Folder, Methods::GetAndHead, [](const RoutedRequest& r) { adsFolderFile(r, r.rest); }},
};

const Route* findRoute(std::string_view path) {
    for (const Route& route : kRoutes)
        if (route.match == Match::Whole ? path == route.path : path.starts_with(route.path)) return &route;
    return nullptr;
}

}  // namespace

void route(Loop& loop, Connection& connection, const Request& request) {
    std::string_view uri = request.target;
    size_t mark = uri.find('?');
    std::string_view path = uri.substr(0, mark);
    std::string_view rawQuery = mark == std::string_view::npos ? std::string_view() : uri.substr(mark + 1);
    if (rawQuery.size() > kMaxQuery) return answer(connection, 414, {"The query is too long"});
    if (auto hash = rawQuery.find('#'); hash != std::string_view::npos) rawQuery = rawQuery.substr(0, hash);
    auto query = parseQuery(rawQuery);
    if (!query) return answer(connection, 400, {"Malformed query"});

    const Route* found = findRoute(path);
    if (!found) return answer(connection, 404, {"Not found"});
    if (request.head && found->methods == Methods::GetOnly)
        return answer(connection, 405, {"This path takes GET only"});
    if (request.post && found->methods != Methods::GetHeadAndPost)
        return answer(connection, 405, {"This path takes no POST"});
    found->handle({loop, connection, request, *query, path.substr(found->path.size())});
}

void deliver(Loop& loop) {
    std::vector<SubmitReply> mail;
    {
        std::lock_guard lock(loop.mailMutex);
        mail.swap(loop.mail);
    }
    for (auto& reply : mail) {
        // A client that hung up while its score was being written gets nothing; the score stays stored.
        if (*reply.job.alive) {
            reply.job.connection->alive.reset();
            answer(*reply.job.connection, reply.status, {reply.body}, reply.headers);
        }
        loop.service->finished();
    }
}

}  // namespace service
