// The house-ads configuration that the publisher edits: read again whenever the file changes.
#include "ads.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

namespace service {

AdsConfig::AdsConfig(std::string path, std::string publicUrl)
    : path_(std::move(path)), publicUrl_(std::move(publicUrl)) {}

// Plain names are pictures of our ads folder; "/page" is one of our pages; full addresses are kept.
std::string AdsConfig::absolute(const std::string& address, const char* folder) const {
    // With the folder "/ads/", "a.png" becomes the public URL plus "/ads/a.png", and "/page" the
    // public URL plus "/page". The slash comes from the folder or the address, so the public URL
    // should not end in one.
    if (address.starts_with("http://") || address.starts_with("https://")) return address;
    if (address.starts_with("/")) return publicUrl_ + address;
    return publicUrl_ + folder + address;
}

void AdsConfig::refresh() {
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0) return;  // keep the last good configuration
    if (st.st_mtim.tv_sec == mtime_.tv_sec && st.st_mtim.tv_nsec == mtime_.tv_nsec && st.st_size == size_)
        return;
    mtime_ = st.st_mtim;
    size_ = st.st_size;
    std::ifstream in(path_);
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object()) {
        std::fprintf(stderr, "%s is not a JSON object; keeping the previous ads\n", path_.c_str());
        return;
    }
    // Lists may be written as JSON arrays or as one "~"-separated text; clients get the text.
    auto joined = [&](const char* key, const char* folder) {
        std::string out;
        auto add = [&](const std::string& item) {
            if (item.empty()) return;
            if (!out.empty()) out += '~';
            out += absolute(item, folder);
        };
        if (!j.contains(key)) return out;
        const auto& v = j.at(key);
        if (v.is_array()) {
            for (auto& item : v)
                if (item.is_string()) add(item.get<std::string>());
        } else if (v.is_string()) {
            std::string s = v.get<std::string>();
            size_t from = 0;
            for (size_t at; (at = s.find_first_of("~|", from)) != std::string::npos; from = at + 1)
                add(s.substr(from, at - from));
            add(s.substr(from));
        }
        return out;
    };
    nlohmann::json out = nlohmann::json::object();
    for (auto& [key, value] : j.items())
        if (key != "interstitial" && !key.starts_with("_")) out[key] = value;
    out["img"] = joined("img", "/ads/");
    out["link"] = joined("link", "/ads/");
    if (j.contains("btnclose") && j["btnclose"].is_string())
        out["btnclose"] = absolute(j["btnclose"], "/ads/");
    std::string answer = out.dump();

    Interstitial next;
    if (j.contains("interstitial") && j["interstitial"].is_object()) {
        auto& i = j["interstitial"];
        if (i.contains("img") && i["img"].is_string()) next.img = absolute(i["img"], "/ads/");
        if (i.contains("link") && i["link"].is_string()) next.link = absolute(i["link"], "/ads/");
        // A number out of its range is a mistake of the publisher's: a wait without end would lock the game.
        const struct {
            const char* key;
            int most;
            int* into;
        } numbers[] = {{"min_seconds", kMaxCloseSeconds, &next.minSeconds},
                       {"gap_seconds", 86400, &next.gapSeconds},
                       {"gap_results", 1000, &next.gapResults},
                       {"first_after_seconds", 86400, &next.firstAfterSeconds}};
        for (const auto& n : numbers) {
            if (!i.contains(n.key)) continue;
            const auto& v = i[n.key];
            if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > n.most) {
                std::fprintf(
                    stderr,
                    "%s: interstitial %s must be a whole number from 0 to %d; keeping the previous ads\n",
                    path_.c_str(), n.key, n.most);
                return;
            }
            *n.into = v.get<int>();
        }
    }
    json_ = std::move(answer);
    interstitial_ = next;
}

std::string AdsConfig::adsJson() {
    std::lock_guard lock(mutex_);
    refresh();
    return json_;
}

// Also returns false when the configuration was read but names no interstitial picture.
bool AdsConfig::interstitial(Interstitial& out) {
    std::lock_guard lock(mutex_);
    refresh();
    out = interstitial_;
    return !json_.empty() && !out.img.empty();
}

}  // namespace service
