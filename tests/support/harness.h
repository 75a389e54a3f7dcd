// The headless harness: a fresh runtime with a temporary documents directory, and input helpers that go
// through the real input queue in virtual time.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/headless_backend.h"
#include "platform/runtime.h"

namespace testing_support {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The whole file as bytes; empty when it cannot be read.
std::string fileContents(const std::filesystem::path& path);

class Harness {
  public:
    explicit Harness(platform::RuntimeOptions options = {});
    ~Harness();

    platform::Runtime& rt() { return *rt_; }
    const std::filesystem::path& docs() const { return docs_.path(); }
    // Saves a remote control's key mapping (the arrows, select on "center", back on "buttonX"), so that the
    // start-up goes past key setup to the menu.
    void saveRemoteKeys() const;

    void frames(int n = 1) { rt_->stepFrames(n); }
    void advance(double ms) { rt_->advance(ms); }
    // Each input waits one frame so that it is delivered before the next one is queued.
    void touch(const std::string& phase, float x, float y, platform::TouchId id = 0);
    void tap(float x, float y);
    void drag(float x0, float y0, float x1, float y1, int steps = 5);
    void key(const std::string& name, const std::string& phase, int code = 0);
    void press(const std::string& name);
    // Renders the stage off-screen and returns the pixel at content (x, y) as 0xAARRGGBB.
    uint32_t pixel(int x, int y);

  private:
    TempDir docs_;
    std::unique_ptr<platform::Runtime> rt_;
};

}  // namespace testing_support
