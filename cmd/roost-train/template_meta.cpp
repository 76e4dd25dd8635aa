/*
 * Supplies the network header, either built in or read from a file. A file's first bytes decide
 * how it is parsed: a weights file is loaded as a whole model and just its header returned, while
 * other content must be a JSON header. Parse errors gain the template's path; a read error is
 * passed on as it is.
 */
#include "cmd/roost-train/template_meta.h"

#include <span>
#include <utility>

#include "nn/load_file.h"
#include "nn/meta_json.h"
#include "nn/model.h"

namespace train {

nn::Meta DefaultMeta() {
  nn::Meta m;
  m.Version = "bat-tiny-v2-exp49-ep7";
  m.Scale = 32.0f;
  m.Bins = 63;
  // Each layer's first number must equal the second of the layer before.
  m.Convs = {{1, 16, 2, 2}, {16, 32, 2, 2}, {32, 32, 1, 2}, {32, 64, 1, 1}};
  m.Hidden = 64;
  m.Outputs = {"LT", "ST", "Bat"};
  m.Thresholds["LT"] = {0.4914231598377228f,
                        0.9512309432029724f};
  m.Thresholds["ST"] = {0.024698058143258095f,
                        0.6004185080528259f};
  m.Thresholds["Bat"] = {0.2914751470088959f,
                         0.9321341514587402f};
  return m;
}

base::Result<nn::Meta> ReadTemplate(const std::string& path) {
  // Either kind of template is small; read it as a weights file is read.
  auto text = nn::ReadWeightsFile(path);
  if (!text) return base::Fail(std::move(text.error()));
  if (text->starts_with("BATW")) {
    auto model = nn::Load(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(text->data()), text->size()));
    if (!model) return base::Fail("template " + path + ": " + model.error().message);
    return model->meta();
  }
  auto meta = nn::ParseMeta(*text);
  if (!meta) return base::Fail("template " + path + ": " + meta.error().message);
  return meta;
}

}  // namespace train
