// Which epoch a fine-tuning run keeps. Early stopping judges the verdicts
// themselves: errors on the early-stopping rows and on clear synthetic
// images of the world the starting model learnt, each as a share, averaged.
// An epoch that puts noticeably fewer of those world images right than the
// starting weights is never kept, however well it does on the rows: a few
// dozen rows cannot outweigh what the gate will find forgotten.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "nn/model.h"
#include "train/network.h"
#include "train/train.h"

namespace train {

struct StopRuleSettings {
  int64_t world = 6000;  // synthetic images drawn; the clear ones are judged on
  double slack = 0.5;    // points of their clear images an epoch may lose and be kept
};

class StopRule {
 public:
  // Draws the world's images when early stopping will run (early) and
  // judges the starting model on them. val must outlive the rule.
  static base::Result<StopRule> Make(const nn::Model& start, const nn::Meta& meta,
                                     const Shape& shape, const std::vector<int>& index,
                                     std::span<const Sample> val, const StopRuleSettings& settings,
                                     bool early, int workers);

  // Hooks::stop_figure: the averaged error share of the parameters, or
  // above every figure an epoch within the slack can have when they forget.
  base::Result<double> Figure(std::span<const float> params);

  // What the last figure found, for the epoch's line.
  const std::string& note() const { return note_; }
  // Whether any epoch was refused for forgetting.
  bool forgot() const { return forgot_; }

 private:
  nn::Meta meta_;
  Shape shape_;
  std::span<const Sample> val_;
  std::vector<Sample> world_;
  double start_world_errors_ = 0;
  double slack_ = 0;
  int workers_ = 1;
  std::string note_;
  bool forgot_ = false;
};

// The share of samples a model puts in another category than their label.
base::Result<double> ErrorShare(const nn::Model& model, std::span<const Sample> samples,
                                int workers);

// The line saying which epoch was kept (0: the starting weights).
std::string KeptNote(int64_t best_epoch, bool forgot, double slack);

}  // namespace train
