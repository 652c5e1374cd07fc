/*
 * Builds the exceptions that are handed back as values and renders them as text. The constructor
 * shortens the source path once, so the rendering just looks up the name of the kind and fills in
 * the fields.
 */
#include "common/solver_exception.hpp"

#include <fmt/core.h>

#include <array>
#include <utility>

namespace velkin {
namespace {

// Indexed by the value of `ExceptionKind`, so the order must be that of the enumerators.
constexpr std::array kKindNames = {
    "OPTION_INVALID",
    "OPTION_ALREADY_REGISTERED",
    "DYNAMIC_LIBRARY_FAILURE",
    "UNIMPLEMENTED_LINALG_METHOD_CALLED",
    "UNKNOWN_MATRIX_TYPE",
    "UNKNOWN_VECTOR_TYPE",
    "LAPACK_NOT_INCLUDED",
    "METADATA_ERROR",
    "TINY_STEP_DETECTED",
    "ACCEPTABLE_POINT_REACHED",
    "STEP_COMPUTATION_FAILED",
    "LOCALLY_INFEASIBLE",
    "FEASIBILITY_PROBLEM_SOLVED",
    "RESTORATION_FAILED",
    "RESTORATION_CONVERGED_TO_FEASIBLE_POINT",
    "RESTORATION_MAXITER_EXCEEDED",
    "RESTORATION_CPUTIME_EXCEEDED",
    "RESTORATION_WALLTIME_EXCEEDED",
    "RESTORATION_USER_STOP",
    "FATAL_ERROR_IN_LINEAR_SOLVER",
    "ERROR_IN_LINEAR_SCALING_METHOD",
    "NONPOSITIVE_SCALING_FACTOR",
    "USER_SCALING_NOT_IMPLEMENTED",
    "INVALID_NLP",
    "INVALID_TNLP",
    "INVALID_INTERFACE_NLP",
    "INVALID_WARMSTART",
    "INCONSISTENT_BOUNDS",
    "TOO_FEW_DOF",
    "ERROR_IN_TNLP_DERIVATIVE_TEST",
    "RUNEL_APPLICATION_ERROR",
    "FAILED_INITIALIZATION",
    "INTERNAL_ABORT",
    "ERROR_CONVERTING_STRING_TO_ENUM",
};
// Compares the counts alone; two names in the wrong order would still compile. The enumerator used
// here has to remain the last one.
static_assert(kKindNames.size() ==
              static_cast<std::size_t>(ExceptionKind::ErrorConvertingStringToEnum) + 1);

/// The compiler names every source by way of the same root, which this file's own name shows.
std::string_view relative_to_project(std::string_view file) {
  constexpr std::string_view kThisFile = __FILE__;
  // The last "src/" counts, so a checkout below another folder of that name works:
  // "/src/velkin/src/common/a.cpp" becomes "src/common/a.cpp". With relative paths the root is
  // empty and names stay as they are.
  constexpr std::string_view kRoot = kThisFile.substr(0, kThisFile.rfind("src/"));
  return file.starts_with(kRoot) ? file.substr(kRoot.size()) : file;
}

}  // namespace

// The file is kept as a view, so its characters must outlive the exception, as those of `__FILE__`
// do.
SolverException::SolverException(ExceptionKind kind, std::string message, std::string_view file,
                                 std::uint32_t line)
    : message(std::move(message)), file(relative_to_project(file)), line(line), kind(kind) {}

std::string_view to_string(ExceptionKind kind) {
  // `at` throws `std::out_of_range` for a number that is no enumerator.
  return kKindNames.at(static_cast<std::size_t>(kind));
}

std::string to_string(const SolverException& exception) {
  return fmt::format("Exception of type: {} in file \"{}\" at line {}:\n Exception message: {}",
                     to_string(exception.kind), exception.file, exception.line, exception.message);
}

}  // namespace velkin
