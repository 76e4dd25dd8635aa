// The starting point of a training run: the model it starts from (the
// compiled-in default model, a weights file, or fresh weights), the header
// the new model takes (the starting model's, or a template's), the network's
// shape and the starting parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "nn/model.h"
#include "train/network.h"

namespace train {

// The pull toward the starting weights when starting from a model. It, not
// the rate, sets how far a fine-tuning moves (a weight settles where the
// pull, rate x anchor x distance, meets Adam's step of about the rate): on
// 500 reviewed rows of a shifted site 300 gained 3.7-4.0 points of clear
// images, 275 gained 4.0-4.1, and 250 and less let site noise into the
// target categories or had the gate refuse; with none, 300 rows cost 1.4
// points on the default world.
inline constexpr double kAnchor = 275;

enum class Init {
  kDefault,  // the compiled-in model
  kFile,     // a weights file
  kNone,     // fresh weights (HeInit), the template's shape
};

struct StartRequest {
  Init init = Init::kDefault;
  std::string init_path;      // for Init::kFile
  std::string template_path;  // "" for the starting model's own header
  std::string version;        // the new model's; "" to derive it from out
  std::string out;            // the weights file the run writes
  int64_t crop = 0;           // the training window, which the model's steps bound
  uint64_t seed = 1;          // of fresh weights
  // The new file starts with the template's own header bytes (not the
  // header written afresh), so that its version and thresholds stay the
  // template's; needs template_path.
  bool keep_header = false;
};

struct Start {
  nn::Meta meta;                    // the new model's header, its version set
  Shape shape;
  std::vector<int> index;           // TargetIndex(meta)
  std::vector<float> params;        // the starting parameters
  std::optional<nn::Model> model;   // the starting model, compiled (always set)
  bool from_model = false;          // not fresh weights
  // With keep_header: the template's magic, length and header, to go
  // before the new arrays.
  std::string header;
};

// The default model's header.
nn::Meta DefaultMeta();

// The Meta of a weights file (one that starts with "BATW") or of a file that
// holds only a JSON header.
base::Result<nn::Meta> ReadTemplate(const std::string& path);

// The longest version a trained model may carry: the Model column of every
// table repeats it.
inline constexpr size_t kMaxVersionBytes = 200;

// Fails for a version longer than kMaxVersionBytes or holding a control
// character (C0, DEL or C1), which would break a table's lines or a terminal.
base::Status CheckVersion(const std::string& version);

// A version of its own for a trained model, so that the Model column of its
// tables tells it from the model it started from: the output file's name
// without its extension ("night.weights" gives "night").
std::string DerivedVersion(const std::string& out, const std::string& start_version);

// Fails for a starting model whose weights or scale are not finite, a
// header of other than 63 bins or a scale that is not finite and above 0,
// outputs other than LT, ST and Bat, a crop below the model's steps, a
// starting model of another shape than the template's, a network too large
// to run, or a version CheckVersion refuses.
base::Result<Start> StartingPoint(const StartRequest& request);

}  // namespace train
