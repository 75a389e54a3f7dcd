// The interstitial client on our own web service: it asks the service's interstitial path for an ad, keeps
// its picture ready, and shows it over everything with a close button that comes after the least time the
// service asks for.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/service_client.h"

namespace interstitial {

inline const std::string kPictureFile = "interstitial.png";  // in the documents directory
inline const std::string kClosePicture = "images/button/btn_close.png";

// However long the service asks the player to wait, the close button comes within this time.
inline constexpr double kMaxCloseSeconds = 30;

// How often the publisher lets an interstitial show. An answer without these fields sets no limit.
struct Frequency {
    double gapSeconds = 0;         // the least time between two interstitials
    int gapResults = 0;            // the least number of level results between two, and before the first
    double firstAfterSeconds = 0;  // none in the first seconds of a run
};

// The service's answer: the picture's address, its link, how long the close button waits and how often
// an interstitial may come.
struct Answer {
    std::string img;
    std::string link;
    double minSeconds = 0;  // within 0 and kMaxCloseSeconds
    Frequency frequency;
};
// Nothing for an answer that is no JSON object or names no picture.
std::optional<Answer> parseAnswer(std::string_view body);

// The fields of one event of the client ("name", "phase", and "status" or "error" when there is one).
using Listener = std::function<void(const std::map<std::string, std::string>&)>;

// Sets the client up for the run on the service's client, which it keeps; nothing is fetched yet.
void init(std::shared_ptr<const service_client::ServiceClient> client, Listener listener);
// Fetches an interstitial unless one is ready or on its way.
void prefetch();
bool isPrefetched();
// Shows the ready interstitial; false when none is.
bool show();
// A level result has ended: shows the ready interstitial when the publisher's frequency allows it.
bool showAfterResult();
// After the application resumes: the same set-up again, and a fetch if nothing is ready.
void restart(std::shared_ptr<const service_client::ServiceClient> client);
// Whether an interstitial is on screen, and the close button has come (for tests and the screenshot tool).
bool isShowing();
bool canClose();
// The seconds left before the close button comes, as the countdown in its place shows them; 0 once it has.
int secondsToClose();
// Takes the interstitial off the screen, as its close button does once it has come.
void close();

}  // namespace interstitial

// The game's hooks, callable from anywhere.
void LoadCacheAds();
void ShowInterstitialAds();
