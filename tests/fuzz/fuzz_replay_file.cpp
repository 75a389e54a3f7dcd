// The replay file's reader over arbitrary bytes: it refuses with a one-line reason or gives a recording
// that the writer turns back into the very same bytes, and that a play can take as it is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "game/replay_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto recording = replay_file::decode(bytes, &error);
    if (!recording) {
        if (error.empty() || error.find('\n') != std::string::npos)
            fuzz_support::fail("a refusal without its one-line reason");
        return 0;
    }
    if (!error.empty()) fuzz_support::fail("a reason given with a recording");
    if (recording->world < 1 || recording->world > 255 || recording->level < 1 || recording->level > 255)
        fuzz_support::fail("a level outside the file's range");
    uint32_t previous = 0;
    for (const replay::Input& in : recording->inputs) {
        if (in.frame < previous) fuzz_support::fail("inputs out of order");
        if (recording->outcome && in.frame > recording->outcome->frames)
            fuzz_support::fail("an input past the end");
        previous = in.frame;
    }
    std::string again = replay_file::encode(*recording, &error);
    if (again != bytes) fuzz_support::fail("the recording does not write back to its bytes");
    return 0;
}
