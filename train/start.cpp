/*
 * Turns a start request into what training needs: a header, the network's shape, the target index,
 * parameters and a compiled model. StartingPoint takes the steps in order and returns at the first
 * failure. It loads the starting model, lets a template replace the header, checks that header,
 * derives shape and index from it, then fills the parameters and compiles them once. The version
 * is settled last, because deriving one needs the starting model's.
 */
#include "train/start.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

#include "base/number.h"
#include "base/path.h"
#include "base/quote.h"
#include "default_model/weights.h"
#include "ex7/image.h"
#include "nn/finite.h"
#include "nn/load_file.h"
#include "nn/meta_json.h"
#include "train/train.h"

namespace train {
namespace {

std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The model a run starts from: the compiled-in default model, or a file.
base::Result<nn::Model> startingModel(const StartRequest& r) {
  // Any init but kDefault is read as a file here, so StartingPoint calls this only when init is
  // not kNone.
  if (r.init == Init::kDefault) {
    auto m = nn::Load(default_model::Weights());
    if (!m) return base::Fail("the compiled-in model: " + m.error().message);
    return m;
  }
  auto m = nn::LoadFile(r.init_path);
  if (!m) return base::Fail("-init: " + m.error().message);
  return m;
}

// The parameters of a model whose network has the shape's layers, in the
// flat order; its header's version and thresholds do not matter.
base::Result<std::vector<float>> paramsOf(const nn::Model& model, const Shape& shape,
                                          const std::string& init) {
  const nn::Weights& w = model.weights();
  // The layer counts are compared first because the loop below indexes the model's layers by the
  // shape's count; once same is false the loop does not run. The match matters for the copying
  // too: put writes as many values as the array holds, without checking them against the slice.
  bool same = w.convs.size() == shape.convs.size() && w.meta.Hidden == shape.hidden &&
              static_cast<int64_t>(w.meta.Outputs.size()) == shape.outputs &&
              w.meta.Bins == shape.bins;
  for (size_t l = 0; same && l < shape.convs.size(); l++) {
    const nn::ConvMeta &a = w.convs[l].meta, &b = shape.convs[l];
    same = a.In == b.In && a.Out == b.Out && a.PoolT == b.PoolT && a.PoolF == b.PoolF;
  }
  if (!same) return base::Fail("-init " + init + ": its network differs from the template's");
  std::vector<float> p(shape.size);
  auto put = [&](Slice at, const std::vector<float>& v) {
    std::copy(v.begin(), v.end(), p.begin() + static_cast<std::ptrdiff_t>(at.offset));
  };
  for (size_t l = 0; l < shape.convs.size(); l++) {
    put(shape.w[l], w.convs[l].w);
    put(shape.b[l], w.convs[l].b);
  }
  put(shape.dw, w.dw);
  put(shape.db, w.db);
  put(shape.hw, w.hw);
  put(shape.hb, w.hb);
  return p;
}

// The magic, length and header a template file starts with: its own for a
// weights file, framed as a weights file's for a JSON header.
base::Result<std::string> templateHeader(const std::string& path) {
  auto text = nn::ReadWeightsFile(path);
  if (!text) return base::Fail(std::move(text.error()));
  // Six bytes of magic and four of length come before the JSON, so a header of 300 bytes ends at
  // byte 310.
  if (text->starts_with("BATW") && text->size() >= 10) {
    uint32_t length = 0;
    std::memcpy(&length, text->data() + 6, 4);  // little-endian, as on every host built for
    return text->substr(0, std::min<size_t>(text->size(), size_t{10} + length));
  }
  // The same ten bytes are put before a bare JSON header, whose text then follows unchanged, so
  // both kinds of template give a header of one form.
  std::string out = "BATW1\n";
  const uint32_t length = static_cast<uint32_t>(text->size());
  out.append(reinterpret_cast<const char*>(&length), 4);
  return out + *text;
}

// A model whose weights or scale are not finite gives NaN probabilities,
// which no measure of training can rank: it is refused, not trained.
base::Status finiteModel(const nn::Weights& w, const std::string& name) {
  // Infinity is above 0 and needs the isfinite test; zero and negative scales fail the second one.
  if (!(std::isfinite(w.meta.Scale) && w.meta.Scale > 0)) {
    return base::Fail(name + ": scale " + base::FormatShortest(w.meta.Scale) +
                      "; training needs a finite scale above 0");
  }
  const std::string found = nn::FirstNonFinite(w);
  if (found.empty()) return {};
  return base::Fail(name + ": " + found + "; training needs finite weights");
}

std::string initName(const StartRequest& r) {
  return r.init == Init::kDefault ? "default" : r.init == Init::kNone ? "none" : r.init_path;
}

}  // namespace

nn::Meta DefaultMeta() {
  auto m = nn::Load(default_model::Weights());
  return m ? m->meta() : nn::Meta{};  // the build checks that the default model loads
}

base::Result<nn::Meta> ReadTemplate(const std::string& path) {
  // Either kind of template is small; read it as a weights file is read.
  auto text = nn::ReadWeightsFile(path);
  if (!text) return base::Fail(std::move(text.error()));
  // The first bytes decide the kind of template, not the file's extension. A weights file is
  // loaded whole, so one with damaged arrays can fail here even though only its header is wanted.
  if (text->starts_with("BATW")) {
    auto model = nn::Load(bytesOf(*text));
    if (!model) return base::Fail("template " + path + ": " + model.error().message);
    return model->meta();
  }
  auto meta = nn::ParseMeta(*text);
  if (!meta) return base::Fail("template " + path + ": " + meta.error().message);
  return meta;
}

base::Status CheckVersion(const std::string& version) {
  if (version.size() > kMaxVersionBytes) {
    return base::Fail("the version is " + std::to_string(version.size()) + " bytes, more than " +
                      std::to_string(kMaxVersionBytes) + "; give a shorter one with -version");
  }
  for (size_t i = 0; i < version.size(); i++) {
    const auto c = static_cast<unsigned char>(version[i]);
    const bool c1 = c == 0xC2 && i + 1 < version.size() &&
                    static_cast<unsigned char>(version[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(version[i + 1]) <= 0x9F;
    if (c < 0x20 || c == 0x7F || c1) {
      return base::Fail("the version " + base::Quote(version) +
                        " holds a control character; give one without with -version");
    }
  }
  return {};
}

std::string DerivedVersion(const std::string& out, const std::string& start_version) {
  std::string name = base::Split(out).second;
  name.resize(name.size() - base::Ext(name).size());
  if (name.empty()) name = "retrained";
  // With a start version of "night", an output file night.weights gives "night-retrained", so the
  // two models stay distinct in tables.
  if (name == start_version) name += "-retrained";
  return name;
}

base::Result<Start> StartingPoint(const StartRequest& r) {
  Start s;
  s.from_model = r.init != Init::kNone;
  // This header stands only for fresh weights without a template; a starting model's or a
  // template's replaces it below.
  s.meta = DefaultMeta();
  if (s.from_model) {
    auto m = startingModel(r);
    if (!m) return base::Fail(std::move(m.error()));
    s.model = std::move(*m);
    // Checked before a template is read, because the template's header replaces s.meta, and the
    // test of s.meta.Scale below would then no longer see the starting model's own scale.
    if (auto finite = finiteModel(s.model->weights(), "-init " + initName(r)); !finite) {
      return base::Fail(finite.error());
    }
    s.meta = s.model->meta();
  }
  if (!r.template_path.empty()) {
    auto m = ReadTemplate(r.template_path);
    if (!m) return base::Fail(std::move(m.error()));
    s.meta = std::move(*m);
  }
  if (!(std::isfinite(s.meta.Scale) && s.meta.Scale > 0)) {
    return base::Fail("template: scale " + base::FormatShortest(s.meta.Scale) +
                      "; training needs a finite scale above 0");
  }
  if (s.meta.Bins != ex7::kBins) {
    return base::Fail("template: bins " + std::to_string(s.meta.Bins) + ", but EX7 images have " +
                      std::to_string(ex7::kBins));
  }
  auto shape = ShapeOf(s.meta);
  if (!shape) return base::Fail(std::move(shape.error()));
  s.shape = std::move(*shape);
  auto index = TargetIndex(s.meta);
  if (!index) return base::Fail(std::move(index.error()));
  s.index = std::move(*index);
  // A crop of 0 or less skips this test. For a model of 8 steps, a crop of 7 is refused and 8 is
  // accepted.
  if (r.crop > 0 && r.crop < s.shape.tpool) {
    return base::Fail("-crop " + std::to_string(r.crop) + " is below the model's " +
                      std::to_string(s.shape.tpool) + " steps");
  }
  // s.model is still empty for fresh weights, which is how the two cases are told apart from here
  // on.
  if (s.model) {
    auto p = paramsOf(*s.model, s.shape, initName(r));
    if (!p) return base::Fail(std::move(p.error()));
    s.params = std::move(*p);
  } else {
    s.params = HeInit(s.shape, r.seed);
  }
  // A network too large to run is refused now, not after the training; the
  // compiles after it are then of the same shape.
  auto compiled = nn::Compile(ToWeights(s.meta, s.shape, s.params));
  if (!compiled) return base::Fail(std::move(compiled.error()));
  // Fresh weights become their own starting model. A loaded model is kept as it was, with its own
  // header, even when a template has replaced s.meta.
  if (!s.model) s.model = std::move(*compiled);
  if (r.keep_header) {
    if (r.template_path.empty()) return base::Fail("-keep-header needs -template");
    // The version is part of the header bytes that are kept, so a different one could not take
    // effect. Giving the template's own version again is accepted.
    if (!r.version.empty() && r.version != s.meta.Version) {
      return base::Fail("-keep-header keeps the template's version " + s.meta.Version +
                        "; leave out -version");
    }
    auto header = templateHeader(r.template_path);
    if (!header) return base::Fail(std::move(header.error()));
    s.header = std::move(*header);
  } else {
    const std::string start_version = s.model->meta().Version;
    s.meta.Version = r.version.empty() ? DerivedVersion(r.out, start_version) : r.version;
  }
  // Placed after both branches, so a version kept from a template is held to the same rules as a
  // given or derived one.
  if (auto v = CheckVersion(s.meta.Version); !v) return base::Fail(v.error());
  return s;
}

}  // namespace train
