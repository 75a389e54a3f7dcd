// The headless harness with a fresh application on top of a fresh runtime.
#pragma once

#include "app/application.h"
#include "support/harness.h"

namespace testing_support {

class GameHarness : public Harness {
public:
    explicit GameHarness(platform::RuntimeOptions options = {}) : Harness(std::move(options)), app_() {}
    game::Application& app() { return app_; }

private:
    game::Application app_;
};

}  // namespace testing_support
