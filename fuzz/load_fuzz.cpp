// Any bytes through nn::Load, and through it the JSON reader. A model that
// loads must have every array the forward pass indexes; when it is small
// enough to run quickly it is run on a short image, with every kernel set
// this machine has, and compared bit for bit with the plain reference
// forward pass.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "nn/kernels.h"
#include "nn/model.h"
#include "tests/support/reference_forward.h"

namespace {

// Work allowed for one forward pass, in multiply-adds, and its input size.
constexpr double kMaxWork = 4e6;
constexpr double kMaxPixels = 1 << 16;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "load_fuzz: %s\n", what.c_str());
  std::abort();
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Follows the layers in order, carrying channels, bins and the time pooling from one to the next,
// and holds the stored array sizes against the result. It must run before checkForward, whose work
// estimate divides by the pool sizes.
void checkShape(const nn::Model& model) {
  const nn::Weights& m = model.weights();
  if (m.convs.size() != m.meta.Convs.size()) fail("layer count");
  int64_t channels = 1, bins = m.meta.Bins, tpool = 1;
  for (const nn::conv& c : m.convs) {
    // The pool sizes are proved positive here, before the division below. The first layer must
    // take one channel, and each later one what the layer before it puts out.
    if (c.meta.In != channels || c.meta.PoolT <= 0 || c.meta.PoolF <= 0) fail("layer chain");
    if (static_cast<int64_t>(c.w.size()) != c.meta.In * c.meta.Out * 9) fail("conv w size");
    if (static_cast<int64_t>(c.b.size()) != c.meta.Out) fail("conv b size");
    // Whole-number division drops a remainder: 63 bins pooled by 2 leave 31.
    bins /= c.meta.PoolF;
    tpool *= c.meta.PoolT;
    channels = c.meta.Out;
  }
  const int64_t outputs = static_cast<int64_t>(m.meta.Outputs.size());
  if (m.feat != channels * bins) fail("feat");
  // The pools multiply, so layers pooling time by 2 and by 3 need at least 6 steps for one to be
  // left at the end.
  if (m.tpool != tpool || model.MinSteps() != tpool || tpool < 1) fail("tpool");
  if (static_cast<int64_t>(m.dw.size()) != m.feat * m.meta.Hidden) fail("dw size");
  if (static_cast<int64_t>(m.db.size()) != m.meta.Hidden) fail("db size");
  if (static_cast<int64_t>(m.hw.size()) != outputs * m.meta.Hidden) fail("hw size");
  if (static_cast<int64_t>(m.hb.size()) != outputs) fail("hb size");
  for (const std::string& name : m.meta.Outputs) {
    auto it = m.meta.Thresholds.find(name);
    if (it == m.meta.Thresholds.end()) fail("output without thresholds");
    const auto [no, yes] = it->second;
    // Written as a negated condition so that a NaN, for which every comparison is false, fails
    // too. Equal thresholds are allowed.
    if (!(0 < no && no <= yes && yes < 1)) fail("thresholds out of order");
  }
}

// Multiply-adds of one forward pass over steps time steps (as a double, so
// that a hostile shape cannot overflow the estimate).
double work(const nn::Weights& m, int64_t steps) {
  double t = static_cast<double>(steps), f = static_cast<double>(m.meta.Bins), total = 0;
  for (const nn::conv& c : m.convs) {
    // With 8 outputs, 1 input, 10 steps and 63 bins this adds 8 * 10 * 63 * (9 + 1) = 50400.
    total += static_cast<double>(c.meta.Out) * t * f * (static_cast<double>(c.meta.In) * 9 + 1);
    // Going through an integer drops the remainder as pooling does: 5 steps pooled by 2 become 2,
    // not 2.5.
    t = static_cast<double>(static_cast<int64_t>(t) / c.meta.PoolT);
    f = static_cast<double>(static_cast<int64_t>(f) / c.meta.PoolF);
  }
  const double hidden = static_cast<double>(m.meta.Hidden);
  return total + t * static_cast<double>(m.feat) * hidden +
         static_cast<double>(m.meta.Outputs.size()) * hidden + t * f;
}

// Must match the model's own message byte for byte; the two escaped bytes are the multiplication
// sign in UTF-8.
std::string sizeMessage(std::size_t pixels, int64_t steps, const nn::Weights& m) {
  return "forward: " + std::to_string(pixels) + " pixels for " + std::to_string(steps) +
         " steps \xC3\x97 " + std::to_string(m.meta.Bins) + " bins (min " +
         std::to_string(m.tpool) + " steps)";
}

void checkForward(const nn::Model& model) {
  const nn::Weights& m = model.weights();
  const int64_t steps = m.tpool + 1;  // one spare step, which pooling may drop
  // Has to return before the pixel array is sized, since a negative count cast to size_t would
  // become a huge one. No pixels are passed, hence the 0 in the expected message.
  if (m.meta.Bins < 0) {
    auto got = model.Forward({}, steps);
    if (got || got.error().message != sizeMessage(0, steps, m)) fail("negative bins accepted");
    return;
  }
  // Multiplied as doubles so that a huge bin count cannot overflow. Once the product is known to
  // be at most 65536, the integer product below is exact.
  const double count = static_cast<double>(steps) * static_cast<double>(m.meta.Bins);
  if (count > kMaxPixels || work(m, steps) > kMaxWork) return;
  std::vector<uint8_t> pixels(static_cast<std::size_t>(steps * m.meta.Bins));
  // A fixed pattern of values from 0 to 250, so a failing input fails the same way again. As 251
  // is prime, it repeats only after 251 pixels.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 % 251);

  // Computed once and used as the yardstick for every kernel set, so the sets are also held to
  // agree with each other.
  const auto want = testing_support::ReferenceForward(model, pixels, steps);
  for (const char* set : {"baseline", "avx2", "avx512"}) {
    // A null pointer means the set cannot be used on this machine, and it is skipped.
    const nn::KernelSet* kernels = nn::UsableKernels(set);
    if (kernels == nullptr) continue;
    nn::ForceKernels(kernels);
    auto got = model.Forward(pixels, steps);
    nn::ForceKernels(nullptr);
    if (!got) fail("forward refused a right-sized input: " + got.error().message);
    if (got->size() != want.p.size()) fail("probability count");
    for (std::size_t i = 0; i < got->size(); ++i) {
      if (!testing_support::SameFloat((*got)[i], want.p[i]))
        fail(std::string(set) + ": probability " + std::to_string(i) + " differs from the reference");
    }
  }
  // With a minimum of one step there is no shorter input but an empty one, so the check is left
  // out.
  if (m.tpool > 1) {
    const int64_t short_steps = m.tpool - 1;
    // A prefix of the same pixels, sized correctly for its step count, so that having too few
    // steps is the only ground for refusal. A minimum of 4 is tried with 3 steps.
    std::span<const uint8_t> fewer(pixels.data(),
                                   static_cast<std::size_t>(short_steps * m.meta.Bins));
    auto refused = model.Forward(fewer, short_steps);
    if (refused || refused.error().message != sizeMessage(fewer.size(), short_steps, m))
      fail("too few steps not refused with the size message");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  auto model = nn::Load(std::span<const uint8_t>(data, size));
  if (!model) {
    const std::string& message = model.error().message;
    // A refusal must carry one of the two bare end-of-input messages or start with the weights
    // prefix.
    if (message != "EOF" && message != "unexpected EOF" && !startsWith(message, "weights: "))
      fail("load message without its stage: " + message);
    return 0;
  }
  checkShape(*model);
  checkForward(*model);
  return 0;
}
