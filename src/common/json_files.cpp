// Reading and writing the game's JSON records through the engine's files, whose saves are crash-safe.
#include "common/json_files.h"

#include <cstdio>
#include <fstream>

#include "platform/runtime.h"

namespace json_files {

namespace {

platform::Files& files() {
    return platform::Runtime::current().files();
}

}  // namespace

bool fileExists(const std::string& name, platform::BaseDir base) {
    auto path = files().path(name, base);
    if (!path) return false;
    std::error_code ec;
    // The error_code overload turns a file system error into false instead of an exception.
    // Directories are ruled out here because some platforms let a stream open them.
    if (!std::filesystem::is_regular_file(*path, ec)) return false;
    std::ifstream in(*path, std::ios::binary);
    return in.is_open();
}

bool saveJsonFile(const nlohmann::json& value, const std::string& name) {
    // Null and plain values are refused before the file is touched; an empty object or array still
    // counts as a table and is written.
    if (!value.is_object() && !value.is_array()) return false;
    return files().saveJson(name, value);
}

std::optional<nlohmann::json> loadJsonFile(const std::string& name, platform::BaseDir base) {
    if (!files().exists(name, base)) {
        std::fprintf(stderr, "%s file not found\n", name.c_str());
        return std::nullopt;
    }
    // Documents hold the records saveJsonFile writes, so they take the saved-record reader; other
    // directories are read as plain JSON.
    return base == platform::BaseDir::Documents ? files().readSavedRecord(name)
                                                : files().readJson(name, base);
}

}  // namespace json_files
