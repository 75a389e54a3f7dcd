// House ads configured by the publisher's web service. Until they are built, these calls stand in their
// places and do nothing.
#pragma once

namespace libAds {

inline int Appid = 0;  // the game's identifier for house ads

// Fetches the ads configuration and pictures; shows an ad once ready when asked to.
void downloadAds(bool showWhenReady);

}  // namespace libAds
