// House ads: pictures with a link that the publisher's web service configures. The configuration and the
// pictures are fetched once per run; one ad at a time then shows above every screen, fading or sliding in,
// rotating every few seconds, as often as the service's status allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/service_client.h"
#include "platform/button.h"
#include "platform/display.h"
#include "platform/http.h"

namespace house_ads {

inline constexpr double kEffectMs = 400;
inline constexpr float kClosePressShrink = 0.08f;

// Each picture is a download and a file of its own; a rotation longer than this is a broken answer, and
// the pictures past it are left out.
inline constexpr size_t kMaxAds = 32;

// The ads configuration as the service sends it; numbers may come as numbers or as numeric texts.
struct Config {
    int status = 0;                     // statusads: 0 no ads, 1 always, 2 and 3 one time in two, -9 forced
    int count = -1;                     // the most ads of one run; negative: no limit
    std::string position;               // the "vitri" key: one of the nine placements
    std::vector<std::string> pictures;  // img: the addresses of the pictures, at most kMaxAds
    std::vector<std::string> links;     // link: the n-th belongs to the n-th picture
    std::string closeButton;            // btnclose: the address of the close button's picture
    float closeOffsetX = 0,
          closeOffsetY = 0;  // the close button's place from the picture's centre; 0: computed
};
// Nothing for a body that is not a JSON object.
std::optional<Config> parseConfig(std::string_view body);

struct HideOptions {
    bool immediately = false;
    int effect = 0;  // 0: the ad's own effect; 1 fade; 2 slide; any other value: no effect
    std::function<void()> callback;
};

// One ad on screen: the picture, its link and the close button, placed by the configured placement.
class AdObject : public platform::Group {
  public:
    AdObject(const std::string& picturePath, std::string link);
    void hide(HideOptions options = {});

    std::shared_ptr<platform::Image> adPicture;
    std::shared_ptr<platform::ImageButton> btnClose;
    std::string link;
    bool isShown = false;
    bool isMoving = false;
    std::string effect;  // "fade" or "move"
    float kx = 1, ky = 1;
    float closeScaleX = 1, closeScaleY = 1;  // the close button's computed scale

    // Comes in with the effect ("fade" or "move"), then runs done.
    void appear(const std::string& how, std::function<void()> done = {});

  private:
    void leave(const std::string& how, std::function<void()> done);
    void finish(const std::function<void()>& callback);
    void pressClose(const std::string& phase, bool inside);
    platform::Point offScreen(bool entering) const;
    void endEffect(bool appeared, const std::function<void()>& done);
    float restX_ = 0, restY_ = 0;
};

// Fetches the configuration and the pictures (once per run) through the run's client, which the ads keep;
// with the flag, the first ad shows as soon as they are in. Without a client nothing is fetched.
void downloadAds(std::shared_ptr<const service_client::ServiceClient> client, bool showWhenReady);
// Over a level result: status 1 and -9 always, 2 and 3 one time in two.
void showAds(double rotationSeconds = 3);
// Over the main menu: only the forced ad of status -9.
void showAdsMenu(double rotationSeconds = 3);
void hideAds(HideOptions options = {});

// Downloads a picture to `name` in the documents directory. The old file goes first, so that a failed
// download leaves no stale picture; the new one takes its name only once it has decoded whole within what a
// downloaded picture may cost. `done` gets an error for anything else.
platform::HttpRequestId downloadPicture(const service_client::ServiceClient& client, const std::string& url,
                                        const std::string& name, platform::HttpCallback done);
// Opens an ad's link with the system; when that fails, a short notice says so.
void openLink(const std::string& url);
// The text of that notice.
inline const std::string kLinkFailed = "The link could not be opened";

// The clock in whole seconds that reseeds the draws: the wall clock unless this run was given another (a
// test fixes it).
int64_t clockSeconds();
void setClock(std::function<int64_t()> clock);

// What is on screen and counted, for the screens' tests and the screenshot tool.
std::shared_ptr<AdObject> objectAds();
int shownCount();
bool isBusy();

}  // namespace house_ads
