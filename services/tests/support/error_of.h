// The error code a service call raised, for tests of the error cases.
#pragma once

#include <functional>

#include "errors.h"

namespace homeport::testing {

// The code of the error the call raised, 0 when it raised none.
inline int errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ServiceError& e) {
    return e.code();
  }
  return 0;
}

}  // namespace homeport::testing
