// The settings of the build: the publisher web service's address, the ad network's identifiers, the
// social-page links and the publisher notice. They come from resources/settings.json; a build may override
// any of them with its CMake options.
#pragma once

#include <string>
#include <vector>

namespace game {

struct BuildSettings {
    std::string serviceBaseUrl = "http://127.0.0.1:8080";
    std::string interstitialAppId;
    std::string interstitialSignature;
    std::string socialPageId;
    std::string socialAppProfileLink;
    std::string socialAppPageLink;
    std::string socialWebPage;
    std::vector<std::string> publisherNotice;
};

// Reads the settings file through the runtime's resource directory, then applies the build's overrides.
// A missing or broken file leaves the built-in defaults, with one diagnostic line.
BuildSettings loadBuildSettings();

}  // namespace game
