// The board lab's case reader over arbitrary lines: every line gives one line of JSON back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "lab/lab.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::string result = lab::runCase(line);
    if (result.find('\n') != std::string::npos || platform::parseJson(result).is_discarded())
        fuzz_support::fail("the lab's answer is not one line of JSON");
    return 0;
}
