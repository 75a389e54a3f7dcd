// Stand-in for the house ads until they are built.
#include "libraries/libAds.h"

namespace libAds {

void downloadAds(bool) {}

}  // namespace libAds
