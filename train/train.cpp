/*
 * Turns labels into samples, splits them, and trains a network on them. LoadSamples orders each
 * sample's targets by the index TargetIndex gives, so that target k belongs to model output k
 * throughout. For each batch Train makes the random draws on the calling thread. The workers then
 * only carry them out, through Augmented and the forward and backward passes, before one parameter
 * step. What an epoch leaves behind (parameters, Adam's state, the generator, the image order and
 * the step count) is what a checkpoint holds and a resumed run takes up.
 */
#include "train/train.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

#include "base/parallel.h"
#include "train/adam.h"
#include "train/clutter.h"
#include "train/evaluate.h"
#include "train/packed_network.h"
#include "train/rng.h"
#include "base/fs.h"
#include "ex7/image.h"

namespace train {
namespace {

// Where one training step looks in one image; drawn before the work is
// shared out, so the draws do not depend on the threads.
struct Draw {
  // Counts through the training images and then the epoch's rehearsal images: with 40 training
  // images, 42 is the third rehearsal image.
  size_t sample = 0;
  int64_t start = 0;
  int64_t steps = 0;
  double gain = 1;
  Alteration alteration;
};

// The draws' indices by window length, longest first (ties in draw order).
std::vector<int64_t> longestFirst(const std::vector<Draw>& draws) {
  // Positions are sorted, not the draws, because a position also names the gradient buffer and
  // loss slot of its draw. Lengths 32, 64, 64 give 1, 2, 0.
  std::vector<int64_t> order(draws.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) {
    return draws[static_cast<size_t>(a)].steps > draws[static_cast<size_t>(b)].steps;
  });
  return order;
}

// A level per step, the same in every bin: a slow piecewise-linear drift and
// in a third of the images a step up or down, up to +-level in all.
std::vector<double> backgroundDrift(int64_t steps, double level, Rng* rng) {
  std::vector<double> out(static_cast<size_t>(steps), 0.0);
  // The drift runs straight between knots 20 to 200 steps apart. The first knot lies up to one
  // spacing before step 0, so windows do not all start on a knot: with spacing 60 and the knot at
  // -30, step 0 is halfway to the second level.
  const double spacing = 20 + 180 * rng->Uniform();
  double at = -spacing * rng->Uniform(), from = level * (2 * rng->Uniform() - 1) / 2;
  double next = at + spacing, to = level * (2 * rng->Uniform() - 1) / 2;
  for (int64_t t = 0; t < steps; t++) {
    while (static_cast<double>(t) >= next) {
      at = next;
      from = to;
      next += spacing;
      to = level * (2 * rng->Uniform() - 1) / 2;
    }
    out[static_cast<size_t>(t)] = from + (to - from) * (static_cast<double>(t) - at) / spacing;
  }
  // Knot levels and the jump each reach at most half of level, which keeps their sum within it: at
  // level 8, up to 4 from each. The jump lasts to the end of the window.
  if (rng->Uniform() < 1.0 / 3) {
    const int64_t when = static_cast<int64_t>(rng->Below(static_cast<uint64_t>(steps)));
    const double jump = level * (2 * rng->Uniform() - 1) / 2;
    for (int64_t t = when; t < steps; t++) out[static_cast<size_t>(t)] += jump;
  }
  return out;
}

}  // namespace

base::Result<std::vector<int>> TargetIndex(const nn::Meta& meta) {
  // Follows the order of the model's outputs, so outputs Bat, LT give 2, 0.
  std::vector<int> index;
  for (const std::string& name : meta.Outputs) {
    if (name == "LT") {
      index.push_back(0);
    } else if (name == "ST") {
      index.push_back(1);
    } else if (name == "Bat") {
      index.push_back(2);
    } else {
      return base::Fail("template: output " + name + " has no labels; outputs are LT, ST, Bat");
    }
  }
  return index;
}

base::Result<Loaded> LoadSamples(const results::Labels& labels, const std::vector<int>& index,
                                 int64_t min_steps, int workers,
                                 const std::string& images_note) {
  const size_t n = labels.items.size();
  // Each worker writes only to the entries of its own image, so no lock is needed and the result
  // keeps the labels' order whichever thread finishes first.
  std::vector<std::optional<Sample>> slots(n);
  std::vector<std::optional<base::Error>> errors(n);
  // Of char, not bool: vector<bool> packs neighbours into one word, and threads setting different
  // entries would race.
  std::vector<char> missing(n, 0);
  auto ran = base::ParallelFor(static_cast<int64_t>(n), workers, [&](int64_t i, int) {
    const results::Label& label = labels.items[static_cast<size_t>(i)];
    auto image = ex7::Read(label.path);
    if (!image) {
      // A file that is not there is told apart from one that cannot be decoded, as missing files
      // are reported together below.
      if (!base::Stat(label.path)) missing[static_cast<size_t>(i)] = 1;
      errors[static_cast<size_t>(i)] = ex7::NamingFile(label.path, std::move(image.error()));
      return;
    }
    // Leaves both the slot and the error empty, which the last loop counts as too short.
    if (image->steps < min_steps) return;
    Sample s;
    s.path = label.path;
    s.steps = image->steps;
    s.pixels = std::move(image->pixels);
    const std::array<float, 3> targets = label.targets.Values();
    for (int k : index) s.targets.push_back(targets[static_cast<size_t>(k)]);
    s.name = label.name;
    s.folder = label.folder;
    s.category = label.category;
    s.snr_db = label.snr_db;
    slots[static_cast<size_t>(i)] = std::move(s);
  });
  if (!ran) return base::Fail(std::move(ran.error()));
  // Missing files come before other read errors: a wrong folder usually loses many images at once,
  // and their count says more than one file's error.
  const int64_t missing_count = std::count(missing.begin(), missing.end(), 1);
  if (missing_count > 0) {
    const size_t first = static_cast<size_t>(std::find(missing.begin(), missing.end(), 1) -
                                             missing.begin());
    std::string message = std::to_string(missing_count) + " of " + std::to_string(n) +
                          " images not found, the first " + labels.items[first].path;
    if (!images_note.empty()) message += "; images are looked for below " + images_note;
    message +=
        "; if the table was written elsewhere (roost -o), give the folder roost read with "
        "-images FOLDER";
    return base::Fail(message);
  }
  Loaded out;
  for (size_t i = 0; i < n; i++) {
    // Going through in label order makes the reported error the first in the table, not the first
    // a thread ran into.
    if (errors[i]) return base::Fail(std::move(*errors[i]));
    if (slots[i]) {
      out.samples.push_back(std::move(*slots[i]));
    } else {
      out.too_short++;
    }
  }
  return out;
}

void SplitSamples(std::vector<Sample> all, double fraction, uint64_t seed,
                  std::vector<Sample>* train, std::vector<Sample>* val) {
  std::vector<size_t> order(all.size());
  std::iota(order.begin(), order.end(), 0);
  // The seed is altered so that the split does not draw the same stream as Train, which seeds its
  // generator with the plain value.
  Rng rng(seed ^ 0x5EED5EED5EED5EEDull);
  Shuffle(&order, &rng);
  // The clamp keeps the count within the set, so the marking loop cannot run past order. Halves
  // round up: 0.25 of 10 samples gives 3.
  const double want = std::round(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(all.size()));
  std::vector<bool> in_val(all.size(), false);
  for (size_t i = 0; i < static_cast<size_t>(want); i++) in_val[order[i]] = true;
  train->clear();
  val->clear();
  // The shuffle only chose the marks; walking the samples by index is what keeps both sets in
  // their original order.
  for (size_t i = 0; i < all.size(); i++) (in_val[i] ? val : train)->push_back(std::move(all[i]));
}

std::vector<uint8_t> Augmented(const Sample& sample, int64_t start, int64_t steps, double gain,
                               const Alteration& alteration) {
  std::vector<uint8_t> px(static_cast<size_t>(steps * ex7::kBins));
  // The window must lie inside the image, start + steps being at most sample.steps; nothing here
  // checks it, and Train's draws keep to it.
  const uint8_t* from = sample.pixels.data() + start * ex7::kBins;
  // A shortcut for the unaltered image: it gives the same bytes as the general loop below would
  // with nothing to add.
  if (alteration.shift == 0 && alteration.background == 0 && alteration.clutter == 0) {
    for (size_t i = 0; i < px.size(); i++) {
      const double v = std::round(static_cast<double>(from[i]) * gain);
      px[i] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
    }
    return ex7::Normalise(steps, px);
  }
  std::vector<double> added(static_cast<size_t>(steps), 0.0);
  double noise = 0;
  // Seeded from the draw alone, so the background is the same on any thread. Drift, noise strength
  // and the noise of each pixel come from this one stream in that order; reordering them changes
  // what a seed gives.
  Rng rng(alteration.background);
  if (alteration.background != 0) {
    const std::vector<double> drift = backgroundDrift(steps, alteration.level, &rng);
    std::copy(drift.begin(), drift.end(), added.begin());
    noise = alteration.level / 4 * rng.Uniform();
  }
  std::vector<double> clutter;
  if (alteration.clutter != 0) {
    // Clutter has its own seed, so turning it on leaves the background of the same draw unchanged.
    clutter.assign(px.size(), 0.0);
    AddClutter(alteration.clutter, steps, clutter);
  }
  for (int64_t t = 0; t < steps; t++) {
    for (int64_t bin = 0; bin < ex7::kBins; bin++) {
      // Reads from the bin the picture moves out of, held to the edges: with shift 3, bin 10 takes
      // bin 7 and bins 0 to 3 all take bin 0.
      const int64_t source = std::clamp<int64_t>(bin - alteration.shift, 0, ex7::kBins - 1);
      double v = static_cast<double>(from[t * ex7::kBins + source]) + added[static_cast<size_t>(t)];
      if (noise > 0) v += noise * rng.Normal();
      if (!clutter.empty()) v += clutter[static_cast<size_t>(t * ex7::kBins + bin)];
      // The sum stays fractional until here and is rounded once, after the gain: 10 + 2.4 + 0.3 at
      // gain 1.5 is 19.05, stored as 19.
      v = std::round(std::max(v, 0.0) * gain);
      px[static_cast<size_t>(t * ex7::kBins + bin)] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
    }
  }
  return ex7::Normalise(steps, px);
}

namespace {

// What a checkpoint must match to be this run's: the images and their
// targets, every option that changes a step, and the starting parameters.
uint64_t runOf(const Shape& shape, std::span<const float> params, std::span<const Sample> train,
               std::span<const Sample> val, const Options& o, const Hooks& hooks) {
  // Every byte is mixed into the running value, so the order and width of what goes in matter:
  // moving a value or changing an option's type makes existing checkpoints count as another run's.
  uint64_t h = 0xcbf29ce484222325ull;
  auto bytes = [&](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 0x100000001b3ull;
  };
  auto value = [&](const auto& v) { bytes(&v, sizeof v); };
  value(shape.size);
  for (const auto& v : {o.lr, o.gain, o.background, o.focal, o.anchor}) value(v);
  if (o.clutter > 0) value(o.clutter);  // so that checkpoints from before clutter still match
  // The number of workers is left out because it does not change the result, so a run may resume
  // with another. Sample paths are left out too: images may move as long as their names and pixels
  // stay.
  for (const auto& v : {o.epochs, o.batch, o.crop, o.shift, o.patience, hooks.rehearsal_count}) value(v);
  value(o.seed);
  for (std::span<const Sample> set : {train, val}) {
    value(set.size());
    // The set's size goes in before its samples, so moving an image from one set to the other
    // changes the hash.
    for (const Sample& s : set) {
      bytes(s.name.data(), s.name.size());
      value(s.steps);
      bytes(s.targets.data(), s.targets.size() * sizeof(float));
      // The pixels eight bytes at a time: a training set is gigabytes.
      uint64_t word = 0;
      size_t i = 0;
      for (; i + 8 <= s.pixels.size(); i += 8) {
        std::memcpy(&word, s.pixels.data() + i, 8);
        h = (h ^ word) * 0x100000001b3ull;
      }
      // The up to seven bytes that fill no whole word: an image of one step, 63 bytes, is seven
      // words and seven bytes.
      bytes(s.pixels.data() + i, s.pixels.size() - i);
    }
  }
  bytes(params.data(), params.size() * sizeof(float));
  return h;
}

}  // namespace

base::Result<std::vector<float>> Train(const Shape& shape, std::vector<float> params,
                                       std::span<const Sample> train, std::span<const Sample> val,
                                       const Options& options,
                                       const std::function<void(const EpochStats&)>& on_epoch,
                                       const Hooks& hooks) {
  const int workers = base::Workers(options.workers);
  const int64_t n_train = static_cast<int64_t>(train.size());
  const int64_t n_rehearsal = hooks.rehearsal ? std::max<int64_t>(hooks.rehearsal_count, 0) : 0;
  const int64_t n_epoch = n_train + n_rehearsal;  // images in each epoch
  // A batch larger than an epoch trains as one of the whole epoch; only
  // that many gradient buffers are needed.
  const int64_t batch = std::clamp<int64_t>(options.batch, 1, std::max<int64_t>(n_epoch, 1));
  // Rounded up for a short last batch: 40 images in batches of 32 take 2 steps. The total below is
  // at least 1 because progress is divided by it.
  const int64_t per_epoch = (n_epoch + batch - 1) / batch;
  const int64_t total = std::max<int64_t>(1, per_epoch * options.epochs);
  Adam adam(shape.size, AdamConfig{options.lr});
  Rng rng(options.seed);
  // Copied before a resume replaces params, so a resumed run is still pulled toward the starting
  // parameters and not toward the checkpoint's.
  const std::vector<float> anchor = options.anchor > 0 ? params : std::vector<float>();

  // One gradient buffer per image of a batch, not per worker, so that they can be summed in a
  // fixed order; memory grows with batch times the parameter count. The traces are scratch space,
  // and one per worker is enough.
  std::vector<std::vector<float>> grads(static_cast<size_t>(batch), std::vector<float>(shape.size));
  std::vector<double> losses(static_cast<size_t>(batch));
  std::vector<Trace<float>> traces(static_cast<size_t>(workers));
  std::vector<PackedTrace> packed(static_cast<size_t>(workers));
  std::vector<float> sum(shape.size);
  std::vector<size_t> order(train.size());
  std::iota(order.begin(), order.end(), 0);
  int64_t step = 0;

  // Early stopping keeps the best parameters seen, the starting ones first.
  const bool early = options.patience > 0 && !val.empty();
  // Hashing reads every pixel, so it is done only when a checkpoint is written or read. It must
  // come before params is overwritten below, since the hash covers the starting parameters.
  const uint64_t run = (hooks.checkpoint || hooks.resume) ? runOf(shape, params, train, val, options, hooks) : 0;
  int64_t first_epoch = 1;
  if (hooks.resume) {
    const Checkpoint& c = *hooks.resume;
    const std::string& name = hooks.resume_name;
    // A checkpoint carries no best parameters, best figure or count of epochs without progress, so
    // early stopping could not go on from it.
    if (early) {
      return base::Fail(name + ": a run with early stopping does not resume; delete it to start afresh");
    }
    // Sizes are checked as well as the hash because the vectors are taken over as they are. The
    // order is longer than the training set when the epoch had rehearsal images.
    if (c.run != run || c.params.size() != params.size() || c.adam.m.size() != params.size() ||
        c.adam.v.size() != params.size() ||
        (c.order.size() != train.size() && c.order.size() != train.size() + static_cast<size_t>(n_rehearsal))) {
      return base::Fail(name + ": from another run (other images, options or starting weights); " +
                        "delete it to start afresh");
    }
    if (auto ok = CheckCheckpoint(c, options.epochs); !ok) {
      return base::Fail(name + ": damaged checkpoint: " + ok.error().message +
                        "; delete it to start afresh");
    }
    params = c.params;
    adam.Restore(c.adam);
    rng = Rng(c.rng);
    // Without rehearsal images each epoch shuffles the order the last one left, so the order is
    // part of the state: starting from 0, 1, 2 again would give other batches.
    order.assign(c.order.begin(), c.order.end());
    step = c.step;
    first_epoch = c.epoch + 1;
  }
  std::vector<float> best_params;
  double best_figure = std::numeric_limits<double>::infinity();
  int64_t since_best = 0;
  // Fills in the validation loss and AUCs for any run with validation images; only early stopping
  // goes on to compare figures and set best and last.
  auto judge = [&](EpochStats* stats) -> base::Status {
    auto pr = Predict(shape, params, val, workers);
    if (!pr) return base::Fail(std::move(pr.error()));
    stats->val_loss = pr->loss;
    stats->auc = Aucs(*pr, val);
    if (!early) return {};
    double figure = pr->loss;
    if (hooks.stop_figure) {
      auto f = hooks.stop_figure(params);
      if (!f) return base::Fail(std::move(f.error()));
      figure = stats->stop_figure = *f;
    }
    // A tie is no progress. With patience 2 and figures 0.30, 0.28, 0.28, 0.29 from epoch 0 on,
    // epoch 1 is kept and training ends after epoch 3.
    if (figure < best_figure) {
      best_figure = figure;
      best_params = params;
      since_best = 0;
      stats->best = true;
    } else {
      since_best++;
      stats->last = since_best >= options.patience;
    }
    return {};
  };
  // Judging the starting parameters first gives the epochs something to beat: if none does, the
  // run returns the weights it began with.
  if (early) {
    EpochStats start;
    start.train_loss = std::numeric_limits<double>::quiet_NaN();
    if (auto ok = judge(&start); !ok) return base::Fail(std::move(ok.error()));
    if (on_epoch) on_epoch(start);
  }

  for (int64_t epoch = first_epoch; epoch <= options.epochs; epoch++) {
    std::vector<Sample> extra;
    if (n_rehearsal > 0) {
      auto drawn = hooks.rehearsal(epoch);
      if (!drawn) return base::Fail(std::move(drawn.error()));
      extra = std::move(*drawn);
    }
    const int64_t n = n_train + static_cast<int64_t>(extra.size());
    auto sample = [&](size_t i) -> const Sample& {
      return i < train.size() ? train[i] : extra[i - train.size()];
    };
    if (!extra.empty()) {
      // The epoch's own images: the order starts afresh over the larger set.
      order.resize(static_cast<size_t>(n));
      std::iota(order.begin(), order.end(), 0);
    }
    Shuffle(&order, &rng);
    double epoch_loss = 0;
    for (int64_t first = 0; first < n; first += batch) {
      const int64_t count = std::min(batch, n - first);
      std::vector<Draw> draws(static_cast<size_t>(count));
      for (int64_t k = 0; k < count; k++) {
        Draw& d = draws[static_cast<size_t>(k)];
        d.sample = order[static_cast<size_t>(first + k)];
        const int64_t steps = sample(d.sample).steps;
        d.steps = options.crop > 0 ? std::min(steps, options.crop) : steps;
        // An image of 300 steps with a crop of 256 may start at 0 to 44; one no longer than the
        // crop starts at 0.
        d.start = static_cast<int64_t>(rng.Below(static_cast<uint64_t>(steps - d.steps + 1)));
        d.gain = 1.0 + options.gain * (2.0 * rng.Uniform() - 1.0);
        // Drawn only when asked for, so that a run without them is as before.
        if (options.shift > 0) {
          // A shift option of 2 draws 0 to 4 and takes off 2, for -2 to 2.
          d.alteration.shift = static_cast<int64_t>(rng.Below(static_cast<uint64_t>(2 * options.shift + 1))) -
                               options.shift;
        }
        if (options.background > 0) {
          // Setting the lowest bit keeps the seed from being 0, which would mean no background.
          d.alteration.background = rng.Next() | 1;
          d.alteration.level = options.background;
        }
        if (options.clutter > 0 && rng.Uniform() < options.clutter) d.alteration.clutter = rng.Next() | 1;
      }
      // Each image's gradient goes to its own buffer; the sum below runs in
      // image order, so the threads' timing cannot change the result. The
      // longest windows are handed out first, so no thread is left with a
      // long one at the end of the batch while the others wait.
      const std::vector<int64_t> longest_first = longestFirst(draws);
      const int busy = static_cast<int>(std::min<int64_t>(workers, count));
      // Made anew for each batch, since the step below changes params.
      const PackedNetwork net(shape, params);
      auto ran = base::ParallelFor(count, busy, [&](int64_t j, int w) {
        const int64_t k = longest_first[static_cast<size_t>(j)];
        const Draw& d = draws[static_cast<size_t>(k)];
        const Sample& s = sample(d.sample);
        std::vector<float>& g = grads[static_cast<size_t>(k)];
        // The buffers are reused from batch to batch, so the last batch's gradient has to be
        // cleared first.
        std::fill(g.begin(), g.end(), 0.0f);
        const std::vector<float> x = Scaled<float>(shape, Augmented(s, d.start, d.steps, d.gain, d.alteration));
        if (net.exact()) {
          PackedTrace& tr = packed[static_cast<size_t>(w)];
          Forward(net, x, d.steps, &tr);
          losses[static_cast<size_t>(k)] = Loss<float>(tr.logits, s.targets, options.focal);
          Backward(net, &tr, s.targets, g, options.focal);
        } else {
          Trace<float>& tr = traces[static_cast<size_t>(w)];
          Forward<float>(shape, params, x, d.steps, &tr);
          losses[static_cast<size_t>(k)] = Loss<float>(tr.logits, s.targets, options.focal);
          Backward<float>(shape, params, tr, s.targets, g, options.focal);
        }
      });
      if (!ran) return base::Fail(std::move(ran.error()));
      std::fill(sum.begin(), sum.end(), 0.0f);
      for (int64_t k = 0; k < count; k++) {
        const std::vector<float>& g = grads[static_cast<size_t>(k)];
        for (size_t i = 0; i < sum.size(); i++) sum[i] += g[i];
        epoch_loss += losses[static_cast<size_t>(k)];
      }
      // Divides by the images actually in the batch, so a short last one of 8 still gives a mean
      // gradient.
      const float scale = 1.0f / static_cast<float>(count);
      for (float& v : sum) v *= scale;
      // Capped so that an epoch with more images than rehearsal_count promised stays at the lowest
      // rate; past 1 the cosine would climb again.
      const double progress = std::min(1.0, static_cast<double>(step) / static_cast<double>(total));
      // With lr 0.002 the rate is 0.002 at the first step, 0.00105 halfway and nears 0.0001 at the
      // end.
      const double rate = options.lr * (0.05 + 0.95 * 0.5 * (1.0 + std::cos(3.141592653589793 * progress)));
      adam.SetRate(rate);
      adam.Step(params, sum);
      if (!anchor.empty()) {
        // Applied after Adam's step and scaled by the same falling rate: rate 0.02 and anchor 10
        // take back 0.2 of the distance from the start. The cap at 1 stops a weight from being
        // carried past its starting value.
        const double pull = std::min(1.0, rate * options.anchor);
        for (size_t i = 0; i < params.size(); i++) {
          params[i] = static_cast<float>(params[i] - pull * (static_cast<double>(params[i]) - anchor[i]));
        }
      }
      step++;
      if (hooks.on_batch) hooks.on_batch(epoch, first + count, n);
    }
    EpochStats stats;
    stats.epoch = epoch;
    // Averaged over images, not batches, so a short batch weighs no more than its share. The
    // losses were taken while the parameters were still moving, on altered images and with the
    // focal exponent, so they do not compare directly with val_loss.
    stats.train_loss = n > 0 ? epoch_loss / static_cast<double>(n)
                             : std::numeric_limits<double>::quiet_NaN();
    stats.val_loss = std::numeric_limits<double>::quiet_NaN();
    if (!val.empty()) {
      if (auto ok = judge(&stats); !ok) return base::Fail(std::move(ok.error()));
    }
    // Called before the break, so the epoch that ends training is reported too.
    if (on_epoch) on_epoch(stats);
    if (stats.last) break;
    if (hooks.checkpoint && !early) {
      // Taken once the epoch's shuffle, draws and steps are done, so that a resumed run's next
      // shuffle draws just what this run's would.
      const Checkpoint c{run, epoch, step, rng.State(), params, adam.State(),
                         std::vector<uint64_t>(order.begin(), order.end())};
      if (auto ok = hooks.checkpoint(c); !ok) return base::Fail(std::move(ok.error()));
    }
  }
  if (early) return best_params;
  return params;
}

}  // namespace train
