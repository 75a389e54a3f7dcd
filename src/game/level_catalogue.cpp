// The level catalogue and the rules that turn a finished level play into stars, records and open levels.
//
// The curve. Levels 1 to 17 rise by five jewels a level: target = 35 + 5 * id (40 .. 120). From there the
// climb slows smoothly to 225 jewels at level 128: with x = (id - 17) / 111,
//     target = 120 + round(105 * (3x - x^2) / 2),
// half a straight line and half a quadratic ease-out, so early worlds still feel the step from level to
// level (about 1.4 jewels a level after 17) while the last world settles near 0.5 a level instead of
// flattening out. Star k needs (1.4 + k) times the target: 2.4x, 3.4x and 4.4x, rounded to the nearest
// point. Level 1 alone asks only 69 for its first star, so a new player earns a star in the first play.
//
// The split. Four worlds of 32 levels (four pages of eight on the level select). A world opens when the
// stars over it and every world before it reach two stars a level of the earlier worlds: 64 for world 2,
// 128 for world 3, 192 for world 4. A good player averaging two stars opens the next world about when
// finishing the current one, a few sessions apart; anyone short of it replays a handful of levels.
#include "game/level_catalogue.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <type_traits>

#include "app/application.h"

namespace level_catalogue {

namespace {

constexpr int kWorlds = 4;
constexpr int kLevelsPerWorld = 32;
constexpr int kFirstWorldStars = 30;  // never consulted: world 1 is open from the start
constexpr int kStarsPerEarlierLevel = 2;

int targetFor(int id) {
    if (id <= 17) return 35 + 5 * id;
    const double x = (id - 17) / 111.0;
    return 120 + static_cast<int>(std::lround(105.0 * (3.0 * x - x * x) / 2.0));
}

std::vector<World> build() {
    std::vector<World> out;
    int id = 0;
    for (int w = 1; w <= kWorlds; ++w) {
        World world;
        world.starsToOpen = w == 1 ? kFirstWorldStars : kStarsPerEarlierLevel * kLevelsPerWorld * (w - 1);
        for (int l = 1; l <= kLevelsPerWorld; ++l) {
            Level level;
            level.id = ++id;
            level.idWorld = w;
            level.idLevel = l;
            level.target = targetFor(id);
            for (int k = 1; k <= 3; ++k)  // (1.4 + k) * target in tenths, rounded half up
                level.starScores[static_cast<size_t>(k - 1)] =
                    (int64_t{level.target} * (14 + 10 * k) + 5) / 10;
            if (id == 1) level.starScores[0] = 69;
            world.levels.push_back(level);
        }
        out.push_back(std::move(world));
    }
    return out;
}

template <class Record>
bool flag(const Record* rec) {
    return rec && rec->isActive;
}

template <class T>
T member(const nlohmann::json& rec, const char* key, T fallback) {
    const auto it = rec.find(key);
    if (it == rec.end()) return fallback;
    if constexpr (std::is_same_v<T, bool>)
        return it->is_boolean() ? it->template get<bool>() : fallback;
    else
        return it->is_number_integer() ? it->template get<T>() : fallback;
}

// The members the game does not know, as they were read.
nlohmann::json unknownMembers(const nlohmann::json& rec, std::initializer_list<const char*> known) {
    nlohmann::json extra = nlohmann::json::object();
    for (const auto& [key, value] : rec.items())
        if (std::find_if(known.begin(), known.end(), [&](const char* k) { return key == k; }) == known.end())
            extra[key] = value;
    return extra;
}

int worldCount() {
    return static_cast<int>(worlds().size());
}

int levelCount(int world) {
    return world >= 1 && world <= worldCount()
               ? static_cast<int>(worlds()[static_cast<size_t>(world - 1)].levels.size())
               : 0;
}

}  // namespace

Progress& progress() {
    return game::global().progress;
}

WorldProgress* worldProgress(int world) {
    Progress& list = progress();
    if (world < 1 || static_cast<size_t>(world) > list.size()) return nullptr;
    return &list[static_cast<size_t>(world - 1)];
}

LevelProgress* levelProgress(int world, int level) {
    WorldProgress* w = worldProgress(world);
    if (!w || level < 1 || static_cast<size_t>(level) > w->level.size()) return nullptr;
    return &w->level[static_cast<size_t>(level - 1)];
}

nlohmann::json toJson(const Progress& progress) {
    nlohmann::json list = nlohmann::json::array();
    for (const WorldProgress& w : progress) {
        nlohmann::json levels = nlohmann::json::array();
        for (const LevelProgress& l : w.level) {
            nlohmann::json rec = l.extra.is_object() ? l.extra : nlohmann::json::object();
            rec["idWorld"] = l.idWorld;
            rec["idLevel"] = l.idLevel;
            rec["isActive"] = l.isActive;
            rec["star"] = l.star;
            rec["score"] = l.score;
            levels.push_back(std::move(rec));
        }
        nlohmann::json rec = w.extra.is_object() ? w.extra : nlohmann::json::object();
        rec["isActive"] = w.isActive;
        rec["level"] = std::move(levels);
        list.push_back(std::move(rec));
    }
    return list;
}

Progress fromJson(const nlohmann::json& list) {
    Progress out;
    if (!list.is_array()) return out;
    for (const auto& w : list) {
        if (!w.is_object()) continue;
        WorldProgress world;
        world.isActive = member(w, "isActive", false);
        world.extra = unknownMembers(w, {"isActive", "level"});
        if (const auto it = w.find("level"); it != w.end() && it->is_array())
            for (const auto& l : *it) {
                if (!l.is_object()) continue;
                LevelProgress level;
                level.idWorld = member(l, "idWorld", 0);
                level.idLevel = member(l, "idLevel", 0);
                level.isActive = member(l, "isActive", false);
                level.star = member(l, "star", 0);
                level.score = member<int64_t>(l, "score", 0);
                level.extra = unknownMembers(l, {"idWorld", "idLevel", "isActive", "star", "score"});
                world.level.push_back(std::move(level));
            }
        out.push_back(std::move(world));
    }
    return out;
}

const std::vector<World>& worlds() {
    static const std::vector<World> catalogue = build();
    return catalogue;
}

int totalLevels() {
    int total = 0;
    for (const auto& w : worlds()) total += static_cast<int>(w.levels.size());
    return total;
}

const Level* find(int world, int level) {
    if (level < 1 || level > levelCount(world)) return nullptr;
    return &worlds()[static_cast<size_t>(world - 1)].levels[static_cast<size_t>(level - 1)];
}

std::vector<int> shape() {
    std::vector<int> out;
    for (const auto& w : worlds()) out.push_back(static_cast<int>(w.levels.size()));
    return out;
}

int starsFor(const Level& level, int64_t score) {
    for (int k = 3; k >= 1; --k)
        if (score >= level.starScores[static_cast<size_t>(k - 1)]) return k;
    return 0;
}

int starSum(int world) {
    int sum = 0;
    for (int w = 1; w <= world && w <= worldCount(); ++w)
        for (int l = 1; l <= levelCount(w); ++l)
            if (const auto* rec = levelProgress(w, l)) sum += rec->star;
    return sum;
}

bool openWorldIfEarned(int world) {
    if (world < 1 || world > worldCount()) return false;
    WorldProgress* rec = worldProgress(world);
    if (flag(rec)) return true;
    if (worlds()[static_cast<size_t>(world - 1)].starsToOpen > starSum(world)) return false;
    if (rec) rec->isActive = true;
    if (auto* first = levelProgress(world, 1)) first->isActive = true;
    return rec != nullptr;
}

int recordWin(int world, int level, int64_t score) {
    const Level* entry = find(world, level);
    if (!entry) return 0;
    const int stars = starsFor(*entry, score);
    if (auto* rec = levelProgress(world, level)) {
        if (stars > rec->star) rec->star = stars;
        if (score > rec->score) rec->score = score;
    }
    if (level < levelCount(world))
        if (auto* next = levelProgress(world, level + 1)) next->isActive = true;
    if (world < worldCount()) openWorldIfEarned(world + 1);
    return stars;
}

bool isLastLevel(int world, int level) {
    return world == worldCount() && level == levelCount(world) && level > 0;
}

std::optional<Position> nextLevel(int world, int level) {
    if (level < levelCount(world)) return Position{world, level + 1};
    if (world < worldCount() && worlds()[static_cast<size_t>(world)].starsToOpen <= starSum(world + 1))
        return Position{world + 1, 1};
    return std::nullopt;
}

StartPosition startPosition() {
    const auto& g = game::global();
    StartPosition pos;
    if (g.World) {
        pos.world = *g.World;
    } else {
        pos.world = 1;
        for (int w = 1; w <= worldCount() && flag(worldProgress(w)); ++w) pos.world = w;
    }
    if (g.Level) {
        pos.level = *g.Level;
    } else {
        pos.level = 1;
        for (int l = 1; l <= levelCount(pos.world) && flag(levelProgress(pos.world, l)); ++l) pos.level = l;
    }
    pos.page = (std::max(pos.level, 1) + 7) / 8;
    return pos;
}

}  // namespace level_catalogue
