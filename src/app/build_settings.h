// The settings of the build: the publisher web service's address, the ad network's identifiers, the
// social-page links and the publisher notice. They come from resources/settings.json; a build may override
// any of them with its CMake options, and the environment variable GEMFALL_SERVICE_URL points a run (a
// test, a screenshot, a player's own service) at another service.
//
// The social web page may be a path ("/about"): a page of the service, whatever its address. A line of the
// publisher notice that reads "{webPage}" shows that page's address.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

struct BuildSettings {
    std::string serviceBaseUrl = "http://127.0.0.1:8080";
    // The interstitial network's pairs: one for Android, one for every other platform.
    std::string interstitialAppId;
    std::string interstitialSignature;
    std::string interstitialAppIdAndroid;
    std::string interstitialSignatureAndroid;
    std::string socialPageId;
    std::string socialAppProfileLink;  // the social application's links; empty: straight to the web page
    std::string socialAppPageLink;
    std::string socialWebPage;  // an http or https address, or empty
    std::vector<std::string> publisherNotice;
};

// Reads the settings file through the runtime's resource directory, then applies the build's overrides
// and GEMFALL_SERVICE_URL.
BuildSettings loadBuildSettings();

// The settings from the text of a settings file (none: the file could not be read) and a service address
// given for the run (null or empty: none). A file that is no JSON object, or a value of the wrong kind,
// leaves the built-in default, with one line saying so; so does an address that is not http or https.
BuildSettings readBuildSettings(std::optional<std::string_view> fileText, const char* serviceUrlForTheRun);

// A service address the game may talk to: http or https, a host, no spaces or control characters. The
// trailing slash goes, since the paths are appended with their own.
std::optional<std::string> serviceAddress(std::string url);

}  // namespace game
