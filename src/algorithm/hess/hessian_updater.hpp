#pragma once

namespace velkin {

class RunelCalculatedQuantities;
struct RunelData;

/// Provides the matrix that stands for the Hessian of the Lagrangian in the KKT system.
class HessianUpdater {
 public:
  virtual ~HessianUpdater() = default;

  /// Sets `data.w` for the current iterate. May be called more than once at one point.
  virtual void update_hessian(RunelData& data, RunelCalculatedQuantities& cq) = 0;
};

}  // namespace velkin
