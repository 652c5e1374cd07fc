#pragma once

#include "observability/console.hpp"

namespace velkin::py {

/// The interpreter's `sys.stdout` and `sys.stderr`, for each that does not write to the process's
/// own descriptor anyway: a notebook's streams, or those of `contextlib.redirect_stdout`. A solve
/// prints through them, so that its text appears where the caller's own printing does.
ConsoleStreams interpreter_streams();

}  // namespace velkin::py
