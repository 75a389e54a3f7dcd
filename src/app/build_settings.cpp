// The settings of the build.
#include "app/build_settings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/files.h"
#include "platform/runtime.h"

#ifndef GEMFALL_SERVICE_URL
// Merges the build's settings from several sources, each laid over the one before: the defaults in
// BuildSettings, the settings file's text, the compile-time macros and, for the service address
// alone, the value given for the run. loadBuildSettings only fetches the file text and the
// environment variable; readBuildSettings merges and checks them. The order matters: the service
// address is settled first, since the social web page may be built on it, and the notice lines
// then take the finished page.
#define GEMFALL_SERVICE_URL ""
#endif
#ifndef GEMFALL_INTERSTITIAL_APP_ID
#define GEMFALL_INTERSTITIAL_APP_ID ""
#endif
#ifndef GEMFALL_INTERSTITIAL_SIGNATURE
#define GEMFALL_INTERSTITIAL_SIGNATURE ""
#endif
#ifndef GEMFALL_SOCIAL_WEB_PAGE
#define GEMFALL_SOCIAL_WEB_PAGE ""
#endif

namespace game {

namespace {

// Leaves `out` as it was when the key is absent or holds no string, which is how a default
// survives. The contains check must come first, because operator[] on a const JSON object must not
// be given a missing key.
void take(const nlohmann::json& j, const char* key, std::string& out) {
    if (j.contains(key) && j[key].is_string()) out = j[key].get<std::string>();
}

// Null and empty both count as not given, so an override can replace a setting but cannot blank
// it.
void overrideWith(const char* value, std::string& out) {
    if (value && *value) out = value;
}

constexpr std::string_view kWebPageLine = "{webPage}";

}  // namespace

BuildSettings loadBuildSettings() {
    return readBuildSettings(
        platform::Runtime::current().files().read("settings.json", platform::BaseDir::Resource),
        std::getenv("GEMFALL_SERVICE_URL"));
}

BuildSettings readBuildSettings(std::optional<std::string_view> fileText, const char* serviceUrlForTheRun) {
    BuildSettings s;
    const nlohmann::json j = fileText ? platform::parseJson(*fileText) : nlohmann::json();
    if (!j.is_object()) {
        std::fprintf(stderr, "build settings not read: resources/settings.json\n");
    } else {
        take(j, "serviceBaseUrl", s.serviceBaseUrl);
        take(j, "interstitialAppId", s.interstitialAppId);
        take(j, "interstitialSignature", s.interstitialSignature);
        take(j, "interstitialAppIdAndroid", s.interstitialAppIdAndroid);
        take(j, "interstitialSignatureAndroid", s.interstitialSignatureAndroid);
        take(j, "socialPageId", s.socialPageId);
        take(j, "socialAppProfileLink", s.socialAppProfileLink);
        take(j, "socialAppPageLink", s.socialAppPageLink);
        take(j, "socialWebPage", s.socialWebPage);
        if (j.contains("publisherNotice") && j["publisherNotice"].is_array())
            for (const auto& line : j["publisherNotice"])
                if (line.is_string()) s.publisherNotice.push_back(line.get<std::string>());
    }
    overrideWith(GEMFALL_SERVICE_URL, s.serviceBaseUrl);
    overrideWith(GEMFALL_INTERSTITIAL_APP_ID, s.interstitialAppId);
    overrideWith(GEMFALL_INTERSTITIAL_SIGNATURE, s.interstitialSignature);
    overrideWith(GEMFALL_SOCIAL_WEB_PAGE, s.socialWebPage);
    // A bad address for the run is dropped here, so the one from the file or the build still
    // stands. Taken unchecked, it would replace that one and then fall to the built-in default in
    // the next step.
    if (serviceUrlForTheRun && *serviceUrlForTheRun) {
        if (auto address = serviceAddress(serviceUrlForTheRun))
            s.serviceBaseUrl = *address;
        else
            std::fprintf(stderr, "GEMFALL_SERVICE_URL ignored: only http and https addresses are taken\n");
    }
    if (auto address = serviceAddress(s.serviceBaseUrl)) {
        s.serviceBaseUrl = *address;
    } else {
        std::fprintf(stderr, "serviceBaseUrl of the build settings is no http or https address; using %s\n",
                     BuildSettings{}.serviceBaseUrl.c_str());
        s.serviceBaseUrl = BuildSettings{}.serviceBaseUrl;
    }
    // A path is a page of the service: the players' service serves its own page, wherever it runs.
    if (s.socialWebPage.starts_with("/")) s.socialWebPage = s.serviceBaseUrl + s.socialWebPage;
    // Must follow the join above: "/about" on its own has no scheme and would be cleared.
    if (!s.socialWebPage.empty() && !serviceAddress(s.socialWebPage)) {
        std::fprintf(stderr, "socialWebPage of the build settings is no http or https address; left out\n");
        s.socialWebPage.clear();
    }
    // Only a line that is the placeholder and nothing else is replaced.
    for (std::string& line : s.publisherNotice)
        if (line == kWebPageLine) line = s.socialWebPage;
    return s;
}

std::optional<std::string> serviceAddress(std::string url) {
    auto scheme = url.find("://");
    if (scheme == std::string::npos) return std::nullopt;
    std::string name = url.substr(0, scheme);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name != "http" && name != "https") return std::nullopt;
    if (url.size() == scheme + 3) return std::nullopt;
    // The bytes are read as unsigned, so those of 0x80 and above pass; as negative chars they
    // would count as below a space.
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7F) return std::nullopt;
    while (url.size() > scheme + 3 && url.back() == '/') url.pop_back();
    if (url.size() == scheme + 3) return std::nullopt;  // "http:///": slashes and no host
    return url;
}

}  // namespace game
