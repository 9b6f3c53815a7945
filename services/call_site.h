// call_site: where a program's statement called a service. Every service operation
// takes one as its last argument, defaulted to the caller's own place, so that an
// error report can point at the failing statement.
#pragma once

#include <source_location>

namespace homeport {

using Here = std::source_location;

}  // namespace homeport
