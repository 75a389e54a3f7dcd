// Picks the storage backend from the database address.
#include "storage.h"

namespace service {

// Chooses a backend by the prefix of the address alone; the same prefix test tells Service whether
// other instances may be writing scores.
bool isSharedDatabase(const std::string& url) {
    return url.starts_with("postgresql://") || url.starts_with("postgres://");
}

std::unique_ptr<Storage> openStorage(const std::string& url, std::string& error) {
    // "sqlite:" has seven characters, so sqlite:data/s.db opens data/s.db.
    if (url.starts_with("sqlite:")) return openSqlite(url.substr(7), error);
    if (isSharedDatabase(url)) return openPostgres(url, error);
    error = "unknown database address (want sqlite:PATH or postgresql://...): " + url;
    return nullptr;
}

}  // namespace service
