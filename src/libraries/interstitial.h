// The interstitial client on our own web service: it asks the service's interstitial path for an ad, keeps
// its picture ready, and shows it over everything with a close button that comes after the least time the
// service asks for.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace interstitial {

inline const std::string kPictureFile = "interstitial.png";  // in the documents directory
inline const std::string kClosePicture = "images/button/btn_close.png";

// The fields of one event of the client ("name", "phase", and "status" or "error" when there is one).
using Listener = std::function<void(const std::map<std::string, std::string>&)>;

// Sets the client up for the run; nothing is fetched yet.
void init(const std::string& serviceUrl, const std::string& appId, const std::string& signature,
          Listener listener);
// Fetches an interstitial unless one is ready or on its way.
void prefetch();
bool isPrefetched();
// Shows the ready interstitial; false when none is.
bool show();
// After the application resumes: the same set-up again, and a fetch if nothing is ready.
void restart(const std::string& appId, const std::string& signature);
// Whether an interstitial is on screen, and the close button has come (for tests and the screenshot tool).
bool isShowing();
bool canClose();
// Takes the interstitial off the screen, as its close button does once it has come.
void close();

}  // namespace interstitial

// The game's hooks, callable from anywhere.
void LoadCacheAds();
void ShowInterstitialAds();
