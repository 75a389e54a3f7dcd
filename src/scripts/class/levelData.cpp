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
#include "scripts/class/levelData.h"

#include <algorithm>
#include <cmath>

#include "global.h"

namespace levelData {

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
        world.target_star = w == 1 ? kFirstWorldStars : kStarsPerEarlierLevel * kLevelsPerWorld * (w - 1);
        for (int l = 1; l <= kLevelsPerWorld; ++l) {
            Level level;
            level.id = ++id;
            level.idWorld = w;
            level.idLevel = l;
            level.target = targetFor(id);
            for (int k = 1; k <= 3; ++k)  // (1.4 + k) * target in tenths, rounded half up
                level.star[static_cast<size_t>(k - 1)] = (int64_t{level.target} * (14 + 10 * k) + 5) / 10;
            if (id == 1) level.star[0] = 69;
            world.level.push_back(level);
        }
        out.push_back(std::move(world));
    }
    return out;
}

// The progress record of a world / level, or nullptr when the saved progress has no such entry.
nlohmann::json* worldProgress(int world) {
    auto& list = game::global().levelData;
    if (!list.is_array() || world < 1 || static_cast<size_t>(world) > list.size()) return nullptr;
    auto& rec = list[static_cast<size_t>(world - 1)];
    return rec.is_object() ? &rec : nullptr;
}

nlohmann::json* levelProgress(int world, int level) {
    nlohmann::json* w = worldProgress(world);
    if (!w || !w->contains("level") || !(*w)["level"].is_array()) return nullptr;
    auto& levels = (*w)["level"];
    if (level < 1 || static_cast<size_t>(level) > levels.size()) return nullptr;
    auto& rec = levels[static_cast<size_t>(level - 1)];
    return rec.is_object() ? &rec : nullptr;
}

int64_t number(const nlohmann::json& rec, const char* key) {
    auto it = rec.find(key);
    return it != rec.end() && it->is_number() ? it->get<int64_t>() : 0;
}

bool flag(const nlohmann::json* rec) {
    if (!rec) return false;
    auto it = rec->find("isActive");
    return it != rec->end() && it->is_boolean() && it->get<bool>();
}

int worldCount() {
    return static_cast<int>(worlds().size());
}

int levelCount(int world) {
    return world >= 1 && world <= worldCount()
               ? static_cast<int>(worlds()[static_cast<size_t>(world - 1)].level.size())
               : 0;
}

}  // namespace

const std::vector<World>& worlds() {
    static const std::vector<World> catalogue = build();
    return catalogue;
}

int totalLevels() {
    int total = 0;
    for (const auto& w : worlds()) total += static_cast<int>(w.level.size());
    return total;
}

const Level* find(int world, int level) {
    if (level < 1 || level > levelCount(world)) return nullptr;
    return &worlds()[static_cast<size_t>(world - 1)].level[static_cast<size_t>(level - 1)];
}

std::vector<int> shape() {
    std::vector<int> out;
    for (const auto& w : worlds()) out.push_back(static_cast<int>(w.level.size()));
    return out;
}

int starsFor(const Level& level, int64_t score) {
    for (int k = 3; k >= 1; --k)
        if (score >= level.star[static_cast<size_t>(k - 1)]) return k;
    return 0;
}

int starSum(int world) {
    int sum = 0;
    for (int w = 1; w <= world && w <= worldCount(); ++w)
        for (int l = 1; l <= levelCount(w); ++l)
            if (const auto* rec = levelProgress(w, l)) sum += static_cast<int>(number(*rec, "star"));
    return sum;
}

bool unlockTest(int world) {
    if (world < 1 || world > worldCount()) return false;
    nlohmann::json* rec = worldProgress(world);
    if (flag(rec)) return true;
    if (worlds()[static_cast<size_t>(world - 1)].target_star > starSum(world)) return false;
    if (rec) (*rec)["isActive"] = true;
    if (auto* first = levelProgress(world, 1)) (*first)["isActive"] = true;
    return rec != nullptr;
}

int recordWin(int world, int level, int64_t score) {
    const Level* entry = find(world, level);
    if (!entry) return 0;
    const int stars = starsFor(*entry, score);
    if (auto* rec = levelProgress(world, level)) {
        if (stars > number(*rec, "star")) (*rec)["star"] = stars;
        if (score > number(*rec, "score")) (*rec)["score"] = score;
    }
    if (level < levelCount(world))
        if (auto* next = levelProgress(world, level + 1)) (*next)["isActive"] = true;
    if (world < worldCount()) unlockTest(world + 1);
    return stars;
}

bool isLastLevel(int world, int level) {
    return world == worldCount() && level == levelCount(world) && level > 0;
}

std::optional<Position> nextLevel(int world, int level) {
    if (level < levelCount(world)) return Position{world, level + 1};
    if (world < worldCount() && worlds()[static_cast<size_t>(world)].target_star <= starSum(world + 1))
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

}  // namespace levelData
