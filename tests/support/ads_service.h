// The real publisher service on a free port of 127.0.0.1, with an ads configuration and an ads folder that
// the test writes, and the wait for network answers while virtual time runs.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/service_client.h"
#include "support/harness.h"

namespace testing_service {
class Service;
}

namespace testing_support {

class AdsService {
  public:
    // The folder starts with the shipped ads pictures; `config` becomes the ads configuration.
    explicit AdsService(const nlohmann::json& config);
    ~AdsService();
    AdsService(const AdsService&) = delete;
    AdsService& operator=(const AdsService&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port()); }
    bool running() const;
    // Replaces the ads configuration; the service reads it again on its next ads request.
    void writeConfig(const nlohmann::json& config);
    // A plain PNG of w x h pixels in the ads folder.
    void writePicture(const std::string& name, int w, int h);
    const std::filesystem::path& folder() const { return dir_.path(); }

  private:
    int port() const;
    TempDir dir_;
    std::unique_ptr<testing_service::Service> service_;
};

// The game's client of the service at `url`, on the harness's HTTP client, with the game's app ids and the
// interstitial pair given.
std::shared_ptr<const service_client::ServiceClient> serviceClient(
    Harness& h, const std::string& url, const std::string& interstitialAppId = "",
    const std::string& interstitialSignature = "");

// A plain PNG of w x h pixels.
void writePng(const std::filesystem::path& path, int w, int h);

// True when a bitmap text with these words shows within the group, neither hidden nor faded out.
bool showsText(const platform::Group& group, const std::string& words);

// Steps frames (with a short real pause each) until `done` holds or `seconds` of real time have passed.
bool waitFor(Harness& h, const std::function<bool()>& done, double seconds = 10);
// Until no HTTP request is pending.
bool settle(Harness& h);

}  // namespace testing_support
