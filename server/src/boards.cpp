// The three lists kept in memory and their text.
#include "boards.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace service {

namespace {
// The sizes must match before std::equal runs, since it reads as many characters of `b` as `a`
// has. The casts keep a byte above 127 from reaching std::tolower as a negative number.
bool sameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Higher score first, then the earlier time, then the lower id, so two different rows never tie
// and their order doesn't depend on arrival.
bool ranksBefore(const Row& a, const Row& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.at != b.at) return a.at < b.at;
    return a.id < b.id;
}
}  // namespace

// `rows` must already be sorted by ranksBefore. True means the visible list changed, which add()
// uses to decide on a new generation.
bool Boards::insert(std::vector<Row>& rows, const Row& row) {
    for (auto& r : rows)
        if (r.id == row.id) return false;
    auto it = std::upper_bound(rows.begin(), rows.end(), row, ranksBefore);
    // With 100 rows ending at score 50, a 40 lands at the end and is refused; a 60 goes in and the
    // 50 drops out below.
    if (it == rows.end() && rows.size() >= kListRows) return false;
    rows.insert(it, row);
    if (rows.size() > kListRows) rows.pop_back();
    return true;
}

void Boards::add(const Row& row) {
    {
        // Only a reload in progress needs to know; keeping every score would grow without end.
        std::lock_guard lock(recentMutex_);
        // Counted even when no reload runs, so a mark always divides older rows from newer: after
        // mark 41 the next row gets 42 and is kept.
        ++sequence_;
        if (reloading_) recent_.emplace_back(sequence_, row);
    }
    for (auto& list : lists_) {
        std::lock_guard lock(list.mutex);
        if (row.at < list.window) continue;
        // Raised under the list's lock and only on a real change, so a caller can keep its text
        // while the number stands still.
        if (insert(list.rows, row)) list.generation.fetch_add(1);
    }
}

uint64_t Boards::beginReload() {
    std::lock_guard lock(recentMutex_);
    // What was committed before now is in the read that follows; what a failed reload kept is not needed.
    recent_.clear();
    reloading_ = true;
    return sequence_;
}

// `rows` must arrive in ranksBefore order, because late rows are placed by binary search. A late
// row the read already holds is dropped by its id.
void Boards::install(ListKind kind, int64_t window, std::vector<Row> rows, uint64_t mark) {
    std::vector<Row> late;
    {
        std::lock_guard lock(recentMutex_);
        for (auto& [seq, row] : recent_)
            if (seq > mark) late.push_back(row);
    }
    for (auto& row : late)
        if (row.at >= window) insert(rows, row);
    List& list = lists_[index(kind)];
    std::lock_guard lock(list.mutex);
    bool same = list.window == window && list.rows.size() == rows.size() &&
                std::equal(rows.begin(), rows.end(), list.rows.begin(),
                           [](const Row& a, const Row& b) { return a.id == b.id && a.score == b.score; });
    // The first install counts as a change even when it is empty and matches the initial list.
    // Later, an identical read leaves the generation alone.
    if (!same || !list.loaded) {
        list.rows = std::move(rows);
        list.window = window;
        list.generation.fetch_add(1);
    }
    list.loaded = true;
}

void Boards::finishReload() {
    std::lock_guard lock(recentMutex_);
    recent_.clear();
    reloading_ = false;
}

int64_t Boards::window(ListKind kind) const {
    const List& list = lists_[index(kind)];
    std::lock_guard lock(list.mutex);
    return list.window;
}

std::vector<Row> Boards::rows(ListKind kind, int64_t now, uint64_t& generation) const {
    const List& list = lists_[index(kind)];
    int64_t start = windowStart(kind, now);
    std::lock_guard lock(list.mutex);
    // Read under the same lock as the rows, so the number belongs to exactly this content.
    generation = list.generation.load();
    std::vector<Row> out;
    out.reserve(list.rows.size());
    for (auto& r : list.rows)
        if (r.at >= start) out.push_back(r);
    return out;
}

std::string shownLocation(const Row& row) {
    // What games send when they know no network name: the kind of connection, or nothing at all.
    static constexpr std::string_view kPlaceholders[] = {"wifi",   "wi-fi",   "wlan", "0",
                                                         "online", "unknown", "none", "null"};
    bool placeholder = row.location.empty();
    // Whole words only: "WiFi" is a placeholder, "WiFi Cafe" is shown as sent.
    for (std::string_view p : kPlaceholders) placeholder = placeholder || sameWord(row.location, p);
    if (!placeholder) return row.location;
    static constexpr std::pair<std::string_view, std::string_view> kMachines[] = {
        {"Windows", "Windows PC"}, {"Mac OS X", "Mac"},           {"macOS", "Mac"},  {"Linux", "Linux PC"},
        {"Android", "Android"},    {"iPhone OS", "iPhone"},       {"iOS", "iPhone"}, {"tvOS", "Apple TV"},
        {"FreeBSD", "FreeBSD PC"}, {"WinPhone", "Windows Phone"},
    };
    for (auto [platform, shown] : kMachines)
        if (sameWord(row.platform, platform)) return std::string(shown);
    return sameWord(row.platform, "unknown") || row.platform.empty() ? "Online" : row.platform;
}

std::string renderRows(const std::vector<Row>& rows) {
    std::string out;
    out.reserve(rows.size() * 64);
    int rank = 0;
    for (auto& r : rows) {
        // `rank` is still 0 at the first row and grows only when printed, so no separator leads
        // the text.
        if (rank > 0) out += '~';
        out += r.name;
        out += '#';
        out += std::to_string(++rank);
        out += '#';
        out += std::to_string(r.score);
        out += '#';
        out += utcDate(r.at);
        out += '#';
        out += shownLocation(r);
        out += '#';
        out += r.device;
        out += '#';
        out += r.platform;
    }
    return out;
}

// Each row gets a mark, even without plays, so the nth mark belongs to the nth row: "Vab~U~Rcd".
std::string renderMarks(const std::vector<Row>& rows) {
    std::string out;
    for (auto& r : rows) {
        if (!out.empty()) out += '~';
        if (r.replayId.empty() || r.proof == Proof::None) {
            out += 'U';
        } else {
            out += r.proof == Proof::Verified ? 'V' : 'R';
            out += r.replayId;
        }
    }
    return out;
}

// Equal scores share the first place found: 500 in 900, 500, 500 gives "2". Zero or less gives "0"
// without a search.
std::string renderHead(const std::vector<int64_t>& scores, int64_t oldscore) {
    if (oldscore > 0)
        for (size_t i = 0; i < scores.size(); ++i)
            if (scores[i] == oldscore) return std::to_string(i + 1);
    return "0";
}

}  // namespace service
