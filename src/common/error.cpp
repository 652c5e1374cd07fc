/*
 * Formats the type-erased arguments and throws, for `fail` and `require`.
 */
#include "common/error.hpp"

namespace velkin::detail {

void throw_internal_error(fmt::string_view format, fmt::format_args args) {
  throw InternalError(fmt::vformat(format, args));
}

}  // namespace velkin::detail
