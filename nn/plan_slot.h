// The place where a Model keeps its forward plan: made on first use by
// whichever thread gets there first, then only read.
#pragma once

#include <atomic>

namespace nn {

struct Model;
struct plan;

class plan_slot {
 public:
  plan_slot() = default;
  // A copy may be changed before its first use, so it plans afresh.
  plan_slot(const plan_slot&) {}
  plan_slot& operator=(const plan_slot&);
  // A moved Model keeps its weight arrays, so its plan stays good.
  plan_slot(plan_slot&& other) noexcept;
  plan_slot& operator=(plan_slot&& other) noexcept;
  ~plan_slot();

  // The plan of `model`, the Model that holds this slot.
  const plan& get(const Model& model) const;

 private:
  mutable std::atomic<const plan*> plan_{nullptr};
};

}  // namespace nn
