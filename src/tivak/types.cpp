/*
 * Turns the library's enumerators, inertias, errors and factor statuses into text. The two
 * variants share one visitor, `DebugForm`, which calls back into the public `to_string` overloads
 * for nested values.
 */
#include "tivak/types.hpp"

#include <array>

namespace tivak {
namespace {

/// The structural form of every alternative of `TivakError` and `FactorStatus`.
struct DebugForm {
  // `std::visit` needs an overload for every alternative, so a new one in either variant does not
  // compile until it is added here.
  std::string operator()(NumericallyRankDeficient) const { return "NumericallyRankDeficient"; }
  std::string operator()(const InvalidInput& error) const {
    // `{:?}` quotes and escapes the message, so a line break in it cannot split a trace line.
    return fmt::format("InvalidInput({:?})", error.message);
  }
  std::string operator()(const DimensionMismatch& error) const {
    return fmt::format("DimensionMismatch {{ expected: {}, got: {} }}", error.expected, error.got);
  }
  std::string operator()(const IoError& error) const {
    return fmt::format("IoError({:?})", error.message);
  }
  std::string operator()(NoFactor) const { return "NoFactor"; }
  std::string operator()(const SqdContractViolated& error) const {
    return fmt::format("SqdContractViolated {{ column: {}, pivot: {} }}", error.column,
                       error.pivot);
  }
  std::string operator()(const DelayBudgetExceeded& error) const {
    return fmt::format("DelayBudgetExceeded {{ supernode: {}, required: {}, capacity: {} }}",
                       error.supernode, error.required, error.capacity);
  }

  std::string operator()(Success) const { return "Success"; }
  std::string operator()(Singular) const { return "Singular"; }
  std::string operator()(const WrongInertia& status) const {
    return fmt::format("WrongInertia {{ actual: {}, expected: {} }}", to_string(status.actual),
                       to_string(status.expected));
  }
  std::string operator()(const FatalError& status) const {
    // The nested error goes through the visitor again and gives, for example,
    // `FatalError(NoFactor)`.
    return fmt::format("FatalError({})", to_string(status.error));
  }
};

}  // namespace

std::string_view to_string(OrderingMethod method) {
  // Indexed by the enumerator's value, so the order must match `OrderingMethod`. A value past the
  // last name makes `at` throw `std::out_of_range`. The views stay valid because they point to
  // string literals.
  constexpr std::array kNames{"Amd", "Amf", "MetisND", "ScotchND", "KahipND", "Auto", "AutoRace"};
  return kNames.at(static_cast<std::size_t>(method));
}

std::string to_string(const Inertia& inertia) {
  return fmt::format("Inertia {{ positive: {}, negative: {}, zero: {} }}", inertia.positive,
                     inertia.negative, inertia.zero);
}

std::string to_string(const TivakError& error) { return std::visit(DebugForm{}, error); }

std::string to_string(const FactorStatus& status) { return std::visit(DebugForm{}, status); }

}  // namespace tivak
