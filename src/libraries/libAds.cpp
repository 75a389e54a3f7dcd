// Stand-in for the house ads and the interstitial hooks until they are built.
#include "libraries/libAds.h"

namespace libAds {

void downloadAds(bool) {}
void showAds(double) {}
void showAdsMenu(double) {}
void hideAds() {}

}  // namespace libAds

void LoadCacheAds() {}
void ShowInterstitialAds() {}
