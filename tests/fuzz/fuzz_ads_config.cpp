// The house ads configuration over arbitrary bytes: a body that is not a JSON object gives nothing, and
// one that is gives a bounded list of plain addresses and a close button on a finite place.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "ui/house_ads.h"
#include "platform/files.h"

namespace {

// Every address stands alone: none empty, none holding a separator of the lists.
bool plainItems(const std::vector<std::string>& items) {
    for (const std::string& item : items)
        if (item.empty() || item.find_first_of("~|") != std::string::npos) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::optional<house_ads::Config> config = house_ads::parseConfig(body);
    if (config.has_value() != platform::parseJson(body).is_object())
        fuzz_support::fail("a configuration taken from what is no JSON object, or an object refused");
    if (!config) return 0;
    if (config->pictures.size() > house_ads::kMaxAds || config->links.size() > house_ads::kMaxAds)
        fuzz_support::fail("more pictures or links than a rotation holds");
    if (!plainItems(config->pictures) || !plainItems(config->links))
        fuzz_support::fail("an empty address or one holding a separator");
    if (!std::isfinite(config->closeOffsetX) || !std::isfinite(config->closeOffsetY))
        fuzz_support::fail("the close button placed off any screen");
    return 0;
}
