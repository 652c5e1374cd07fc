#pragma once

#include <exception>

namespace velkin {

/// In a library loaded at run time, a thread's storage is allocated when it is first used, which
/// may be by the throw that reports exhausted memory; the loader then ends the process. Calling
/// this before the work begins has both our storage and the C++ runtime's allocated in time.
inline void prepare_thread_for_exceptions() {
  [[maybe_unused]] thread_local volatile int in_flight = 0;
  in_flight = std::uncaught_exceptions();
}

}  // namespace velkin
