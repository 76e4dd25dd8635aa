/*
 * Checks what can be checked cheaply before any image is read: the weights load, the results would
 * not overwrite them, the outputs fit the table, and the folder exists. The first failure is
 * returned and batch is not reached.
 */
#include "cmd/roost/run.h"

#include "base/fs.h"
#include "base/replace_file.h"
#include "cmd/roost/batch.h"
#include "default_model/weights.h"
#include "nn/load_file.h"
#include "nn/model.h"

namespace roost {
namespace {

// The results table reads exactly these three outputs, in this order.
bool hasRoostOutputs(const nn::Meta& meta) {
  // The table takes p[0], p[1] and p[2] by position, so the same names in another order would fill
  // the wrong columns.
  const std::vector<std::string> want = {"LT", "ST", "Bat"};
  return meta.Outputs == want;
}

std::string outputList(const std::vector<std::string>& outputs) {
  std::string list = "[";
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (i > 0) list += ' ';
    list += outputs[i];
  }
  return list + "]";
}

base::Result<nn::Model> loadModel(const std::string& weights_path) {
  if (weights_path.empty()) return nn::Load(default_model::Weights());
  return nn::LoadFile(weights_path);
}

}  // namespace

base::Status run(const std::string& folder, const std::string& results_path,
                 const std::string& weights_path) {
  auto model = loadModel(weights_path);
  if (!model) return base::Fail(model.error());
  // The default model is compiled in and has no file to protect.
  if (!weights_path.empty()) {
    if (auto own = base::RefuseInputAsOutput(results_path, {weights_path}); !own) return own;
  }
  if (!hasRoostOutputs(model->meta())) {
    return base::Fail("weights " + model->meta().Version + " have outputs " +
                      outputList(model->meta().Outputs) + ", want LT,ST,Bat");
  }
  auto info = base::Stat(folder);
  // Without this, findBmps would accept the path of a single .bmp file.
  if (!info || !info->is_dir) return base::Fail(folder + " is not a folder");
  return batch(*model, folder, results_path);
}

}  // namespace roost
