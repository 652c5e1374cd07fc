#include "tivak-ordering-core/ordering.hpp"

namespace tivak::ordering {

std::string OrderingError::message() const {
  switch (kind) {
    case Kind::InvalidGraph:
      return "ordering input failed structural validation";
    case Kind::NotSymmetric:
      return "ordering input pattern was not structurally symmetric";
    case Kind::WorkspaceOverflow:
      return "ordering workspace exceeded i32::MAX";
    case Kind::Disconnected:
      return "ordering input graph is disconnected";
    case Kind::Internal:
      break;
  }
  return std::string("ordering internal error: ").append(detail);
}

}  // namespace tivak::ordering
