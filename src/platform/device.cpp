// Device services on SDL: platform name, screen saver and the system browser.
#include "platform/device.h"

#include <SDL.h>

#include <cstdio>
#include <string_view>

namespace platform {

namespace {

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool isControlOrSpace(unsigned char c) {
    return c <= 0x20 || c == 0x7F;
}

// U+0080 to U+009F, the second block of control characters, as UTF-8.
bool isC1Control(std::string_view s, size_t i) {
    return static_cast<unsigned char>(s[i]) == 0xC2 && i + 1 < s.size() &&
           static_cast<unsigned char>(s[i + 1]) >= 0x80 && static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

// An http or https address (scheme in any case) with something after the scheme and no spaces or control
// characters: the only addresses the game hands to the system.
bool isWebUrl(std::string_view url) {
    size_t schemeLength = 0;
    if (startsWithNoCase(url, "http://"))
        schemeLength = 7;
    else if (startsWithNoCase(url, "https://"))
        schemeLength = 8;
    else
        return false;
    if (url.size() == schemeLength) return false;
    for (size_t i = 0; i < url.size(); ++i)
        if (isControlOrSpace(static_cast<unsigned char>(url[i])) || isC1Control(url, i)) return false;
    return true;
}

}  // namespace

std::string Device::platformName() const {
    if (!platformName_.empty()) return platformName_;
    std::string name = SDL_GetPlatform();
    return name == "iOS" ? "iPhone OS" : name;
}

bool Device::isSimulator() const {
    return simulator_.value_or(GEMFALL_SIMULATOR != 0);
}

void Device::setIdleTimer(bool enabled) {
    idleTimer_ = enabled;
    // Before the video subsystem starts there is nothing to tell; the backend applies idleTimer() then.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    if (enabled)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

bool Device::openUrl(const std::string& url) {
    if (!isWebUrl(url)) {
        // Print the address tamed (ASCII only): it may hold the very control characters that got it refused.
        std::string shown = url.substr(0, 120);
        for (char& c : shown) {
            auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || b >= 0x7F) c = '?';
        }
        std::fprintf(stderr, "Device: refusing to open \"%s\": only http and https addresses are opened\n",
                     shown.c_str());
        return false;
    }
    if (opener_) return opener_(url);
    if (SDL_OpenURL(url.c_str()) != 0) {
        std::fprintf(stderr, "Device: cannot open %s: %s\n", url.c_str(), SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace platform
