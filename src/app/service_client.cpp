// The conversation with the publisher's web service.
#include "app/service_client.h"

#include <algorithm>
#include <optional>

#include "app/build_settings.h"
#include "common/text_helpers.h"
#include "game/replay_file.h"
#include "platform/utf8.h"

namespace service_client {

namespace {

// Builds the service's addresses, sends the requests and, for scores, lists and plays, turns the
// answer into an Outcome. Each of those answers is judged in one order: transport error, then
// status, then the body where it is read. A list must pass isScoreList before scoreRows and
// playsIds take it apart, and the ids found there are what fetchPlays asks for. The client holds
// the HTTP client by reference, so that one must outlive it; the callbacks capture only the
// caller's function, not the client.
constexpr const char* kAdsPath = "/api/getphone/ads.php";
constexpr const char* kInterstitialPath = "/api/getphone/interstitial.php";
// A picture larger than this is no ad worth its download.
constexpr size_t kMaxPictureBytes = 4 * 1024 * 1024;

// A text that cannot be encoded becomes an empty value, and the request still goes out.
std::string encoded(const std::string& text) {
    return text_helpers::encodeUrl(text).value_or("");
}

// Takes ASCII digits only, at least one, so "", "-5" and "+5" fail. The length is not limited:
// passing does not mean that the number fits an integer type.
bool isWholeNumber(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

constexpr size_t kPlaysIdDigits = 32;

// None of the characters allowed here needs encoding, which lets fetchPlays put an id into its
// address as it stands.
bool isPlaysId(std::string_view s) {
    return s.size() == kPlaysIdDigits && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The marks of the third section, or none when it is not one mark per row. Each mark is "V" or "R" with
// an id, or "U".
std::optional<std::vector<std::string>> playsMarks(std::string_view body, size_t rows) {
    // The marks start behind the second "*". For two rows, a section of "V", 32 digits and "~U"
    // gives the id and then "".
    const size_t first = body.find('*');
    const size_t second = first == std::string_view::npos ? first : body.find('*', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::string_view section = body.substr(second + 1);
    std::vector<std::string> ids;
    // An empty section fits only a list without rows. The loop below would read it as one empty
    // mark and refuse it.
    if (section.empty()) return rows == 0 ? std::optional(ids) : std::nullopt;
    size_t at = 0;
    while (true) {
        // Cut by hand, because split drops empty pieces: "U~~U" would then pass as two marks,
        // while here the empty one in the middle is refused.
        const size_t cut = section.find('~', at);
        const std::string_view mark = section.substr(at, cut == std::string_view::npos ? cut : cut - at);
        if (mark == "U") {
            ids.emplace_back();
        } else if ((mark.starts_with('V') || mark.starts_with('R')) && isPlaysId(mark.substr(1))) {
            ids.emplace_back(mark.substr(1));
        } else {
            return std::nullopt;
        }
        if (cut == std::string_view::npos) break;
        at = cut + 1;
    }
    // Entry i belongs to row i, so a count that differs makes the whole section unusable.
    if (ids.size() != rows) return std::nullopt;
    return ids;
}

}  // namespace

// The app id and the signature switch together, as they only make sense as a pair. The platform
// name must be exactly "Android"; any other spelling gets the general pair. The score and ads app
// ids keep the defaults of Identity.
Identity identityFor(const game::BuildSettings& settings, const std::string& platformName) {
    Identity id;
    id.baseAddress = settings.serviceBaseUrl;
    const bool android = platformName == "Android";
    id.interstitialAppId = android ? settings.interstitialAppIdAndroid : settings.interstitialAppId;
    id.interstitialSignature =
        android ? settings.interstitialSignatureAndroid : settings.interstitialSignature;
    return id;
}

const char* listPath(ScoreList list) {
    switch (list) {
        case ScoreList::Today:
            return "/api/getphone/getscore2.php";
        case ScoreList::ThisWeek:
            return "/api/getphone/getscore3.php";
        case ScoreList::AllTime:
            // Leaves the switch for the return below it, so a value outside the enum also gets a
            // path and not a null pointer.
            break;
    }
    return "/api/getphone/getscore.php";
}

// Splits without checking, so rows may come out short: "2*Ann#1#50~Bob#2#40" gives {Ann, 1, 50}
// and {Bob, 2, 40}. Callers that index into a row need isScoreList to have passed first.
std::vector<Row> scoreRows(std::string_view body) {
    std::vector<Row> rows;
    const std::vector<std::string> sections = text_helpers::split(body, '*');
    if (sections.size() < 2) return rows;
    for (const std::string& row : text_helpers::split(sections[1], '~'))
        rows.push_back(text_helpers::split(row, '#'));
    return rows;
}

bool isScoreList(std::string_view body) {
    if (!platform::utf8Valid(body)) return false;
    if (std::any_of(body.begin(), body.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return false;
    const size_t star = body.find('*');
    // The leading number only has to be a number; it is not compared with how many rows follow.
    if (star == std::string_view::npos || !isWholeNumber(body.substr(0, star))) return false;
    const size_t marks = body.find('*', star + 1);
    const std::string_view rows =
        body.substr(star + 1, marks == std::string_view::npos ? marks : marks - star - 1);
    // Each field whole: splitting drops empty pieces, so every cut must show as a piece more.
    size_t pieces = 0;
    const std::vector<Row> parsed = scoreRows(body);
    for (const Row& row : parsed) {
        // The size is tested first, which keeps the reads of row[1] and row[2] within the row.
        if (row.size() != 7 || !isWholeNumber(row[1]) || !isWholeNumber(row[2])) return false;
        pieces += row.size();
    }
    // Two full rows hold 12 "#" and one "~", so 13 cuts must show as 14 pieces. A row of eight
    // fields with one empty also splits into seven pieces, but its 7 cuts call for 8, so it is
    // refused.
    const size_t cuts =
        size_t(std::count_if(rows.begin(), rows.end(), [](char c) { return c == '~' || c == '#'; }));
    // No rows means no pieces and no cuts, which would fail the "one more" rule, hence the
    // exception.
    if (!rows.empty() && pieces != cuts + 1) return false;
    // A list without marks is fine, but one whose marks do not fit its rows is refused as a whole.
    return marks == std::string_view::npos || playsMarks(body, parsed.size()).has_value();
}

// A section that does not fit gives no ids at all, never a part of them, so check for an empty
// result before indexing it by row.
std::vector<std::string> playsIds(std::string_view body) {
    return playsMarks(body, scoreRows(body).size()).value_or(std::vector<std::string>{});
}

ServiceClient::ServiceClient(platform::HttpClient& http, Identity id)
    : http_(http), identity_(std::move(id)) {}

std::string ServiceClient::submitAddress(const Score& score) const {
    return identity_.baseAddress + kSubmitPath + "?appid=" + std::to_string(identity_.scoreAppId) +
           "&username=" + text_helpers::trim(encoded(score.name)) + "&score=" + std::to_string(score.total) +
           "&platform=" + encoded(score.platformName) + "&devicename=" + encoded(score.deviceName) +
           "&phone=" + std::to_string(kPhone) + "&telco=" + std::string(kTelco) +
           "&resolution=" + score.resolution + "&type=1&submit_id=" + score.submitId;
}

platform::HttpRequestId ServiceClient::submitScore(const Score& score,
                                                   std::function<void(Outcome)> done) const {
    platform::HttpOptions o;
    // A redirect then arrives with its own status and falls to ServerError. If it were followed, a
    // page answering 200 at the other end would pass for a score taken.
    o.followRedirects = false;
    o.timeoutMs = kSubmitTimeLimitMs;
    auto answered = [done = std::move(done)](const platform::HttpResponse& r) {
        if (!done) return;
        if (r.isError) return done(Outcome::NetworkError);
        switch (r.status) {
            case 200:
                return done(Outcome::Ok);
            case 403:
                return done(Outcome::PlaysRequired);
            case 409:
                return done(Outcome::AlreadyListed);
            case 422:
                return done(Outcome::Unproven);
            default:
                return done(Outcome::ServerError);
        }
    };
    if (score.plays.empty()) return http_.get(submitAddress(score), std::move(answered), o);
    return http_.post(submitAddress(score), score.plays, "application/octet-stream", std::move(answered), o);
}

platform::HttpRequestId ServiceClient::fetchPlays(const std::string& id,
                                                  std::function<void(const PlaysAnswer&)> done) const {
    platform::HttpOptions o;
    o.timeoutMs = kPlaysTimeLimitMs;
    // The cap is the bundle format's own limit, so a body that could still be a valid bundle is
    // not cut off.
    o.maxBodyBytes = replay_file::kMaxBundleBytes;
    // An id that is no id is never asked for: it goes nowhere near the address.
    const std::string address = isPlaysId(id)
                                    ? identity_.baseAddress + kPlaysPath +
                                          "?appid=" + std::to_string(identity_.scoreAppId) + "&id=" + id
                                    : "";
    // A bad id is still passed on, without an address, so the caller learns of the failure through
    // the callback and needs no second path for it.
    return http_.get(
        address,
        [done = std::move(done)](const platform::HttpResponse& r) {
            PlaysAnswer answer;
            // The order of the tests counts: 404 has to be picked out before the general test for
            // anything but 200, or it would be reported as a server error.
            if (r.isError) {
                answer.outcome = Outcome::NetworkError;
            } else if (r.status == 404) {
                answer.outcome = Outcome::NotFound;
            } else if (r.status != 200) {
                answer.outcome = Outcome::ServerError;
            } else if (auto plays = replay_file::decodeBundle(r.body)) {
                answer.outcome = Outcome::Ok;
                answer.plays = std::move(*plays);
            } else {
                answer.outcome = Outcome::NotAList;
            }
            // The answer lives only for the length of this call; a callback that wants to keep the
            // plays must copy them.
            if (done) done(answer);
        },
        o);
}

// With the default app id, an old score of 1200 and a time of 60, the query reads
// "?appid=10002&type=1&oldscore=1200&time=60&replays=1".
std::string ServiceClient::listAddress(ScoreList list, const ListQuery& query) const {
    return identity_.baseAddress + listPath(list) + "?appid=" + std::to_string(identity_.scoreAppId) +
           "&type=1&oldscore=" + std::to_string(query.oldScore) + "&time=" + std::to_string(query.time) +
           "&replays=1";
}

platform::HttpRequestId ServiceClient::fetchList(ScoreList list, const ListQuery& query,
                                                 std::function<void(const ListAnswer&)> done) const {
    platform::HttpOptions o;
    o.timeoutMs = kListTimeLimitMs;
    o.maxBodyBytes = kMaxListBytes;
    return http_.get(
        listAddress(list, query),
        [done = std::move(done)](const platform::HttpResponse& r) {
            ListAnswer answer;
            if (r.isError) {
                answer.outcome = Outcome::NetworkError;
            } else if (r.status != 200) {
                // The body of such an answer is not looked at, even if it would read as a list.
                answer.outcome = Outcome::ServerError;
            } else if (!isScoreList(r.body)) {
                answer.outcome = Outcome::NotAList;
            } else {
                answer.outcome = Outcome::Ok;
                answer.rows = scoreRows(r.body);
                // After the check above this is either empty, for a list without marks, or exactly
                // as long as `rows`.
                answer.playsIds = playsIds(r.body);
                answer.body = r.body;
            }
            if (done) done(answer);
        },
        o);
}

// The response goes to the callback untouched, so errors, status and content are for the callback
// to judge.
platform::HttpRequestId ServiceClient::fetchAdsConfig(platform::HttpCallback done) const {
    return http_.get(identity_.baseAddress + kAdsPath + "?appid=" + std::to_string(identity_.adsAppId),
                     std::move(done));
}

platform::HttpRequestId ServiceClient::fetchInterstitial(platform::HttpCallback done) const {
    // 0 stands for "no request", which cancel() knows, so a caller can store the result and cancel
    // it without a check.
    if (identity_.interstitialAppId.empty()) return 0;
    return http_.get(identity_.baseAddress + kInterstitialPath + "?appid=" + identity_.interstitialAppId +
                         "&signature=" + identity_.interstitialSignature,
                     std::move(done));
}

// The address is used as given and not joined to the service's, so it must be a complete one. The
// size cap comes to 4,194,304 bytes.
platform::HttpRequestId ServiceClient::downloadPicture(const std::string& url,
                                                       const std::filesystem::path& target,
                                                       platform::HttpCallback done) const {
    platform::HttpOptions o;
    o.pictureOnly = true;
    o.maxBodyBytes = kMaxPictureBytes;
    return http_.download(url, target, std::move(done), o);
}

bool ServiceClient::cancel(platform::HttpRequestId id) const {
    // An id of 0 returns false without asking the HTTP client.
    return id != 0 && http_.cancel(id);
}

}  // namespace service_client
