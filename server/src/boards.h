// The three lists kept in memory: loops render them without touching the database.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "clock.h"
#include "storage.h"

namespace service {

inline constexpr int kListRows = 100;

class Boards {
  public:
    // A score this instance has just committed; it shows at once, without waiting for a reload.
    void add(const Row& row);
    // Puts a fresh read of the database in place. `mark` comes from beginReload(), taken before the read,
    // so the scores committed here while it ran are kept.
    uint64_t beginReload();
    void install(ListKind kind, int64_t window, std::vector<Row> rows, uint64_t mark);
    void finishReload();

    bool loaded(ListKind kind) const { return lists_[index(kind)].loaded.load(); }
    uint64_t generation(ListKind kind) const { return lists_[index(kind)].generation.load(); }
    int64_t window(ListKind kind) const;
    // The rows as of `generation`, dropping those before the window of `now` (a day that just ended).
    std::vector<Row> rows(ListKind kind, int64_t now, uint64_t& generation) const;

  private:
    struct List {
        mutable std::mutex mutex;
        std::vector<Row> rows;
        int64_t window = 0;
        std::atomic<uint64_t> generation{0};
        std::atomic<bool> loaded{false};
    };
    static size_t index(ListKind k) { return static_cast<size_t>(k); }
    static bool insert(std::vector<Row>& rows, const Row& row);

    std::array<List, 3> lists_;
    std::mutex recentMutex_;
    uint64_t sequence_ = 0;
    bool reloading_ = false;
    std::vector<std::pair<uint64_t, Row>> recent_;
};

// The location a row shows: the network the game named, or, when it named only the kind of connection
// ("Wifi") or nothing, the kind of machine the score was played on ("Linux PC", "Android"), so that
// every row tells players something. Stored rows keep what was sent.
std::string shownLocation(const Row& row);

// The list's text: a first section, then one row per score.
// Rows are "name#rank#score#date#location#device#platform", joined by "~".
std::string renderRows(const std::vector<Row>& rows);
// The third section, asked for with replays=1: for each row in order, "V" and its plays' id (proven, to
// watch), "R" and the id (stored, not verified) or "U" (no plays), joined by "~".
std::string renderMarks(const std::vector<Row>& rows);
// The first section: the place of the first row holding `oldscore`, or 0.
std::string renderHead(const std::vector<int64_t>& scores, int64_t oldscore);

}  // namespace service
