#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velkin {

enum class ExceptionKind : std::uint8_t {
  OptionInvalid,
  OptionAlreadyRegistered,
  DynamicLibraryFailure,
  UnimplementedLinalgMethodCalled,
  UnknownMatrixType,
  UnknownVectorType,
  LapackNotIncluded,
  MetadataError,
  TinyStepDetected,
  AcceptablePointReached,
  StepComputationFailed,
  LocallyInfeasible,
  FeasibilityProblemSolved,
  RestorationFailed,
  RestorationConvergedToFeasiblePoint,
  RestorationMaxiterExceeded,
  RestorationCputimeExceeded,
  RestorationWalltimeExceeded,
  RestorationUserStop,
  FatalErrorInLinearSolver,
  ErrorInLinearScalingMethod,
  NonpositiveScalingFactor,
  UserScalingNotImplemented,
  InvalidNlp,
  InvalidTnlp,
  InvalidInterfaceNlp,
  InvalidWarmstart,
  InconsistentBounds,
  TooFewDof,
  ErrorInTnlpDerivativeTest,
  RunelApplicationError,
  FailedInitialization,
  InternalAbort,
  ErrorConvertingStringToEnum,
};

/// The kind as messages name it, such as "OPTION_INVALID".
[[nodiscard]] std::string_view to_string(ExceptionKind kind);

/// A recoverable failure, with the place that raised it. It is returned, never thrown.
struct SolverException {
  SolverException(ExceptionKind kind, std::string message, std::string_view file = __builtin_FILE(),
                  std::uint32_t line = __builtin_LINE());

  std::string message;
  std::string_view file;  ///< From the root of the project, wherever that was built.
  std::uint32_t line;
  ExceptionKind kind;
};

/// Two lines: the kind and the place, then the message.
[[nodiscard]] std::string to_string(const SolverException& exception);

}  // namespace velkin
