// The interstitial answer over arbitrary bytes: only a JSON object naming a picture is taken, and every
// number it gives stands within its bounds, so that no answer can hold the close button back for long.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "ui/interstitial.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto answer = interstitial::parseAnswer(body);
    const nlohmann::json j = platform::parseJson(body);
    const bool namesPicture = j.is_object() && j.contains("img") && j["img"].is_string();
    if (answer.has_value() != namesPicture)
        fuzz_support::fail("an answer taken without a picture, or refused with one");
    if (!answer) return 0;
    auto within = [](double d, double most) { return std::isfinite(d) && d >= 0 && d <= most; };
    if (!within(answer->minSeconds, interstitial::kMaxCloseSeconds))
        fuzz_support::fail("a wait for the close button beyond its bound");
    const interstitial::Frequency& f = answer->frequency;
    if (!within(f.gapSeconds, 86400) || !within(f.firstAfterSeconds, 86400) || f.gapResults < 0 ||
        f.gapResults > 1000)
        fuzz_support::fail("a frequency out of its bounds");
    return 0;
}
