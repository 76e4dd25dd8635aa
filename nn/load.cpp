// Reading a weights file: magic, JSON header, then the float arrays in file
// order, with every shape check the forward pass relies on; then Compile.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/number.h"
#include "base/quote.h"
#include "nn/meta_json.h"
#include "nn/model.h"

namespace nn {
namespace {

using base::Status;

// Six bytes, the newline included; the length decides how many readMagic compares.
constexpr std::string_view kMagic = "BATW1\n";

// Takes items off the front of the file. A short read fails with "EOF" when
// nothing of the item is left and with "unexpected EOF" when part of it is.
class Reader {
 public:
  // Keeps a view, not a copy: the bytes must outlive the reader and the spans it hands out.
  explicit Reader(std::span<const uint8_t> bytes) : rest_(bytes) {}

  std::size_t left() const { return rest_.size(); }

  // A failed Take consumes nothing, so Short still sees what was left and can tell the two
  // messages apart.
  base::Result<std::span<const uint8_t>> Take(uint64_t n) {
    if (n > rest_.size()) return Short();
    auto item = rest_.first(static_cast<std::size_t>(n));
    rest_ = rest_.subspan(static_cast<std::size_t>(n));
    return item;
  }

  // count little-endian floats, bit for bit; the length is checked against
  // what is left before anything is allocated.
  Status Floats(int64_t count, std::vector<float>* out) {
    if (count == 0) return {};
    // Divides what is left instead of multiplying count, which could wrap: 2^62 floats times 4 is
    // 0 in 64 bits. Callers have ruled out negative counts.
    if (static_cast<uint64_t>(count) > rest_.size() / 4) return Short();
    auto bytes = *Take(static_cast<uint64_t>(count) * 4);
    out->resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < out->size(); ++i) {
      const uint8_t* p = bytes.data() + 4 * i;
      // Put together byte by byte, so neither the host's byte order nor the alignment of p
      // matters.
      uint32_t u = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                   uint32_t{p[3]} << 24;
      (*out)[i] = std::bit_cast<float>(u);
    }
    return {};
  }

 private:
  std::unexpected<base::Error> Short() const {
    return base::Fail(rest_.empty() ? "EOF" : "unexpected EOF");
  }

  std::span<const uint8_t> rest_;
};

std::string text(const ConvMeta& c) {
  return "{In:" + std::to_string(c.In) + " Out:" + std::to_string(c.Out) +
         " PoolT:" + std::to_string(c.PoolT) + " PoolF:" + std::to_string(c.PoolF) + "}";
}

// a * b, or false when it overflows 64 bits.
bool mul(int64_t a, int64_t b, int64_t* product) {
  return !__builtin_mul_overflow(a, b, product);
}

// A file shorter than the magic is compared padded with zero bytes, so an empty one is a bad
// magic, not an EOF. Take is asked for no more than is left and cannot fail here.
Status readMagic(Reader* r) {
  std::string magic(kMagic.size(), '\0');
  auto got = r->Take(std::min(r->left(), magic.size()));
  std::memcpy(magic.data(), got->data(), got->size());
  if (magic != kMagic) return base::Fail("weights: bad magic " + base::Quote(magic));
  return {};
}

base::Result<Meta> readHeader(Reader* r) {
  auto n = r->Take(4);
  if (!n) return std::unexpected(n.error());
  const uint8_t* p = n->data();
  uint32_t size = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                  uint32_t{p[3]} << 24;
  // The header's length comes from the file and may be anything up to 2^32 - 1; Take checks it
  // against the bytes left before the parser sees any.
  auto text = r->Take(size);
  if (!text) return std::unexpected(text.error());
  auto meta = ParseMeta(
      std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  if (!meta) return base::Fail("weights: " + meta.error().message);
  return meta;
}

// Reads the layers; leaves in *channels and *bins the shape after the last.
Status readLayers(Reader* r, Weights* m, int64_t* channels, int64_t* bins) {
  for (const ConvMeta& c : m->meta.Convs) {
    // Each layer must take exactly the channels the one before gave. The pool factors must be
    // positive because bins is divided by PoolF below and PoolT multiplies into tpool.
    if (c.In != *channels || c.PoolT <= 0 || c.PoolF <= 0)
      return base::Fail("weights: conv " + text(c) + " does not follow " +
                        std::to_string(*channels) + " channels");
    int64_t taps;
    // In equals *channels and so is not negative. A small negative Out passes this test and is
    // refused by the next, before any count reaches Floats.
    if (!mul(c.In, c.Out, &taps) || !mul(taps, 9, &taps))
      return base::Fail("weights: conv " + text(c) + " is too large");
    if (c.Out < 0) return base::Fail("weights: conv " + text(c) + " has a negative size");
    conv layer{c, {}, {}};
    // Arrays are read before the next layer is looked at, so a file that ends here reports the
    // short read even if a later layer does not fit.
    if (auto s = r->Floats(taps, &layer.w); !s) return s;
    if (auto s = r->Floats(c.Out, &layer.b); !s) return s;
    m->convs.push_back(std::move(layer));
    *bins /= c.PoolF;
    // tpool gathers the product of the layers' PoolT: factors 2 and 3 make 6.
    if (!mul(m->tpool, c.PoolT, &m->tpool))
      return base::Fail("weights: conv " + text(c) + " makes the time pooling too large");
    *channels = c.Out;
  }
  return {};
}

Status readDense(Reader* r, Weights* m) {
  const int64_t hidden = m->meta.Hidden;
  const int64_t outputs = static_cast<int64_t>(m->meta.Outputs.size());
  // feat turns negative when the header's bins are negative and the last layer still has channels.
  if (m->feat < 0)
    return base::Fail("weights: negative feature count " + std::to_string(m->feat));
  if (hidden < 0) return base::Fail("weights: hidden " + std::to_string(hidden) + " is negative");
  int64_t size;
  if (!mul(m->feat, hidden, &size))
    return base::Fail("weights: dense layer of " + std::to_string(m->feat) +
                      " features by " + std::to_string(hidden) + " units is too large");
  if (auto s = r->Floats(size, &m->dw); !s) return s;
  if (auto s = r->Floats(hidden, &m->db); !s) return s;
  if (!mul(outputs, hidden, &size))
    return base::Fail("weights: output layer of " + std::to_string(outputs) +
                      " outputs by " + std::to_string(hidden) + " units is too large");
  if (auto s = r->Floats(size, &m->hw); !s) return s;
  return r->Floats(outputs, &m->hb);
}

Status checkThresholds(const Meta& meta) {
  for (const std::string& name : meta.Outputs) {
    // Zeros stand in for a missing name, which is then reported as [0 0].
    std::array<float, 2> pair{0, 0};
    auto it = meta.Thresholds.find(name);
    if (it != meta.Thresholds.end()) pair = it->second;
    float no = pair[0], yes = pair[1];
    // Compared as floats, after rounding: 0.99999999 has become 1 and is refused. The negated form
    // would also refuse a NaN.
    if (it == meta.Thresholds.end() || !(0 < no && no <= yes && yes < 1))
      return base::Fail("weights: thresholds for " + name +
                        " missing or not 0 < no <= yes < 1: [" + base::FormatShortest(no) +
                        " " + base::FormatShortest(yes) + "]");
  }
  return {};
}

}  // namespace

base::Result<Model> Load(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  if (auto s = readMagic(&r); !s) return std::unexpected(s.error());
  auto meta = readHeader(&r);
  if (!meta) return std::unexpected(meta.error());
  Weights m;
  m.meta = std::move(*meta);
  m.tpool = 1;
  // The input counts as one channel, so a first layer must have In 1.
  int64_t channels = 1, bins = m.meta.Bins;
  if (auto s = readLayers(&r, &m, &channels, &bins); !s) return std::unexpected(s.error());
  if (!mul(channels, bins, &m.feat))
    return base::Fail("weights: " + std::to_string(channels) + " channels by " +
                      std::to_string(bins) + " bins is too large");
  if (auto s = readDense(&r, &m); !s) return std::unexpected(s.error());
  if (auto s = checkThresholds(m.meta); !s) return std::unexpected(s.error());
  // Checked after the thresholds, so a file with both faults reports the thresholds.
  if (r.left() > 0)
    return base::Fail("weights: " + std::to_string(r.left()) + " trailing bytes");
  // Compile can still refuse the network; its result is returned as it is.
  return Compile(std::move(m));
}

}  // namespace nn
