#pragma once

#include <string>

#include "linalg/cache.hpp"

/// The objects of this folder as text for debugging: `Name { field: value, ... }`.
namespace velkin {

class DenseGenMatrix;
class DenseSymMatrix;
class Matrix;
class MultiVectorMatrix;
class TripletToCsrConverter;
class Vector;

[[nodiscard]] std::string debug_text(Tag tag);
[[nodiscard]] std::string debug_text(const VectorCache& cache);
[[nodiscard]] std::string debug_text(const MatrixCache& cache);
[[nodiscard]] std::string debug_text(const Vector& vector);
/// A kind from another folder shows its shape and cache only.
[[nodiscard]] std::string debug_text(const Matrix& matrix);
[[nodiscard]] std::string debug_text(const MultiVectorMatrix& matrix);
[[nodiscard]] std::string debug_text(const DenseGenMatrix& matrix);
[[nodiscard]] std::string debug_text(const DenseSymMatrix& matrix);
[[nodiscard]] std::string debug_text(const TripletToCsrConverter& converter);

}  // namespace velkin
