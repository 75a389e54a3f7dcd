// House ads configured by the publisher's web service. Until they are built, these calls stand in their
// places and do nothing.
#pragma once

namespace libAds {

inline int Appid = 0;  // the game's identifier for house ads

// Fetches the ads configuration and pictures; shows an ad once ready when asked to.
void downloadAds(bool showWhenReady);
// Shows a house ad over the result dialogs, rotating every `rotationSeconds`.
void showAds(double rotationSeconds);
// Shows the main menu's house ad, rotating every `rotationSeconds`.
void showAdsMenu(double rotationSeconds);
// Takes any house ad off the screen.
void hideAds();

}  // namespace libAds

// The interstitial ad network's hooks, callable from anywhere.
void LoadCacheAds();
void ShowInterstitialAds();
