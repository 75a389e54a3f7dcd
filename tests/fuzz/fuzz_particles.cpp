// The particle-definition loader over arbitrary bytes, and a few frames of the emitter it builds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "platform/files.h"
#include "platform/particles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::Runtime& rt = fuzz_support::runtime();
    const nlohmann::json definition =
        platform::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (definition.is_discarded()) return 0;
    auto emitter = platform::Emitter::fromJson(definition, "fuzz input");
    if (!emitter) return 0;
    rt.stage().insert(emitter);
    emitter->start();
    rt.stepFrames(3);
    platform::headlessBackend(rt).renderFrame(rt);
    emitter->remove();
    return 0;
}
