// The one conversation with the publisher's web service: who the game is to it, every request it is sent
// (a score with its plays, the three lists, a listed row's plays, the house ads configuration, an
// interstitial, the ads' pictures), the limits
// each runs under, and the score lists' text. The application owns one client for the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/replay.h"
#include "platform/http.h"

namespace game {
struct BuildSettings;
}

namespace service_client {

// Who the game is to the service.
struct Identity {
    std::string baseAddress;  // scheme and host, without a trailing slash
    int scoreAppId = 10002;   // sent as appid with a score and the lists
    int adsAppId = 4030;      // sent as appid for the house ads configuration
    // The interstitial network's pair of this platform; without an app id no interstitial is asked for.
    std::string interstitialAppId;
    std::string interstitialSignature;
};

// The build's service address and the interstitial pair of the platform: Android has a pair of its own.
Identity identityFor(const game::BuildSettings& settings, const std::string& platformName);

// Sent with every score: we look no number up, nor the network the player is on.
inline constexpr int kPhone = 0;
inline constexpr std::string_view kTelco = "Wifi";

inline constexpr const char* kSubmitPath = "/api/getphone/sendscore.php";
inline constexpr const char* kPlaysPath = "/api/getphone/replays.php";

// A score sent with its plays is answered once the service has played them all again: it may take a while.
inline constexpr double kSubmitTimeLimitMs = 30000;
// A row's plays: a bundle of at most 4 MiB, fetched before the player watches them.
inline constexpr double kPlaysTimeLimitMs = 30000;

// A list that takes longer than this is given up on (the leaderboard then shows its cache). The service
// sends a hundred rows of a few dozen bytes; a body near the cap is not a list worth waiting for.
inline constexpr double kListTimeLimitMs = 15000;
inline constexpr size_t kMaxListBytes = 1024 * 1024;

enum class ScoreList { Today, ThisWeek, AllTime };
const char* listPath(ScoreList list);

// How a request to the service ended, as far as the player needs to know.
enum class Outcome {
    Ok,            // the score was taken, or the list reads as one, or the plays read
    NetworkError,  // no connection, no answer in time, too large, given up on
    ServerError,   // an answer, but none of those below
    NotAList,      // a 200 whose body is no score list, or no plays bundle
    // A score's answers beyond Ok:
    Unproven,       // 422: its plays do not prove it; it was not listed
    AlreadyListed,  // 409: these plays are part of a row listed already
    PlaysRequired,  // 403: the service lists only scores sent with their plays
    // A row's plays:
    NotFound,  // 404: the service no longer keeps them
};

// One row of a list: name, rank, score, date, location, device, platform; a row may hold fewer.
using Row = std::vector<std::string>;

// The rows of a score-list text: sections cut at "*", the second one's rows at "~", fields at "#" (the
// bar "|" cuts at every level, empty pieces go). Without a second section there are no rows.
std::vector<Row> scoreRows(std::string_view body);

// Whether a body is a score list as the service writes it: UTF-8 text without control characters, a whole
// number, "*", then rows (perhaps none) of seven fields whose rank and score are whole numbers, and perhaps
// "*" and one plays mark per row (see playsIds). Anything else (a web page, a compressed body, a lone "*")
// is not shown and never replaces a good cache.
bool isScoreList(std::string_view body);

// The rows' plays from a list's third section, one entry per row: the id of the row's plays when they can
// be watched ("V" proven or "R" stored unproven, then 32 lowercase hex digits), "" for "U" (none). Empty
// when the body has no such section, or one that does not match its rows.
std::vector<std::string> playsIds(std::string_view body);

// A score as the player sends it; the texts are encoded on the way.
struct Score {
    std::string name;  // trimmed
    int64_t total = 0;
    std::string platformName, deviceName, resolution;
    std::string submitId;  // the same for every attempt at one total, so that the service counts it once
    // The plays bundle that proves the total (replay_file::encodeBundle), sent as the body of a POST;
    // empty: the score goes alone, as a GET.
    std::string plays;
};

// What the lists are asked for with, fixed when the leaderboard is built.
struct ListQuery {
    int64_t oldScore = 0;  // the total last sent in this run
    int64_t time = 0;      // the wall clock, in whole seconds
};

struct ListAnswer {
    Outcome outcome = Outcome::NetworkError;
    std::string body;       // Ok: the list's text as it came, for the cache
    std::vector<Row> rows;  // Ok: its rows
    std::vector<std::string> playsIds;  // Ok: for each row, the id of its plays or "" (see playsIds)
};

struct PlaysAnswer {
    Outcome outcome = Outcome::NetworkError;
    std::vector<replay::Recording> plays;  // Ok: in the order played, at least one
};

// Every call returns the request's id for cancel(); every callback runs once, from the HTTP client's poll,
// and also when the request is cancelled (as a network error).
class ServiceClient {
  public:
    ServiceClient(platform::HttpClient& http, Identity identity);

    const Identity& identity() const { return identity_; }

    // A redirect is an answer like any other that is not a 200; the body is never read. With plays, a POST
    // with the same query as the GET.
    platform::HttpRequestId submitScore(const Score& score, std::function<void(Outcome)> done) const;

    platform::HttpRequestId fetchList(ScoreList list, const ListQuery& query,
                                      std::function<void(const ListAnswer&)> done) const;
    // The address fetchList asks.
    std::string listAddress(ScoreList list, const ListQuery& query) const;

    // A listed row's plays by their id (from playsIds), read as a plays bundle. A body that is no bundle the
    // game reads is NotAList.
    platform::HttpRequestId fetchPlays(const std::string& id,
                                       std::function<void(const PlaysAnswer&)> done) const;

    // The ads configuration and the interstitial come as JSON, which the ads read themselves.
    platform::HttpRequestId fetchAdsConfig(platform::HttpCallback done) const;
    // Nothing is asked without an interstitial app id: 0, and no callback.
    platform::HttpRequestId fetchInterstitial(platform::HttpCallback done) const;
    // A picture the ads configuration or an interstitial names, to `target`: only a PNG or a JPEG.
    platform::HttpRequestId downloadPicture(const std::string& url, const std::filesystem::path& target,
                                            platform::HttpCallback done) const;

    bool cancel(platform::HttpRequestId id) const;

  private:
    std::string submitAddress(const Score& score) const;
    platform::HttpClient& http_;
    Identity identity_;
};

}  // namespace service_client
