#pragma once

namespace tivak {

/// Whether the limits on the process's address space and on its number of threads leave room for
/// `count` more threads. It is found out by trying, and so is only as good as a forecast.
[[nodiscard]] bool can_start_threads(int count);

}  // namespace tivak
