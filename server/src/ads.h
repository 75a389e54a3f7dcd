// The house-ads configuration that the publisher edits: read again whenever the file changes.
#pragma once
#include <ctime>
#include <mutex>
#include <string>

namespace service {

// However long a publisher wants the player to wait, the close button comes within this time.
constexpr int kMaxCloseSeconds = 30;

struct Interstitial {
    std::string img;
    std::string link;
    int minSeconds = 5;
    // How often the game may show one: the least seconds and level results between two, and the quiet
    // seconds at the start of a run. 0: no limit.
    int gapSeconds = 0;
    int gapResults = 0;
    int firstAfterSeconds = 0;
};

class AdsConfig {
  public:
    AdsConfig(std::string path, std::string publicUrl);
    // The answer of the ads path, JSON; empty when no configuration could ever be read.
    std::string adsJson();
    // False when no configuration could ever be read.
    bool interstitial(Interstitial& out);

  private:
    void refresh();
    std::string absolute(const std::string& address, const char* folder) const;

    std::string path_;
    std::string publicUrl_;
    std::mutex mutex_;
    timespec mtime_{};
    off_t size_ = -1;
    std::string json_;
    Interstitial interstitial_;
};

}  // namespace service
