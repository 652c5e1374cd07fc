#include "application/runel_application.hpp"

namespace velkin {

ApplicationReturnStatus RunelApplication::solve_active_set_sqp(
    const std::shared_ptr<TNLP>& /*tnlp*/) {
  return ApplicationReturnStatus::InvalidOption;
}

}  // namespace velkin
