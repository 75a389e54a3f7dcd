// The game's two directories: read-only resources and the player's documents, with crash-safe saves.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class BaseDir { Resource, Documents };

// Replaces target with contents so that a crash or a failure at any point leaves either the old file or the
// new one, never a mix: a temporary file in the same directory is written, flushed to disk and renamed over
// the target, then the directory itself is flushed. Returns false on any failure; a failure before the
// rename leaves the old file as it was and removes the temporary file.
bool atomicWrite(const std::filesystem::path& target, std::string_view contents);

// Parses JSON text; a discarded value when it is not JSON or nests deeper than kMaxJsonDepth, since copying
// and freeing a value recurse once per level and a hostile file would overflow the stack.
constexpr int kMaxJsonDepth = 100;
nlohmann::json parseJson(std::string_view text);

// What can still be read of a damaged JSON text: ill-formed UTF-8 becomes U+FFFD, and a text cut short or
// broken keeps every value that was whole before the break, with its open arrays and objects closed there
// (a key whose value was cut off is left out). Nesting past kMaxJsonDepth ends the reading as a break does.
// A discarded value when not even the outermost value began.
nlohmann::json salvageJson(std::string_view text);

class Files {
  public:
    // Creates documentsDir when it is missing; if that fails, saves simply return false later.
    Files(std::filesystem::path resourceDir, std::filesystem::path documentsDir);

    const std::filesystem::path& resourceDir() const { return resourceDir_; }
    const std::filesystem::path& documentsDir() const { return documentsDir_; }
    void setDocumentsDir(std::filesystem::path dir);

    // The full path of a relative name, or nullopt for a name that could reach outside the directory
    // (absolute, with a root name, with a ".." part) or that names nothing (empty, "."). Names come from
    // game code and from the web server, so every access goes through here.
    std::optional<std::filesystem::path> path(const std::string& name, BaseDir base) const;

    bool exists(const std::string& name, BaseDir base) const;
    // nullopt when the file is missing, not a regular file, unreadable or larger than kMaxReadBytes. A
    // documents file that is there but cannot be read (a directory, a device, no permission) is moved aside
    // to NAME.unreadable, so that the save which follows cannot overwrite what may still be the player's.
    static constexpr size_t kMaxReadBytes = 4 * 1024 * 1024;
    std::optional<std::string> read(const std::string& name, BaseDir base) const;
    // nullopt when read() gives nothing or the text is not JSON within parseJson's depth. A documents file
    // that is there but damaged (cut short, not JSON, ill-formed UTF-8, larger than kMaxReadBytes) may be the
    // only copy of what the player had, and the save that follows would replace it: its first kMaxReadBytes
    // bytes are kept in NAME.damaged first (one copy, replacing an older one).
    std::optional<nlohmann::json> readJson(const std::string& name, BaseDir base) const;
    // readJson() of a documents record that a repair fits to what the game needs: a damaged one gives what
    // can still be read of it (see salvageJson), nullopt only when nothing can.
    std::optional<nlohmann::json> readSavedRecord(const std::string& name) const;

    // Saves into the documents directory through atomicWrite.
    bool save(const std::string& name, std::string_view contents);
    bool saveJson(const std::string& name, const nlohmann::json& j);
    // Removes a file of the documents directory; true only when a file was there and is now gone.
    bool remove(const std::string& name);
    // Removes what a killed save or download left in the documents directory: the temporary files of
    // atomicWrite and the partial files of downloads. Only for start-up, before anything is written.
    void removeStaleTemporaries();

    // Where the game reads its resources: the installed folder (GEMFALL_INSTALLED_RESOURCES, taken from the
    // program's own folder) when the program runs from an installation, else the build's GEMFALL_RESOURCE_DIR.
    // Found from the program's place rather than a fixed path, so that an installation anywhere (a package
    // unpacked into a scratch root, a prefix of the player's own) reads its own files and never the build's.
    static std::filesystem::path defaultResourceDir();
    static std::filesystem::path resourceDirFor(const std::filesystem::path& programDir);
    // The per-user directory the platform gives the game ("gemfall" in the user's data directory, beside
    // the scores of a local gemfall-service), or a directory under the system's temporary directory when it
    // gives none.
    static std::filesystem::path defaultDocumentsDir();
    // Where versions before it kept the player's files: "Gemfall/Gemfall" in the same data directory.
    static std::filesystem::path formerDocumentsDir(const std::filesystem::path& documentsDir);
    // Brings the files an earlier version kept in `from` into `to`. Each entry that `to` lacks is moved
    // there (copied and then removed when the two lie on different file systems); one that `to` already
    // holds, or that cannot be moved, stays where it was, untouched, with one line saying so. `from`, and
    // its parent when that is left empty, are removed once nothing is left in them.
    static void moveDocuments(const std::filesystem::path& from, const std::filesystem::path& to);

  private:
    const std::filesystem::path& dirOf(BaseDir base) const;
    // read() that keeps the first kMaxReadBytes bytes of a larger file and says so in tooLarge.
    std::optional<std::string> readUpToCap(const std::string& name, BaseDir base, bool& tooLarge) const;
    std::optional<nlohmann::json> readJsonKeepingDamage(const std::string& name, BaseDir base,
                                                        bool salvage) const;

    std::filesystem::path resourceDir_;
    std::filesystem::path documentsDir_;
};

}  // namespace platform
