// The moderator's commands, run on the service's own flags and config.
#include "moderation.h"

#include <cstdio>
#include <ctime>

#include "storage.h"
#include "text.h"

namespace service {

namespace {

constexpr int kDefaultSubmits = 50;
constexpr int kMaxSubmits = 100000;

std::string utcTime(int64_t at) {
    time_t t = static_cast<time_t>(at);
    tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "gemfall-service: %s\n", message.c_str());
    return 1;
}

}  // namespace

std::string moderationUsage() {
    return "usage: gemfall-service [--config FILE] [--database URL] moderate remove ROW_ID\n"
           "       gemfall-service [--config FILE] [--database URL] moderate submits ADDRESS [COUNT]\n";
}

int moderate(const Config& config, const std::vector<std::string>& args) {
    bool remove = args.size() == 2 && args[0] == "remove";
    bool submits = (args.size() == 2 || args.size() == 3) && args[0] == "submits";
    auto rowId = remove ? parseWholeNumber(args[1], INT64_MAX) : std::nullopt;
    auto count = submits && args.size() == 3 ? parseWholeNumber(args[2], kMaxSubmits)
                                             : std::optional<int64_t>(kDefaultSubmits);
    if ((!remove && !submits) || (remove && !rowId) || (submits && (!count || *count < 1))) {
        std::fputs(moderationUsage().c_str(), stderr);
        return 2;
    }
    std::string error;
    auto storage = openStorage(config.database, error);
    if (!storage) return fail(error);
    if (remove) {
        bool found = false;
        if (!storage->removeRow(*rowId, found)) return fail("the database cannot be reached");
        if (!found) return fail("no row " + args[1]);
        // Running instances drop it from their lists within a second or two: PostgreSQL's are read again
        // four times a second, and an SQLite service notices that another connection changed its file.
        std::printf("removed row %s and its plays\n", args[1].c_str());
        return 0;
    }
    std::vector<SubmitRecord> records;
    if (!storage->submitsOf(args[1], static_cast<int>(*count), records))
        return fail("the database cannot be reached");
    // Tabs between the fields: the outcome and the name can hold spaces.
    for (auto& r : records)
        std::printf("%s UTC\t%s\t%s\t%s\t%lld\n", utcTime(r.at).c_str(),
                    r.rowId > 0 ? std::to_string(r.rowId).c_str() : "-", r.outcome.c_str(), r.name.c_str(),
                    static_cast<long long>(r.score));
    return 0;
}

}  // namespace service
