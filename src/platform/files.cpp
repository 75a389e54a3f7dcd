// The game's resource and documents directories, and the one crash-safe way to write a file.
#include "platform/files.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

void report(const char* what, const fs::path& target, int err) {
    std::fprintf(stderr, "Files: %s %s failed: %s\n", what, target.c_str(), std::strerror(err));
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Without this the rename itself may still be lost on power failure. Some file systems cannot flush a
// directory (EINVAL); the rename is as safe there as it can be made.
bool syncDirectory(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int rc = ::fsync(fd);
    int err = errno;
    ::close(fd);
    if (rc != 0 && err != EINVAL) {
        errno = err;
        return false;
    }
    return true;
}

// Deeper nesting than the limit is found by a scan of the brackets outside strings, before the parser
// builds anything.
bool nestsWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// The two names a killed writer leaves: atomicWrite's ".NAME.tmp-XXXXXX" and a download's "NAME.N.part".
bool isStaleTemporaryName(const std::string& leaf) {
    auto allOf = [](std::string_view s, auto pred) {
        return !s.empty() &&
               std::all_of(s.begin(), s.end(), [&](char c) { return pred(static_cast<unsigned char>(c)); });
    };
    const size_t tmp = leaf.rfind(".tmp-");
    if (leaf.size() > 1 && leaf[0] == '.' && tmp != std::string::npos && tmp > 1 && leaf.size() - tmp == 11 &&
        allOf(std::string_view(leaf).substr(tmp + 5), [](int c) { return std::isalnum(c) != 0; }))
        return true;
    constexpr std::string_view kPart = ".part";
    if (leaf.size() <= kPart.size() || !leaf.ends_with(kPart)) return false;
    std::string_view stem = std::string_view(leaf).substr(0, leaf.size() - kPart.size());
    const size_t dot = stem.rfind('.');
    return dot != std::string_view::npos && dot > 0 &&
           allOf(stem.substr(dot + 1), [](int c) { return std::isdigit(c) != 0; });
}

// A file that exists may still hold the only copy of the player's progress; a fresh save must not replace
// it. The first free name of NAME.unreadable, NAME.unreadable.2, ... takes it.
void setAside(const fs::path& p) {
    for (int n = 1; n <= 100; ++n) {
        fs::path aside = p;
        aside += n == 1 ? std::string(".unreadable") : ".unreadable." + std::to_string(n);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(aside, ec))) continue;
        fs::rename(p, aside, ec);
        if (ec) {
            report("moving aside the unreadable", p, ec.value());
        } else {
            std::fprintf(stderr, "Files: %s cannot be read; moved aside to %s\n", p.c_str(), aside.c_str());
        }
        return;
    }
}

// Each byte that does not belong to a well-formed sequence becomes U+FFFD, which the JSON reader accepts.
std::string withWellFormedUtf8(std::string_view text) {
    auto continuation = [&](size_t i) {
        return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        if (b < 0x80) {
            length = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = continuation(i + 1) ? 2 : 0;
        } else if (b >= 0xE0 && b <= 0xEF && continuation(i + 1) && continuation(i + 2)) {
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            const bool overlong = b == 0xE0 && b1 < 0xA0, surrogate = b == 0xED && b1 > 0x9F;
            length = overlong || surrogate ? 0 : 3;
        } else if (b >= 0xF0 && b <= 0xF4 && continuation(i + 1) && continuation(i + 2) &&
                   continuation(i + 3)) {
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            const bool overlong = b == 0xF0 && b1 < 0x90, beyond = b == 0xF4 && b1 > 0x8F;
            length = overlong || beyond ? 0 : 4;
        }
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

// Builds the value as the reader goes, so that a break leaves every value that was whole before it in place.
class SalvagingBuilder {
  public:
    using json = nlohmann::json;

    json result() { return began_ ? std::move(root_) : json(json::value_t::discarded); }

    bool null() { return put(nullptr) != nullptr; }
    bool boolean(bool v) { return put(v) != nullptr; }
    bool number_integer(json::number_integer_t v) { return put(v) != nullptr; }
    bool number_unsigned(json::number_unsigned_t v) { return put(v) != nullptr; }
    bool number_float(json::number_float_t v, const json::string_t&) { return put(v) != nullptr; }
    bool string(json::string_t& v) { return put(std::move(v)) != nullptr; }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool key(json::string_t& k) {
        key_ = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  private:
    // Where the value went, or nullptr once the outermost value is complete. Only the last member of an open
    // container can itself be open, so a push never moves a container that is still on the stack.
    json* put(json&& v) {
        if (open_.empty()) {
            if (began_) return nullptr;
            began_ = true;
            root_ = std::move(v);
            return &root_;
        }
        json& top = *open_.back();
        if (top.is_array()) {
            top.push_back(std::move(v));
            return &top.back();
        }
        json& slot = top[key_];
        slot = std::move(v);
        return &slot;
    }
    bool open(json&& container) {
        if (open_.size() >= static_cast<size_t>(kMaxJsonDepth)) return false;
        json* at = put(std::move(container));
        if (!at) return false;
        open_.push_back(at);
        return true;
    }
    bool close() {
        if (!open_.empty()) open_.pop_back();
        return true;
    }

    json root_;
    bool began_ = false;
    std::vector<json*> open_;
    std::string key_;
};
}  // namespace

nlohmann::json parseJson(std::string_view text) {
    if (!nestsWithin(text, kMaxJsonDepth)) return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

nlohmann::json salvageJson(std::string_view text) {
    const std::string wellFormed = withWellFormedUtf8(text);
    SalvagingBuilder builder;
    nlohmann::json::sax_parse(wellFormed, &builder, nlohmann::json::input_format_t::json, /*strict=*/true);
    return builder.result();
}

bool atomicWrite(const fs::path& target, std::string_view contents) {
    if (target.filename().empty()) {
        report("write", target, EISDIR);
        return false;
    }
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    // Hidden and in the same directory, so the rename never crosses file systems.
    std::string leaf = ".";
    leaf.append(target.filename().string()).append(".tmp-XXXXXX");
    std::string temp = (dir / leaf).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        report("creating a temporary file for", target, errno);
        return false;
    }
    auto fail = [&](const char* what) {
        int err = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        report(what, target, err);
        return false;
    };
    if (!writeAll(fd, contents)) return fail("writing");
    if (::fsync(fd) != 0) return fail("flushing");
    int rc = ::close(fd);
    fd = -1;
    if (rc != 0) return fail("closing");
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail("renaming over");
    if (!syncDirectory(dir)) {
        // The new contents are in place; only their survival of a power cut is in doubt.
        report("flushing the directory of", target, errno);
        return false;
    }
    return true;
}

Files::Files(fs::path resourceDir, fs::path documentsDir) : resourceDir_(std::move(resourceDir)) {
    setDocumentsDir(std::move(documentsDir));
}

void Files::setDocumentsDir(fs::path dir) {
    documentsDir_ = std::move(dir);
    std::error_code ec;
    fs::create_directories(documentsDir_, ec);
    if (ec) report("creating", documentsDir_, ec.value());
}

const fs::path& Files::dirOf(BaseDir base) const {
    return base == BaseDir::Resource ? resourceDir_ : documentsDir_;
}

std::optional<fs::path> Files::path(const std::string& name, BaseDir base) const {
    if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
    fs::path rel(name);
    if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return std::nullopt;
    bool namesSomething = false;
    for (const fs::path& part : rel) {
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") namesSomething = true;
    }
    if (!namesSomething) return std::nullopt;
    return dirOf(base) / rel;
}

bool Files::exists(const std::string& name, BaseDir base) const {
    auto p = path(name, base);
    std::error_code ec;
    return p && fs::exists(*p, ec);
}

std::optional<std::string> Files::read(const std::string& name, BaseDir base) const {
    bool tooLarge = false;
    auto text = readUpToCap(name, base, tooLarge);
    if (!tooLarge) return text;
    std::fprintf(stderr, "Files: %s is larger than %zu bytes; not read\n", name.c_str(), kMaxReadBytes);
    return std::nullopt;
}

std::optional<std::string> Files::readUpToCap(const std::string& name, BaseDir base, bool& tooLarge) const {
    tooLarge = false;
    auto p = path(name, base);
    if (!p) return std::nullopt;
    std::error_code ec;
    const fs::file_status there = fs::symlink_status(*p, ec);
    if (!fs::exists(there)) return std::nullopt;
    std::ifstream in;
    if (fs::is_regular_file(*p, ec)) in.open(*p, std::ios::binary);
    if (!in.is_open()) {
        if (base == BaseDir::Documents) setAside(*p);
        return std::nullopt;
    }
    std::string out;
    char buf[1 << 16];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        out.append(buf, static_cast<size_t>(in.gcount()));
        if (out.size() > kMaxReadBytes) {
            out.resize(kMaxReadBytes);
            tooLarge = true;
            return out;
        }
    }
    if (in.bad()) return std::nullopt;
    return out;
}

std::optional<nlohmann::json> Files::readJson(const std::string& name, BaseDir base) const {
    return readJsonKeepingDamage(name, base, /*salvage=*/false);
}

std::optional<nlohmann::json> Files::readSavedRecord(const std::string& name) const {
    return readJsonKeepingDamage(name, BaseDir::Documents, /*salvage=*/true);
}

std::optional<nlohmann::json> Files::readJsonKeepingDamage(const std::string& name, BaseDir base,
                                                           bool salvage) const {
    bool tooLarge = false;
    auto text = readUpToCap(name, base, tooLarge);
    if (!text) return std::nullopt;
    const char* damage = tooLarge ? "is larger than the 4 MiB a saved file may hold" : nullptr;
    if (!damage) {
        nlohmann::json j = parseJson(*text);
        if (!j.is_discarded()) return j;
        damage = "is not valid JSON";
    }
    if (base != BaseDir::Documents) {
        std::fprintf(stderr, "Files: %s %s; not read\n", name.c_str(), damage);
        return std::nullopt;
    }
    // The start-up repair saves over this file next, so what it holds is kept first.
    const fs::path copy = *path(name, base) += ".damaged";
    const bool kept = atomicWrite(copy, *text);
    nlohmann::json j = salvage ? salvageJson(*text) : nlohmann::json(nlohmann::json::value_t::discarded);
    std::fprintf(stderr, "Files: %s %s; %s%s\n", name.c_str(), damage,
                 kept ? ("a copy is kept in " + copy.filename().string() + "; ").c_str() : "",
                 j.is_discarded() ? "nothing in it could be read" : "what could be read of it is used");
    if (j.is_discarded()) return std::nullopt;
    return j;
}

bool Files::save(const std::string& name, std::string_view contents) {
    auto p = path(name, BaseDir::Documents);
    if (!p) {
        std::fprintf(stderr, "Files: refusing to save under the name \"%s\"\n", name.c_str());
        return false;
    }
    return atomicWrite(*p, contents);
}

bool Files::saveJson(const std::string& name, const nlohmann::json& j) {
    // Replace invalid UTF-8 rather than throw: a save must never take the game down.
    return save(name, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool Files::remove(const std::string& name) {
    auto p = path(name, BaseDir::Documents);
    std::error_code ec;
    return p && fs::remove(*p, ec);
}

void Files::removeStaleTemporaries() {
    std::error_code ec;
    for (fs::directory_iterator it(documentsDir_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string leaf = it->path().filename().string();
        std::error_code typeEc;
        if (!isStaleTemporaryName(leaf) || !it->is_regular_file(typeEc)) continue;
        std::error_code removeEc;
        if (fs::remove(it->path(), removeEc))
            std::fprintf(stderr, "Files: removed the stale %s\n", leaf.c_str());
    }
}

fs::path Files::resourceDirFor(const fs::path& programDir) {
    const fs::path installed = (programDir / GEMFALL_INSTALLED_RESOURCES).lexically_normal();
    std::error_code ec;
    // settings.json marks a resource folder: a stray empty folder of that name is not taken for one.
    if (!programDir.empty() && fs::is_regular_file(installed / "settings.json", ec)) return installed;
    return GEMFALL_RESOURCE_DIR;
}

fs::path Files::defaultResourceDir() {
    fs::path programDir;
    if (char* base = SDL_GetBasePath()) {
        programDir = base;
        SDL_free(base);
    }
    return resourceDirFor(programDir);
}

fs::path Files::defaultDocumentsDir() {
    if (char* pref = SDL_GetPrefPath("", "gemfall")) {
        fs::path dir(pref);
        SDL_free(pref);
        // SDL ends the path with a separator; drop it so the path compares and prints plainly.
        return dir.filename().empty() ? dir.parent_path() : dir;
    }
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) tmp = ".";
    return tmp / "Gemfall";
}

fs::path Files::formerDocumentsDir(const fs::path& documentsDir) {
    return documentsDir.parent_path() / "Gemfall" / "Gemfall";
}

namespace {

// Moves one entry; a rename first, a copy and removal across file systems.
bool moveEntry(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return true;
    fs::copy(from, to, fs::copy_options::recursive, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(to, ignored);  // a part copy would shadow the whole original next time
        return false;
    }
    fs::remove_all(from, ec);
    return true;
}

}  // namespace

void Files::moveDocuments(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::is_directory(from, ec) || fs::equivalent(from, to, ec)) return;
    fs::create_directories(to, ec);
    std::vector<fs::path> entries;  // listed first: the directory changes as they leave
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    for (const fs::path& entry : entries) {
        const fs::path target = to / entry.filename();
        std::error_code existsEc;
        if (fs::exists(fs::symlink_status(target, existsEc)))
            std::fprintf(stderr, "Files: %s kept where it was: %s already holds one\n",
                         entry.string().c_str(), to.string().c_str());
        else if (!moveEntry(entry, target))
            std::fprintf(stderr, "Files: %s could not be moved to %s\n", entry.string().c_str(),
                         to.string().c_str());
    }
    // remove() takes only empty directories; the parent goes only when it is no part of `to` (on a file
    // system that ignores case, "Gemfall" is the documents directory itself).
    if (fs::remove(from, ec) && !fs::equivalent(from.parent_path(), to, ec))
        fs::remove(from.parent_path(), ec);
}

}  // namespace platform
