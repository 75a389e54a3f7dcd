// The test program keeps the game away from any service that a test did not start (isolation.cpp).
#pragma once

#include <optional>
#include <string>

namespace testing_support {

// GEMFALL_SERVICE_URL set to url (unset for nullptr) for the life of this object, then put back as it was,
// so that the tests run after it in the same program still see the closed port.
class ServiceUrlForScope {
  public:
    explicit ServiceUrlForScope(const char* url);
    ~ServiceUrlForScope();
    ServiceUrlForScope(const ServiceUrlForScope&) = delete;
    ServiceUrlForScope& operator=(const ServiceUrlForScope&) = delete;

  private:
    std::optional<std::string> before_;
};

}  // namespace testing_support
