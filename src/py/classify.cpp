/*
 * Reads the arguments of the Python call, hands them to `velkin::classify_working_set` and returns
 * its result as a Python tuple or None. No dimension is passed: n is the length of x and m that of
 * g, and the other vectors are measured against them. Every argument is read before lengths are
 * compared, so an unreadable vector is reported ahead of a short one.
 */
#include "py/classify.hpp"

#include "py/conversions.hpp"
#include "sqp/warm_start.hpp"

namespace velkin::py {
namespace {

/// An argument that has been read as a vector.
struct NamedVector {
  explicit NamedVector(const Argument& argument)
      : name(argument.name()), values(extract_float_sequence(argument)) {}

  void require_length(std::size_t length) const {
    if (values.size() == length) return;
    raise(PyExc_ValueError, "{}.len() = {} but expected {}", name, values.size(), length);
  }

  const char* name;
  std::vector<double> values;
};

}  // namespace

Object classify_working_set(const Call& call) {
  const auto arguments = call.bind("classify_working_set", 10, "x", "x_l", "x_u", "g", "g_l", "g_u",
                                   "lambda_g", "z_l", "z_u", "m_eq", "mult_tol", "primal_tol");
  const std::size_t m_eq = arguments[9].as(to_size);
  ActivityTolerances tolerances;
  tolerances.mult_tol = arguments[10].as(to_double, tolerances.mult_tol);
  tolerances.primal_tol = arguments[11].as(to_double, tolerances.primal_tol);
  const NamedVector x(arguments[0]), x_l(arguments[1]), x_u(arguments[2]);
  const NamedVector g(arguments[3]), g_l(arguments[4]), g_u(arguments[5]);
  const NamedVector lambda_g(arguments[6]), z_l(arguments[7]), z_u(arguments[8]);

  const std::size_t n = x.values.size();
  const std::size_t m = g.values.size();
  for (const NamedVector* vector : {&x_l, &x_u, &z_l, &z_u}) vector->require_length(n);
  for (const NamedVector* vector : {&g_l, &g_u, &lambda_g}) vector->require_length(m);
  // Equality to m is allowed: then every row is an equality.
  if (m_eq > m) raise(PyExc_ValueError, "m_eq = {} exceeds m = {}", m_eq, m);

  // One signed multiplier stands for both bounds: z_l = 2 with z_u = 0 gives 2, and z_l = 0 with
  // z_u = 3 gives -3.
  std::vector<double> z(n);
  for (std::size_t i = 0; i < n; ++i) z[i] = z_l.values[i] - z_u.values[i];
  return working_set_to_tuple(velkin::classify_working_set(
      {x.values, x_l.values, x_u.values, z}, {g.values, g_l.values, g_u.values, lambda_g.values},
      m_eq, tolerances));
}

}  // namespace velkin::py
