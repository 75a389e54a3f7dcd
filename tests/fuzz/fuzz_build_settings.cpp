// The build settings over arbitrary bytes: the first line is the service address given for the run
// (GEMFALL_SERVICE_URL), the rest the settings file. Whatever they hold, the game ends with a service address
// it may use (http or https, as given for the run when that one is usable), a social page that is a web
// address or nothing, and a publisher notice with the page's address in place.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "app/build_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = input.find('\n');
    // An environment variable ends at its first NUL.
    const std::string forTheRun(input.substr(0, lineEnd).substr(0, input.substr(0, lineEnd).find('\0')));
    const std::string_view file =
        lineEnd == std::string_view::npos ? std::string_view{} : input.substr(lineEnd + 1);
    const game::BuildSettings s = game::readBuildSettings(file, forTheRun.c_str());

    if (game::serviceAddress(s.serviceBaseUrl) != s.serviceBaseUrl)
        fuzz_support::fail("a service address the game may not use, or not in its plain form");
    if (const auto given = game::serviceAddress(forTheRun); given && s.serviceBaseUrl != *given)
        fuzz_support::fail("a usable address given for the run was not taken");
    if (!s.socialWebPage.empty() && !game::serviceAddress(s.socialWebPage))
        fuzz_support::fail("a social page that is no web address");
    for (const std::string& line : s.publisherNotice)
        if (line == "{webPage}") fuzz_support::fail("the notice's web address line left unfilled");
    return 0;
}
