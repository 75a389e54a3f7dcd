// The saved records: start-up load with repair and reconciliation, the defaults, the saves and the reset;
// and the number and focus helpers.
#include "game/saved_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/json_files.h"
#include "platform/runtime.h"
#include "game/level_catalogue.h"

namespace saved_state {

using nlohmann::json;

namespace {

using Member = std::variant<bool game::Setting::*, double game::Setting::*, std::string game::Setting::*>;

// One table for both directions, so a member added to the settings cannot be saved but never read.
const std::pair<const char*, Member> kSettingMembers[] = {
    {"isMusic", &game::Setting::isMusic},     {"volumeMusic", &game::Setting::volumeMusic},
    {"isSound", &game::Setting::isSound},     {"volumeSound", &game::Setting::volumeSound},
    {"language", &game::Setting::language},   {"isVibrate", &game::Setting::isVibrate},
    {"isGamepad", &game::Setting::isGamepad},
};

const Member* findSettingMember(const std::string& name) {
    for (const auto& [key, member] : kSettingMembers)
        if (name == key) return &member;
    return nullptr;
}

// True when the value had the member's type and was taken.
bool assignSetting(game::Setting& setting, const Member& member, const json& value) {
    return std::visit(
        [&](auto ptr) {
            using T = std::remove_reference_t<decltype(setting.*ptr)>;
            if constexpr (std::is_same_v<T, bool>) {
                if (!value.is_boolean()) return false;
                setting.*ptr = value.get<bool>();
            } else if constexpr (std::is_same_v<T, double>) {
                if (!value.is_number()) return false;
                setting.*ptr = std::clamp(value.get<double>(), 0.0, 1.0);
            } else {
                if (!value.is_string()) return false;
                setting.*ptr = value.get<std::string>();
            }
            return true;
        },
        member);
}

// Older saves of an empty record hold an empty list; anything else that is not an object has nothing the
// game could read.
std::optional<json> asRecord(std::optional<json> value, const std::string& file) {
    if (!value) return std::nullopt;
    if (value->is_object()) return value;
    if (value->is_array() && value->empty()) return json::object();
    std::fprintf(stderr, "%s holds no record; using the defaults\n", file.c_str());
    return std::nullopt;
}

// Anything at the name is read, so that a file the game cannot open is moved aside before the save.
bool savedFileIsThere(const std::string& file) {
    return platform::Runtime::current().files().exists(file, platform::BaseDir::Documents);
}

std::optional<json> readRecord(const std::string& file) {
    if (!savedFileIsThere(file)) return std::nullopt;
    return asRecord(json_files::loadJsonFile(file), file);
}

json defaultLevel(int world, int level) {
    return {{"idWorld", world},
            {"idLevel", level},
            {"isActive", world == 1 && level == 1},
            {"star", 0},
            {"score", 0}};
}

json defaultWorld(int world) {
    return {{"isActive", world == 1}, {"level", json::array()}};
}

// A whole number from a saved value that may have been written as a fraction or as text.
std::optional<int64_t> wholeNumber(const json& v) {
    constexpr auto kMax = std::numeric_limits<int64_t>::max();
    if (v.is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), kMax));
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        if (d >= 9.2e18) return kMax;
        if (d <= -9.2e18) return -kMax;
        return std::llround(d);
    }
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        int64_t n = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) return n;
    }
    return std::nullopt;
}

// Sets a member that is missing or unusable to what can be read from it, else to the fallback, and says so
// on the console. True when it had to.
bool repairMember(json& rec, const char* key, const json& repaired, int world, int level) {
    const json was = rec.contains(key) ? rec[key] : json("missing");
    rec[key] = repaired;
    std::fprintf(stderr, "saved progress, world %d level %d: %s %s repaired to %s\n", world, level, key,
                 was.dump().c_str(), repaired.dump().c_str());
    return true;
}

// Repairs a saved level record in place; returns whether anything had to change. Values that are usable stay
// as saved, negative scores included; members the game does not know stay as they are. The ids must name the
// record's own place: the level select plays the level they name.
bool repairLevel(json& rec, int world, int level) {
    bool repaired = false;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    auto whole = [&](const char* key, int64_t lowest, int64_t highest, int64_t fallback) {
        const auto it = rec.find(key);
        const bool tooLarge = it != rec.end() && it->is_number_unsigned() &&
                              it->get<uint64_t>() > static_cast<uint64_t>(highest);
        if (it != rec.end() && it->is_number_integer() && !tooLarge) {
            const int64_t v = it->get<int64_t>();
            if (v >= lowest && v <= highest) return;
        }
        const auto read = it != rec.end() ? wholeNumber(*it) : std::nullopt;
        repaired |=
            repairMember(rec, key, std::clamp(read.value_or(fallback), lowest, highest), world, level);
    };
    whole("idWorld", world, world, world);
    whole("idLevel", level, level, level);
    whole("star", 0, game::Global::MAX_STAR, 0);
    whole("score", -kMax, kMax, 0);
    if (!rec.contains("isActive") || !rec["isActive"].is_boolean())
        repaired |= repairMember(rec, "isActive", defaultLevel(world, level)["isActive"], world, level);
    return repaired;
}

int levelCount(const std::vector<int>& shape, size_t w) {
    return std::max(shape[w], 0);
}

}  // namespace

json settingToJson(const game::Setting& setting) {
    json record = setting.extra.is_object() ? setting.extra : json::object();
    for (const auto& [key, member] : kSettingMembers)
        std::visit([&](auto ptr) { record[key] = setting.*ptr; }, member);
    return record;
}

void mergeSetting(game::Setting& setting, const json& record) {
    if (!record.is_object()) return;
    if (!setting.extra.is_object()) setting.extra = json::object();
    for (const auto& [key, value] : record.items()) {
        if (const Member* member = findSettingMember(key)) {
            if (!assignSetting(setting, *member, value))
                std::fprintf(stderr, "setting %s has the wrong type; keeping %s\n", key.c_str(),
                             settingToJson(setting)[key].dump().c_str());
        } else {
            setting.extra[key] = value;
        }
    }
}

level_catalogue::Progress defaultProgress() {
    return defaultProgress(level_catalogue::shape());
}

level_catalogue::Progress defaultProgress(const std::vector<int>& shape) {
    json worlds = json::array();
    for (size_t w = 0; w < shape.size(); ++w) {
        json world = defaultWorld(static_cast<int>(w + 1));
        for (int l = 1; l <= levelCount(shape, w); ++l)
            world["level"].push_back(defaultLevel(static_cast<int>(w + 1), l));
        worlds.push_back(std::move(world));
    }
    return level_catalogue::fromJson(worlds);
}

// Anything that must be made up takes the value the default progress has in its place: closed, except
// world 1 and its level 1, so that no damaged or early file can lock the player out of the game.
level_catalogue::Progress fitSavedProgress(const json& saved, const std::vector<int>& shape) {
    if (!saved.is_array()) {
        std::fprintf(stderr, "saved progress is not a list of worlds; using the default progress\n");
        return defaultProgress(shape);
    }
    int repaired = 0;
    json worlds = json::array();
    for (size_t w = 0; w < shape.size(); ++w) {
        const int worldNo = static_cast<int>(w + 1);
        const bool savedWorld = w < saved.size();
        json world = savedWorld && saved[w].is_object() ? saved[w] : defaultWorld(worldNo);
        if (savedWorld && !saved[w].is_object()) ++repaired;
        if (!world.contains("isActive") || !world["isActive"].is_boolean()) {
            world["isActive"] = worldNo == 1;
            ++repaired;
        }
        const json none = json::array();
        const bool hasList = world.contains("level") && world["level"].is_array();
        if (!hasList && world.contains("level")) ++repaired;
        const json& levels = hasList ? world["level"] : none;
        json out = json::array();
        for (int l = 1; l <= levelCount(shape, w); ++l) {
            const size_t i = static_cast<size_t>(l - 1);
            if (i < levels.size() && levels[i].is_object()) {
                json rec = levels[i];
                if (repairLevel(rec, worldNo, l)) ++repaired;
                out.push_back(std::move(rec));
            } else {
                if (i < levels.size()) ++repaired;
                out.push_back(defaultLevel(worldNo, l));
            }
        }
        world["level"] = std::move(out);
        worlds.push_back(std::move(world));
    }
    if (repaired > 0) std::fprintf(stderr, "saved progress: %d unreadable entries rebuilt\n", repaired);
    return level_catalogue::fromJson(worlds);
}

void loadSavedState() {
    loadSavedState(level_catalogue::shape());
}

void loadSavedState(const std::vector<int>& shape) {
    game::Global& g = game::global();
    platform::Runtime::current().files().removeStaleTemporaries();
    if (auto rec = readRecord(g.settingFile)) mergeSetting(g.setting, *rec);
    saveSettings();

    if (auto rec = readRecord(g.datagameFile)) {
        if (!g.DataGame.is_object()) g.DataGame = json::object();
        for (const auto& [key, value] : rec->items()) {
            // The name box can only offer a text again.
            if (key == "Username" && !value.is_string()) {
                std::fprintf(stderr, "%s: Username is not a text; dropped\n", g.datagameFile.c_str());
                continue;
            }
            g.DataGame[key] = value;
        }
    }
    saveGameData();

    g.progress = defaultProgress(shape);
    if (savedFileIsThere(g.levelFile))
        if (auto saved = json_files::loadJsonFile(g.levelFile))
            g.progress = fitSavedProgress(*saved, shape);
    saveProgress(&g.progress);
}

bool saveAll() {
    bool ok = saveSettings();
    ok = saveGameData() && ok;
    return saveProgress(&game::global().progress) && ok;
}

bool saveSettings() {
    const game::Global& g = game::global();
    return json_files::saveJsonFile(settingToJson(g.setting), g.settingFile);
}

bool saveGameData() {
    const game::Global& g = game::global();
    return json_files::saveJsonFile(g.DataGame, g.datagameFile);
}

bool saveProgress(const level_catalogue::Progress* list) {
    if (!list) return false;
    return json_files::saveJsonFile(level_catalogue::toJson(*list), game::global().levelFile);
}

void resetSettings() {
    game::Global& g = game::global();
    const game::Setting fresh;
    g.setting.isMusic = fresh.isMusic;
    g.setting.volumeMusic = g.music_volume_max;
    g.setting.isSound = fresh.isSound;
    g.setting.volumeSound = g.sound_volume_max;
    g.setting.language = fresh.language;
    g.setting.isVibrate = fresh.isVibrate;
}

void resetGameData() {
    game::global().DataGame = json::object();
}

bool resetSavedData() {
    return resetSavedData(level_catalogue::shape());
}

bool resetSavedData(const std::vector<int>& shape) {
    game::global().progress = defaultProgress(shape);
    resetSettings();
    resetGameData();
    return saveAll();
}

std::string formatNumber(std::optional<int64_t> number, std::optional<int> width) {
    if (!number || !width) return "";
    std::string text = std::to_string(*number);
    if (*width > static_cast<int>(text.size()))
        text.insert(0, static_cast<size_t>(*width) - text.size(), '0');
    return text;
}

int stepButtonIndex(int current, int count, std::string_view direction, bool clamp) {
    if (!game::application().cursor.isShown() || count < 1) return current;
    // An index left beyond the ends (the list shrank) steps as if it stood at that end.
    current = std::clamp(current, 1, count);
    if (direction == "next") return current >= count ? (clamp ? count : 1) : current + 1;
    return current <= 1 ? (clamp ? 1 : count) : current - 1;
}

}  // namespace saved_state
