// What the fuzz targets share: a runtime that lives for the whole fuzzing process, and a failure that
// libFuzzer reports as a crash with its input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/headless_backend.h"
#include "platform/runtime.h"

namespace fuzz_support {

// A documents directory of its own in memory when the machine has one, so that the saves' flushes to disk
// cost little; removed when the process ends.
inline const std::filesystem::path& documentsDir() {
    static const struct Dir {
        std::filesystem::path path;
        Dir() {
            std::error_code ec;
            const std::filesystem::path shm = "/dev/shm";
            const std::filesystem::path base =
                std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
            path = base / ("gemfall-fuzz-" + std::to_string(std::random_device{}()));
            std::filesystem::create_directories(path);
        }
        ~Dir() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } dir;
    return dir.path;
}

inline platform::Runtime& runtime() {
    static std::unique_ptr<platform::Runtime> rt = [] {
        platform::RuntimeOptions options;
        options.documentsDir = documentsDir();
        return platform::makeHeadlessRuntime(std::move(options));
    }();
    return *rt;
}

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace fuzz_support
