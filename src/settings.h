// The settings of the build: the publisher web service's address, the ad network's identifiers, the
// social-page links and the publisher notice. They come from resources/settings.json; a build may override
// any of them with its CMake options, and the environment variable GEMFALL_SERVICE_URL points a run (a
// test, a screenshot, a player's own service) at another service.
#pragma once

#include <optional>
#include <string>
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
    std::string socialAppProfileLink;
    std::string socialAppPageLink;
    std::string socialWebPage;
    std::vector<std::string> publisherNotice;
};

// Reads the settings file through the runtime's resource directory, then applies the build's overrides.
// A missing or broken file leaves the built-in defaults, with one diagnostic line.
BuildSettings loadBuildSettings();

// A service address the game may talk to: http or https, a host, no spaces or control characters. The
// trailing slash goes, since the paths are appended with their own.
std::optional<std::string> serviceAddress(std::string url);

}  // namespace game
