// Picks the storage backend from the database address.
#include "storage.h"

#include <cstdio>

namespace service {

bool isSharedDatabase(const std::string& url) {
    return url.starts_with("postgresql://") || url.starts_with("postgres://");
}

std::unique_ptr<Storage> openStorage(const std::string& url, std::string& error) {
    // The prefix is seven characters long, so sqlite:data/s.db opens data/s.db.
    if (url.starts_with("sqlite:")) return openSqlite(url.substr(7), error);
    if (isSharedDatabase(url)) return openPostgres(url, error);
    error = "unknown database address (want sqlite:PATH or postgresql://...): " + url;
    return nullptr;
}

std::string outcomeText(const Submission& s) {
    switch (s.outcome) {
        case Outcome::Stored:
            // Proof::None and Proof::Recorded both read as unverified, so a row stored without
            // plays does too.
            return s.row.proof == Proof::Verified ? "listed" : "unverified";
        case Outcome::Repeat:
            return "repeat";
        case Outcome::Limited:
            return "limited";
        case Outcome::Duplicate:
            return "refused 409: These plays are already listed";
        case Outcome::Logged:
            return s.refusal;
        // The SQLite backend returns before writing its log for these two, so the empty text below
        // never reaches a line there.
        case Outcome::Admitted:
        case Outcome::Unavailable:
            break;
    }
    return "";
}

void FaultLog::report(const std::string& message) {
    std::lock_guard lock(mutex_);
    auto now = std::chrono::steady_clock::now();
    // Without written_, a first report could be held back when the steady clock itself began under
    // ten seconds ago. All messages share one window, and a held one leaves only its count:
    // reports at 0, 3, 8 and 12 s print the first, then the last with "2 more faults in the last
    // 12 s".
    if (written_ && now - last_ < std::chrono::seconds(10)) {
        ++held_;
        return;
    }
    std::string text = message;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (held_ > 0)
        std::fprintf(
            stderr, "%s: %s (%ld more faults in the last %lld s)\n", source_.c_str(), text.c_str(), held_,
            static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(now - last_).count()));
    else
        std::fprintf(stderr, "%s: %s\n", source_.c_str(), text.c_str());
    written_ = true;
    last_ = now;
    held_ = 0;
}

}  // namespace service
