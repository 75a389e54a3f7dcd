// The game's resource and documents directories, and the one crash-safe way to write a file.
#include "platform/files.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>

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

}  // namespace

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
    auto p = path(name, base);
    std::error_code ec;
    if (!p || !fs::is_regular_file(*p, ec)) return std::nullopt;
    std::ifstream in(*p, std::ios::binary);
    if (!in) return std::nullopt;
    std::string out;
    char buf[1 << 16];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) out.append(buf, static_cast<size_t>(in.gcount()));
    if (in.bad()) return std::nullopt;
    return out;
}

std::optional<nlohmann::json> Files::readJson(const std::string& name, BaseDir base) const {
    auto text = read(name, base);
    if (!text) return std::nullopt;
    nlohmann::json j = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) {
        std::fprintf(stderr, "Files: %s is not valid JSON\n", name.c_str());
        return std::nullopt;
    }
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

fs::path Files::defaultDocumentsDir() {
    if (char* pref = SDL_GetPrefPath("Gemfall", "Gemfall")) {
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

}  // namespace platform
