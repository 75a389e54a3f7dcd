// The plays bundle's reader over arbitrary bytes, as a downloaded row's plays are: it refuses with a
// one-line reason, or gives plays whose replay files, bundled again, are the very same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "game/replay_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto plays = replay_file::decodeBundle(bytes, &error);
    if (!plays) {
        if (error.empty() || error.find('\n') != std::string::npos)
            fuzz_support::fail("a refusal without its one-line reason");
        return 0;
    }
    if (plays->empty() || plays->size() > replay_file::kMaxBundlePlays)
        fuzz_support::fail("a count out of range");
    std::vector<std::string> files;
    for (const replay::Recording& play : *plays) {
        files.push_back(replay_file::encode(play, &error));
        if (files.back().empty()) fuzz_support::fail("a play that does not write back");
    }
    if (replay_file::encodeBundle(files, &error) != bytes)
        fuzz_support::fail("the plays do not bundle back to their bytes");
    return 0;
}
