// The kept plays: replay files in the documents folder's replays/, written through platform::Files. Only
// names of our own shape are read, replaced or removed; anything else in the folder is left alone.
#include "game/replay_store.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "game/level_catalogue.h"
#include "game/replay_file.h"
#include "platform/files.h"
#include "platform/runtime.h"

namespace replay_store {

namespace {

namespace fs = std::filesystem;
using replay::Recording;

constexpr std::string_view kRecentPrefix = "recent-", kBestPrefix = "best-", kSuffix = ".gfr";
// Recent numbers have at most nine digits; when the next would need a tenth, the kept ones are numbered
// again from 1.
constexpr uint64_t kLastRecentNumber = 999'999'999;

platform::Files& files() {
    return platform::Runtime::current().files();
}

std::string inFolder(std::string_view leaf) {
    return std::string(kFolder) + "/" + std::string(leaf);
}

std::string recentName(uint64_t number) {
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, "recent-%06llu.gfr", static_cast<unsigned long long>(number));
    return leaf;
}

std::string bestName(int world, int level) {
    return "best-" + std::to_string(world) + "-" + std::to_string(level) + ".gfr";
}

// A whole number of one to nine digits, no sign, or none.
std::optional<uint64_t> number(std::string_view digits) {
    uint64_t value = 0;
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<uint64_t> recentNumber(std::string_view leaf) {
    if (!leaf.starts_with(kRecentPrefix) || !leaf.ends_with(kSuffix)) return std::nullopt;
    return number(leaf.substr(kRecentPrefix.size(), leaf.size() - kRecentPrefix.size() - kSuffix.size()));
}

bool isBestName(std::string_view leaf) {
    if (!leaf.starts_with(kBestPrefix) || !leaf.ends_with(kSuffix)) return false;
    const std::string_view key =
        leaf.substr(kBestPrefix.size(), leaf.size() - kBestPrefix.size() - kSuffix.size());
    const size_t dash = key.find('-');
    return dash != std::string_view::npos && number(key.substr(0, dash)) && number(key.substr(dash + 1));
}

bool isOurs(std::string_view leaf) {
    return recentNumber(leaf) || isBestName(leaf);
}

// What a save killed halfway leaves of one of our files: ".NAME.tmp-XXXXXX" (see platform::atomicWrite).
bool isLeftover(std::string_view leaf) {
    const size_t tmp = leaf.rfind(".tmp-");
    return leaf.starts_with('.') && tmp != std::string_view::npos && leaf.size() - tmp == 11 &&
           isOurs(leaf.substr(1, tmp - 1));
}

struct RecentFile {
    uint64_t number = 0;
    std::string leaf;
};

// The names in the folder; none when it is missing.
std::vector<std::string> leavesInFolder() {
    std::vector<std::string> leaves;
    const auto folder = files().path(kFolder, platform::BaseDir::Documents);
    std::error_code ec;
    if (!folder) return leaves;
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec))
        leaves.push_back(it->path().filename().string());
    return leaves;
}

// Our recent files, oldest first.
std::vector<RecentFile> recentFiles() {
    std::vector<RecentFile> found;
    for (std::string& leaf : leavesInFolder())
        if (auto n = recentNumber(leaf)) found.push_back({*n, std::move(leaf)});
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    return found;
}

// A kept play, or none (with a line saying why) when the file is missing, is no regular file, is too
// large or does not read as a replay.
std::optional<Recording> readKept(const std::string& leaf) {
    const std::string name = inFolder(leaf);
    const auto path = files().path(name, platform::BaseDir::Documents);
    std::error_code ec;
    if (!path || !fs::is_regular_file(fs::symlink_status(*path, ec))) return std::nullopt;
    const uintmax_t size = fs::file_size(*path, ec);
    if (ec || size > kMaxFileBytes) {
        std::fprintf(stderr, "replays: %s is skipped: larger than %zu bytes\n", leaf.c_str(), kMaxFileBytes);
        return std::nullopt;
    }
    const auto bytes = files().read(name, platform::BaseDir::Documents);
    if (!bytes) return std::nullopt;
    std::string error;
    auto play = replay_file::decode(*bytes, &error);
    if (!play) std::fprintf(stderr, "replays: %s is skipped: %s\n", leaf.c_str(), error.c_str());
    return play;
}

// The folder, made when missing; false (with a line) when it cannot be.
bool makeFolder() {
    const auto folder = files().path(kFolder, platform::BaseDir::Documents);
    std::error_code ec;
    if (folder && (fs::is_directory(*folder, ec) || fs::create_directories(*folder, ec))) return true;
    std::fprintf(stderr, "replays: the folder %s cannot be made; the play is not kept\n", kFolder);
    return false;
}

void removeLeftovers() {
    for (const std::string& leaf : leavesInFolder()) {
        const auto path = files().path(inFolder(leaf), platform::BaseDir::Documents);
        std::error_code ec;
        if (isLeftover(leaf) && path && fs::is_regular_file(fs::symlink_status(*path, ec)))
            files().remove(inFolder(leaf));
    }
}

// Numbers the recent files 1, 2, ... in their order; each rename goes to a number below its own, which
// the file before it has already left, so a failure halfway keeps the order.
void numberAgain(const std::vector<RecentFile>& kept) {
    for (size_t i = 0; i < kept.size(); ++i) {
        const auto from = files().path(inFolder(kept[i].leaf), platform::BaseDir::Documents);
        const auto to = files().path(inFolder(recentName(i + 1)), platform::BaseDir::Documents);
        if (!from || !to || *from == *to) continue;
        // A rename that fails, or a name already taken (a copied-in file), stops the walk: going on would
        // put the plays out of order or overwrite one.
        std::error_code ec;
        if (fs::exists(*to, ec) || ec) return;
        fs::rename(*from, *to, ec);
        if (ec) return;
    }
}

void keepRecent(std::string_view bytes) {
    std::vector<RecentFile> kept = recentFiles();
    if (!kept.empty() && kept.back().number >= kLastRecentNumber) {
        numberAgain(kept);
        kept = recentFiles();
    }
    const uint64_t next = kept.empty() ? 1 : kept.back().number + 1;
    if (next > kLastRecentNumber) {  // the renames failed: a longer name would never be ours to remove
        std::fprintf(stderr, "replays: the recent plays cannot be numbered again; the play is not kept\n");
        return;
    }
    if (!files().save(inFolder(recentName(next)), bytes)) return;  // what was kept stays
    kept.push_back({next, recentName(next)});
    for (size_t i = 0; i + kRecentCount < kept.size(); ++i) files().remove(inFolder(kept[i].leaf));
}

// A win beats a loss, then the higher score; a tie keeps the older play.
bool beats(const replay::Outcome& play, const replay::Outcome& kept) {
    if (play.won != kept.won) return play.won;
    return play.score > kept.score;
}

void keepBest(const Recording& play, std::string_view bytes) {
    const std::string leaf = bestName(play.world, play.level);
    const std::optional<Recording> kept = readKept(leaf);
    if (kept && kept->outcome && kept->rulesVersion == play.rulesVersion && kept->world == play.world &&
        kept->level == play.level && !beats(*play.outcome, *kept->outcome))
        return;
    files().save(inFolder(leaf), bytes);
}

}  // namespace

void keep(const Recording& play) {
    if (!play.outcome) {
        std::fprintf(stderr, "replays: a play that has not ended is not kept\n");
        return;
    }
    if (!level_catalogue::find(play.world, play.level)) {
        std::fprintf(stderr, "replays: level %d-%d is not in the catalogue; the play is not kept\n",
                     int(play.world), int(play.level));
        return;
    }
    std::string error;
    const std::string bytes = replay_file::encode(play, &error);
    if (bytes.empty()) {
        std::fprintf(stderr, "replays: the play is not kept: %s\n", error.c_str());
        return;
    }
    if (bytes.size() > kMaxFileBytes) {
        std::fprintf(stderr, "replays: the play takes %zu bytes, more than %zu; it is not kept\n",
                     bytes.size(), kMaxFileBytes);
        return;
    }
    if (!makeFolder()) return;
    removeLeftovers();
    keepRecent(bytes);
    keepBest(play, bytes);
}

std::vector<Recording> recent() {
    std::vector<RecentFile> kept = recentFiles();
    std::vector<Recording> plays;
    for (auto it = kept.rbegin(); it != kept.rend() && plays.size() < kRecentCount; ++it)
        if (auto play = readKept(it->leaf)) plays.push_back(std::move(*play));
    return plays;
}

std::optional<Recording> best(int world, int level) {
    if (world < 1 || level < 1) return std::nullopt;
    auto play = readKept(bestName(world, level));
    if (!play || !play->outcome || play->world != world || play->level != level) return std::nullopt;
    return play;
}

}  // namespace replay_store
