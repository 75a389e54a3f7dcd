// State of a module that lives for one run: made on first use and owned by the current runtime, so that a
// fresh runtime (each test builds one) starts the module afresh.
#pragma once

#include <memory>

#include "platform/runtime.h"

namespace run_state {

template <class State>
State& runState() {
    static std::weak_ptr<State> current;
    auto s = current.lock();
    if (!s) {
        s = std::make_shared<State>();
        current = s;
        platform::Runtime::current().own(s);
    }
    return *s;
}

}  // namespace run_state
