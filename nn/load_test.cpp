/*
 * Tests Load on weights files put together in memory, and ParseMeta and ParseFloat on header text
 * alone. The helpers join a JSON header to a run of floats; the tests then compare the exact error
 * text or look into the loaded model. Because Load reads each array as soon as its size is known,
 * the number of floats supplied decides whether a case reaches the check it is meant for or stops
 * earlier as a short read. Where NaN, signed zero or rounding matters, floats are compared by
 * their bits.
 */
#include "nn/model.h"


#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "nn/meta_json.h"
#include "nn/plan.h"
#include "nn/save.h"
#include "nn/stream.h"
#include "tests/support/weights_file.h"
#include "tests/support/small_stack.h"

namespace nn {
namespace {

using testing_support::OnSmallStack;

using testing_support::WeightsFile;

// Takes a view with its length, so files may hold zero bytes. A literal with zeros inside must
// come as a std::string of explicit length, or it would end at the first one.
base::Result<Model> LoadBytes(std::string_view bytes) {
  return Load({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// A weights file with the header and n floats (of no particular value).
std::string File(std::string_view header, std::size_t n) {
  // The count n steers how far Load gets: too few floats end in a short read, too many in trailing
  // bytes.
  return WeightsFile(header, std::vector<float>(n, 0.25f));
}

// An empty string stands for a successful load, so one table can hold accepted and refused files.
std::string Message(const base::Result<Model>& m) {
  return m.has_value() ? "" : m.error().message;
}

// One output LT, no layers: feat = bins = 2, so dw 2, db 1, hw 1, hb 1 floats.
std::string Small(std::string_view thresholds_lt = "[0.2,0.8]") {
  // The text for LT is spliced in unchecked, so a case can put any JSON value there, such as null
  // or a list that is too short.
  return std::string(R"({"bins":2,"hidden":1,"outputs":["LT"],"thresholds":{"LT":)") +
         std::string(thresholds_lt) + "}}";
}
constexpr std::size_t kSmallFloats = 5;

// Each case is sound up to the point it tests, since Load stops at the first thing it refuses.
TEST(LoadTest, RefusesBrokenFiles) {
  // One such layer takes 1 x 16 x 9 = 144 weights and 16 biases, 160 floats.
  const std::string layer = R"({"In":1,"Out":16,"PoolT":2,"PoolF":2})";
  // The second layer wants 8 channels where the first gives 16. With 160 floats that mismatch is
  // reached; with the 144 weights alone the first layer's biases are missing, and EOF comes first.
  const std::string two_layers =
      R"({"bins":4,"convs":[)" + layer + R"(,{"In":8,"Out":4,"PoolT":1,"PoolF":1}]})";
  // The magic and a length of 10 with no header behind it. The explicit size keeps the zero bytes
  // of the length in the string.
  std::string header10 = std::string("BATW1\n\x0a\0\0\0", 10);
  // Some expected texts follow from counting. Small() is 68 characters, so after one space the
  // stray x is at offset 69. Cutting two bytes leaves half of the last float, an unexpected EOF,
  // while leaving the whole float out is a plain EOF. One float too many is 4 trailing bytes.
  struct Case {
    const char* name;
    std::string bytes, message;
  } cases[] = {
      {"magic 2", File(Small(), kSmallFloats).replace(4, 1, "2"),
       R"(weights: bad magic "BATW2\n")"},
      {"short magic", "BAT", R"(weights: bad magic "BAT\x00\x00\x00")"},
      {"empty", "", R"(weights: bad magic "\x00\x00\x00\x00\x00\x00")"},
      {"end after magic", "BATW1\n", "EOF"},
      {"end in length", std::string("BATW1\n\x05\x00", 8), "unexpected EOF"},
      {"no header bytes", header10, "EOF"},
      {"short header", header10 + "{}", "unexpected EOF"},
      {"cut in an array", File(Small(), kSmallFloats).substr(0, File(Small(), 5).size() - 2),
       "unexpected EOF"},
      {"last array missing", File(Small(), kSmallFloats - 1), "EOF"},
      {"empty header", File("", 0), "weights: json: unexpected end of input at offset 0"},
      {"comma after brace", File("{},", 0),
       "weights: json: unexpected character ',' after top-level value at offset 2"},
      {"text after brace", File(Small() + " x", kSmallFloats),
       "weights: json: unexpected character 'x' after top-level value at offset 69"},
      {"trailing byte", File(Small(), kSmallFloats) + "z", "weights: 1 trailing bytes"},
      {"trailing float", File(Small(), kSmallFloats + 1), "weights: 4 trailing bytes"},
      {"chain", File(two_layers, 16 * 9 + 16),
       "weights: conv {In:8 Out:4 PoolT:1 PoolF:1} does not follow 16 channels"},
      // A layer is checked only once the earlier layers' arrays are read.
      {"chain after short layer", File(two_layers, 16 * 9), "EOF"},
      {"first layer", File(R"({"convs":[{"In":2,"Out":1,"PoolT":1,"PoolF":1}]})", 0),
       "weights: conv {In:2 Out:1 PoolT:1 PoolF:1} does not follow 1 channels"},
      {"PoolT 0", File(R"({"convs":[{"In":1,"Out":2,"PoolT":0,"PoolF":1}]})", 0),
       "weights: conv {In:1 Out:2 PoolT:0 PoolF:1} does not follow 1 channels"},
      {"PoolF -1", File(R"({"convs":[{"In":1,"Out":2,"PoolT":1,"PoolF":-1}]})", 0),
       "weights: conv {In:1 Out:2 PoolT:1 PoolF:-1} does not follow 1 channels"},
      {"pool_t is no key", File(R"({"convs":[{"In":1,"Out":2,"pool_t":2,"PoolF":1}]})", 0),
       "weights: conv {In:1 Out:2 PoolT:0 PoolF:1} does not follow 1 channels"},
      {"wrong type", File(R"({"bins":"2"})", 0),
       "weights: json: bins: want an integer, got string"},
  };
  for (const auto& c : cases) EXPECT_EQ(Message(LoadBytes(c.bytes)), c.message) << c.name;
}

TEST(LoadTest, ChecksThresholds) {
  // The brackets that follow show the pair as parsed into floats, with 0 for a value that is
  // absent or null.
  const std::string refused = "weights: thresholds for LT missing or not 0 < no <= yes < 1: ";
  struct Case {
    std::string pair, message;  // message "" = accepted
  } cases[] = {
      {"[0.2,0.8]", ""},
      {"[0.5,0.5]", ""},
      {"[0.2,0.8,5]", ""},
      {"[0.2,0.8,\"x\",{\"y\":[null]},true]", ""},  // extras skipped unchecked
      {"[1e-45,0.99999994]", ""},
      {"[0.20000001,0.2]", ""},  // no > yes in decimal, equal as floats
      {"[0,0.5]", refused + "[0 0.5]"},
      {"[0.5,1]", refused + "[0.5 1]"},
      {"[0.5,0.99999999]", refused + "[0.5 1]"},  // rounds to 1
      {"[0.6,0.5]", refused + "[0.6 0.5]"},
      {"[-0.5,0.5]", refused + "[-0.5 0.5]"},
      {"[0.5,2.5e6]", refused + "[0.5 2.5e+06]"},
      {"[1e-50,0.5]", refused + "[0 0.5]"},  // underflows to zero
      {"[0.5]", refused + "[0.5 0]"},
      {"[]", refused + "[0 0]"},
      {"null", refused + "[0 0]"},
      {"[null,0.5]", refused + "[0 0.5]"},
  };
  // All five floats are present in each case, because Load looks at the thresholds only after
  // every array has been read.
  for (const auto& c : cases)
    EXPECT_EQ(Message(LoadBytes(File(Small(c.pair), kSmallFloats))), c.message) << c.pair;

  // Names are matched exactly: lt does not serve LT.
  for (const char* header :
       {R"({"bins":2,"hidden":1,"outputs":["LT"],"thresholds":{"lt":[0.2,0.8]}})",
        R"({"bins":2,"hidden":1,"outputs":["LT"],"thresholds":{}})",
        R"({"bins":2,"hidden":1,"outputs":["LT"]})",
        R"({"bins":2,"hidden":1,"outputs":["LT"],"thresholds":{"LT":[0.2,0.8]},"thresholds":null})"})
    EXPECT_EQ(Message(LoadBytes(File(header, kSmallFloats))), refused + "[0 0]") << header;

  // Every output is checked, in order; names that are no output are ignored.
  auto m = LoadBytes(File(
      R"({"bins":2,"hidden":1,"outputs":["LT","ST"],"thresholds":{"LT":[0.2,0.8],"x":[5,-1]}})",
      2 + 1 + 2 + 2));
  // LT passes, so the message names ST, and the bad pair of x goes unmentioned. The seven floats
  // are dw 2, db 1, hw 2 and hb 2.
  EXPECT_EQ(Message(m), "weights: thresholds for ST missing or not 0 < no <= yes < 1: [0 0]");
}

TEST(LoadTest, FillsTheModel) {
  // Two layers with different factors in time, so that a mix-up of layers, or of PoolT and PoolF,
  // changes the sizes or MinSteps.
  const std::string header =
      R"({"version":"t","scale":2,"bins":9,"convs":[{"In":1,"Out":2,"PoolT":2,"PoolF":2},)"
      R"({"In":2,"Out":3,"PoolT":3,"PoolF":2}],"hidden":4,"outputs":["a","b"],)"
      R"("thresholds":{"a":[0.1,0.2],"b":[0.3,0.4]}})";
  // bins 9 -> 4 -> 2, feat 3 x 2 = 6.
  const std::size_t sizes[] = {18, 2, 54, 3, 24, 4, 8, 2};
  std::vector<float> floats;
  // The values count up from 0 to 114, all exact as floats, so each one tells its own place in the
  // file. The sizes are 1 x 2 x 9 and 2, 2 x 3 x 9 and 3, then 6 x 4, 4, 2 x 4 and 2.
  for (float f = 0; floats.size() < 18 + 2 + 54 + 3 + 24 + 4 + 8 + 2; f += 1) floats.push_back(f);
  auto m = LoadBytes(WeightsFile(header, floats));
  ASSERT_TRUE(m.has_value()) << m.error().message;
  EXPECT_EQ(m->weights().feat, 6);
  // The product of the time factors, 2 x 3: fewer steps would not leave one pooled step.
  EXPECT_EQ(m->MinSteps(), 6);
  ASSERT_EQ(m->weights().convs.size(), 2u);
  const Weights& w = m->weights();
  std::vector<const std::vector<float>*> arrays = {&w.convs[0].w, &w.convs[0].b, &w.convs[1].w,
                                                    &w.convs[1].b, &w.dw, &w.db, &w.hw, &w.hb};
  // Runs on across the arrays without a reset, so the loop checks their order in the file as well
  // as their contents: each layer's weights then biases, then dw, db, hw, hb.
  float next = 0;
  for (std::size_t i = 0; i < arrays.size(); ++i) {
    ASSERT_EQ(arrays[i]->size(), sizes[i]) << i;
    for (float f : *arrays[i]) EXPECT_EQ(f, next++);
  }
  EXPECT_EQ(m->weights().convs[1].meta.Out, 3);
  EXPECT_EQ(m->weights().convs[1].meta.PoolT, 3);
  EXPECT_EQ(m->meta().Version, "t");
  EXPECT_EQ(m->meta().Scale, 2.0f);
}

TEST(LoadTest, ReadsFloatsBitForBit) {
  // One float short on purpose: the four bytes appended next become hb, the last array.
  std::string file = File(Small(), kSmallFloats - 1);
  file += std::string("\x01\x00\x80\x7f", 4);  // hb[0]: signalling NaN, payload 1
  auto m = LoadBytes(file);
  ASSERT_TRUE(m.has_value()) << m.error().message;
  // Compared as bits because a NaN is unequal to itself, and because quieting it on the way would
  // show up as 0x7fc00001.
  EXPECT_EQ(std::bit_cast<uint32_t>(m->weights().hb[0]), 0x7f800001u);
  EXPECT_EQ(std::bit_cast<uint32_t>(m->weights().dw[0]), std::bit_cast<uint32_t>(0.25f));
}

TEST(LoadTest, WithoutLayersOrScale) {
  // With no layers the 63 bins are the features, which makes 63 x 3 weights and 3 biases. With no
  // outputs, hw and hb are empty and there are no thresholds to miss.
  auto m = LoadBytes(File(R"({"bins":63,"hidden":3})", 63 * 3 + 3));
  ASSERT_TRUE(m.has_value()) << m.error().message;
  EXPECT_EQ(m->weights().feat, 63);
  // With no pooling the product of time factors stays at its start, 1.
  EXPECT_EQ(m->MinSteps(), 1);
  EXPECT_EQ(m->weights().dw.size(), 63u * 3);
  EXPECT_EQ(m->weights().db.size(), 3u);
  EXPECT_TRUE(m->weights().hw.empty());
  EXPECT_EQ(m->meta().Scale, 0.0f);

  // All four headers leave every field at its default, so no array has any floats and the file
  // ends with the header.
  for (const char* header : {"{}", "null", " null\n", "{\"unknown\":[1,{\"a\":null}]}"}) {
    auto e = LoadBytes(File(header, 0));
    ASSERT_TRUE(e.has_value()) << header << ": " << e.error().message;
    EXPECT_TRUE(e->weights().convs.empty());
    EXPECT_TRUE(e->meta().Outputs.empty());
    EXPECT_TRUE(e->meta().Version.empty());
    EXPECT_EQ(e->meta().Bins, 0);
    EXPECT_EQ(e->meta().Hidden, 0);
    EXPECT_EQ(e->meta().Scale, 0.0f);
    EXPECT_EQ(e->MinSteps(), 1);
    EXPECT_EQ(e->weights().feat, 0);
  }
}

// A header of n one-channel layers on 63 bins, each with 10 floats.
std::string ThinLayers(int n) {
  // Leaves hidden and outputs out, so the layers' arrays are the only ones: 9 weights and 1 bias
  // each, hence the n x 10 floats its users pass.
  std::string header = R"({"bins":63,"convs":[)";
  for (int i = 0; i < n; i++) {
    header += std::string(i ? "," : "") + R"({"In":1,"Out":1,"PoolT":1,"PoolF":1})";
  }
  return header + "]}";
}

TEST(LoadTest, RefusesSizesWithNoLayout) {
  // Sizes that fit in 64 bits but not in the file fail as a short read at
  // once; allocating them first would exhaust memory. Shapes whose files are
  // small but whose forward pass would hold more per worker than the limit
  // are refused: many thin layers, each keeping its rows; a time pooling
  // whose band of rows is huge.
  const std::string over = " MiB per worker, over the limit of 64 MiB";
  // Three floats are 12 bytes, too few for the arrays of the short-read cases. The hidden size
  // 2^62 is the sharpest of those: its byte count would wrap to 0 in 64 bits. The overflow cases
  // go one step further: 2^62 x 9 taps, two time factors of 2^32, and 2^62 features by 4 units do
  // not fit in 64 bits.
  struct Case {
    std::string header, message;
    std::size_t floats = 3;
  } cases[] = {
      {R"({"convs":[{"In":1,"Out":4000000000,"PoolT":1,"PoolF":1}]})", "unexpected EOF"},
      {R"({"convs":[{"In":1,"Out":1,"PoolT":1,"PoolF":1},{"In":1,"Out":100000,"PoolT":1,"PoolF":1},)"
       R"({"In":100000,"Out":100000,"PoolT":1,"PoolF":1}]})",
       "unexpected EOF"},
      {R"({"bins":1099511627776,"hidden":1048576})", "unexpected EOF"},
      {R"({"hidden":4611686018427387904})", "unexpected EOF"},
      {R"({"convs":[{"In":1,"Out":4611686018427387904,"PoolT":1,"PoolF":1}]})",
       "weights: conv {In:1 Out:4611686018427387904 PoolT:1 PoolF:1} is too large"},
      {R"({"convs":[{"In":1,"Out":-1,"PoolT":1,"PoolF":1}]})",
       "weights: conv {In:1 Out:-1 PoolT:1 PoolF:1} has a negative size"},
      {R"({"convs":[{"In":1,"Out":0,"PoolT":4294967296,"PoolF":1},)"
       R"({"In":0,"Out":0,"PoolT":4294967296,"PoolF":1}]})",
       "weights: conv {In:0 Out:0 PoolT:4294967296 PoolF:1} makes the time pooling too large"},
      {R"({"bins":4611686018427387904,"hidden":4})",
       "weights: dense layer of 4611686018427387904 features by 4 units is too large"},
      {R"({"bins":-4,"hidden":1})", "weights: negative feature count -4"},
      {R"({"bins":2,"hidden":-1})", "weights: hidden -1 is negative"},
      {ThinLayers(20000), "weights: the network needs 719" + over, 20000 * 10},
      {ThinLayers(1800), "weights: the network needs 65" + over, 1800 * 10},
      {ThinLayers(1700), "", 1700 * 10},  // 61 MiB
      {R"({"bins":63,"convs":[{"In":1,"Out":1,"PoolT":4000000,"PoolF":1}]})",
       "weights: the network needs 18357" + over, 10},
      {R"({"bins":63,"convs":[{"In":1,"Out":1,"PoolT":4611686018427387904,"PoolF":1}]})",
       "weights: the network needs 8796093022208" + over, 10},
      // Rows of more bins than an image has are never streamed (Forward
      // refuses such images first), so they count as an image's 63.
      {R"({"bins":100000000,"convs":[{"In":1,"Out":0,"PoolT":1,"PoolF":1}]})", "", 0},
  };
  // Labels a failure with the start of the header only, since the one with 20000 layers runs to
  // hundreds of kilobytes.
  for (const auto& c : cases)
    EXPECT_EQ(Message(LoadBytes(File(c.header, c.floats))), c.message) << c.header.substr(0, 100);

  // A layer with no outputs leaves no features, whatever the bins.
  auto m = LoadBytes(File(R"({"bins":-7,"hidden":2,"convs":[{"In":1,"Out":0,"PoolT":2,"PoolF":3}]})", 2));
  ASSERT_TRUE(m.has_value()) << m.error().message;
  // The bins become -7 / 3 = -2, but times 0 channels that is 0 and not a negative count. The
  // file's two floats are the biases of the hidden units.
  EXPECT_EQ(m->weights().feat, 0);
  EXPECT_EQ(m->MinSteps(), 2);
}

// A net of more bins than any image: it loads, and every image of 63 bins
// is refused by Forward with the size message, even where steps x bins
// wraps around to the image's pixel count (32 x (2^59 + 63) = 2016 mod 2^64).
TEST(LoadTest, BinsNoImageHasLoadAndRefuseEachImage) {
  // The bins are 2^59 + 63. With hidden 0 the dense and output weights are empty whatever the
  // feature count, so three output biases complete the file.
  auto m = LoadBytes(File(R"({"bins":576460752303423551,"hidden":0,"outputs":["LT","ST","Bat"],)"
                          R"("thresholds":{"LT":[0.1,0.9],"ST":[0.1,0.9],"Bat":[0.1,0.9]}})",
                          3));
  ASSERT_TRUE(m.has_value()) << m.error().message;
  // 32 is the count at which the product wraps to a plausible size; 1 and 300 are refused without
  // that coincidence.
  for (int64_t steps : {1, 32, 300}) {
    const std::vector<uint8_t> px(static_cast<size_t>(steps * 63), 7);
    auto p = m->Forward(px, steps);
    ASSERT_FALSE(p.has_value()) << steps;
    // The message gives the true pixel count, 63 per step, beside the bins the model wants. The
    // minimum is 1 step, as nothing pools.
    std::string want = "forward: ";
    want += std::to_string(steps * 63);
    want += " pixels for ";
    want += std::to_string(steps);
    want += " steps \u00d7 576460752303423551 bins (min 1 steps)";
    EXPECT_EQ(p.error().message, want);
  }
}

TEST(LoadTest, LoadsTheDefaultModel) {
  // Finds the weights relative to this source file's path as compiled in, so the source tree must
  // still be there when the test runs.
  std::string path = __FILE__;
  path = path.substr(0, path.rfind('/') + 1) + "../cmd/roost/default.weights";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The exact size ties in with the float count below: 61475 floats are 245900 bytes, the magic
  // and length take 10, and the remaining 470 are the JSON header. A new default model means new
  // numbers throughout this test.
  ASSERT_EQ(bytes.size(), 246380u);
  auto m = LoadBytes(bytes);
  ASSERT_TRUE(m.has_value()) << m.error().message;
  EXPECT_EQ(m->MinSteps(), 4);
  EXPECT_EQ(m->weights().feat, 448);
  const Weights& w = m->weights();
  std::size_t floats = w.dw.size() + w.db.size() + w.hw.size() + w.hb.size();
  for (const conv& c : w.convs) floats += c.w.size() + c.b.size();
  EXPECT_EQ(floats, 61475u);
  EXPECT_EQ(m->meta().Version, "bat-tiny-v2-exp49-ep7");
  EXPECT_EQ(m->meta().Scale, 32.0f);
  EXPECT_EQ(m->meta().Bins, 63);
  EXPECT_EQ(m->meta().Hidden, 64);
  EXPECT_EQ(m->meta().Outputs, (std::vector<std::string>{"LT", "ST", "Bat"}));
  // The literals carry the f suffix, so each is the float nearest to its decimal, the same
  // rounding the header's text must get.
  EXPECT_EQ(m->meta().Thresholds.at("LT")[0], 0.4914231598377228f);
  EXPECT_EQ(m->meta().Thresholds.at("ST")[0], 0.024698058143258095f);
  EXPECT_EQ(m->meta().Thresholds.at("Bat")[1], 0.9321341514587402f);
  ASSERT_EQ(m->weights().convs.size(), 4u);
  // Nine taps for each pair of input and output channel, so In x Out is 1024 in this layer.
  EXPECT_EQ(m->weights().convs[2].w.size(), 9216u);
  // Far inside the limit on a call's memory.
  EXPECT_LT(WorkspaceBytes(m->plan().stream), 512 * 1024);
}

TEST(LoadTest, SaveThenLoadGivesTheSameModel) {
  Weights model;
  // Holds what JSON text must escape (a quote, a backslash, a newline, a tab, a control byte) and
  // UTF-8 sequences of two and four bytes.
  model.meta.Version = "v\"1\\\n\t\x01 \xC3\xA9\xF0\x9F\xA6\x87";
  // The smallest normal float; it must survive being written as decimal text and read back.
  model.meta.Scale = 1.17549435e-38f;
  model.meta.Bins = 5;
  model.meta.Convs = {{1, 2, 1, 2}, {2, 3, 2, 1}};
  model.meta.Hidden = 2;
  model.meta.Outputs = {"LT", "ST", "Bat"};
  // The pairs of the three outputs satisfy the loader at the edges of its range. The names "other"
  // and "" are no outputs, so their pairs may be anything, here -0, the largest float and a
  // subnormal, and must still come back.
  model.meta.Thresholds = {{"LT", {0.1f, 0.9f}},
                           {"ST", {1e-45f, 0.99999994f}},
                           {"Bat", {0.4914231598377228f, 0.4914231598377228f}},
                           {"other", {-0.0f, FLT_MAX}},
                           {"", {-3e-39f, 1e30f}}};
  uint32_t bits = 0x7fc00123;  // a quiet NaN with a payload, then other odd values
  // Unsigned arithmetic wraps, so the same sequence of bit patterns is produced on every run.
  auto next = [&] { return std::bit_cast<float>(bits = bits * 2654435761u + 12345u); };
  auto fill = [&](std::vector<float>* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) v->push_back(next());
  };
  model.convs.resize(2);
  for (int i = 0; i < 2; ++i) {
    // A layer's shape stands both in the header's list and beside its arrays; the two must agree,
    // since Load rebuilds the second from the first.
    const ConvMeta& c = model.meta.Convs[i];
    model.convs[i].meta = c;
    fill(&model.convs[i].w, c.In * c.Out * 9);
    fill(&model.convs[i].b, c.Out);
  }
  // Set after the fill: a signalling NaN, the negative subnormal nearest to zero and -0, which a
  // float operation or a comparison by value could alter or miss.
  model.convs[0].w[0] = std::bit_cast<float>(0x7f800001u);
  model.convs[0].w[1] = std::bit_cast<float>(0x80000001u);
  model.convs[0].w[2] = -0.0f;
  // Set by hand to what Load derives from the header: the second layer's 3 channels by 5 / 2 / 1 =
  // 2 bins, and for tpool the time factors 1 x 2. The checks after loading compare the derived
  // values with these.
  model.feat = 3 * 2;  // bins 5 -> 2
  model.tpool = 2;
  fill(&model.dw, 6 * 2);
  fill(&model.db, 2);
  fill(&model.hw, 3 * 2);
  fill(&model.hb, 3);

  auto m = LoadBytes(Save(model));
  ASSERT_TRUE(m.has_value()) << m.error().message;
  EXPECT_EQ(m->meta().Version, model.meta.Version);
  EXPECT_EQ(std::bit_cast<uint32_t>(m->meta().Scale), std::bit_cast<uint32_t>(model.meta.Scale));
  EXPECT_EQ(m->meta().Bins, 5);
  EXPECT_EQ(m->meta().Hidden, 2);
  EXPECT_EQ(m->meta().Outputs, model.meta.Outputs);
  ASSERT_EQ(m->meta().Thresholds.size(), model.meta.Thresholds.size());
  for (const auto& [name, pair] : model.meta.Thresholds) {
    ASSERT_TRUE(m->meta().Thresholds.contains(name)) << name;
    // By bits, because -0 == +0 would let a lost sign through.
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(std::bit_cast<uint32_t>(m->meta().Thresholds.at(name)[i]),
                std::bit_cast<uint32_t>(pair[i]))
          << name << " " << i;
  }
  EXPECT_EQ(m->weights().feat, model.feat);
  EXPECT_EQ(m->MinSteps(), 2);
  // Equality of vectors would not do: it calls a NaN different from itself and the two zeros the
  // same.
  auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) return false;
    return true;
  };
  ASSERT_EQ(m->weights().convs.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(m->weights().convs[i].meta.In, model.convs[i].meta.In);
    EXPECT_EQ(m->weights().convs[i].meta.Out, model.convs[i].meta.Out);
    EXPECT_EQ(m->weights().convs[i].meta.PoolT, model.convs[i].meta.PoolT);
    EXPECT_EQ(m->weights().convs[i].meta.PoolF, model.convs[i].meta.PoolF);
    EXPECT_TRUE(same(m->weights().convs[i].w, model.convs[i].w)) << i;
    EXPECT_TRUE(same(m->weights().convs[i].b, model.convs[i].b)) << i;
  }
  EXPECT_TRUE(same(m->weights().dw, model.dw));
  EXPECT_TRUE(same(m->weights().db, model.db));
  EXPECT_TRUE(same(m->weights().hw, model.hw));
  EXPECT_TRUE(same(m->weights().hb, model.hb));
}

// Decoding rules, on the header alone.

Meta MustParse(std::string_view json) {
  // Records a failure but lets the test go on with an empty Meta, so the checks after it still run
  // and may fail too.
  auto m = ParseMeta(json);
  EXPECT_TRUE(m.has_value()) << json << ": " << m.error().message;
  return m.value_or(Meta{});
}

// Writes each layer as {In Out PoolT PoolF}, so that one string comparison covers the whole list,
// its length included.
std::string ConvsText(const std::vector<ConvMeta>& convs) {
  std::string s;
  for (const ConvMeta& c : convs) {
    const int64_t fields[] = {c.In, c.Out, c.PoolT, c.PoolF};
    for (int i = 0; i < 4; ++i) {
      s.push_back(i == 0 ? '{' : ' ');
      s.append(std::to_string(fields[i]));
    }
    s.push_back('}');
  }
  return s;
}

TEST(MetaJsonTest, MatchesKeysUnderCaseFolding) {
  // The key of Scale starts with U+017F, the long s, which folds to s. Its literal is split after
  // \xBF because the c and a that follow are hex digits and would be taken into the escape.
  Meta m = MustParse(
      "{\"Version\":\"v\",\"BINS\":2,\"\xC5\xBF" "cale\":3,\"HiDDeN\":4,\"OUTPUTS\":[\"lt\"],"
      "\"Convs\":[{\"in\":1,\"OUT\":2,\"poolt\":3,\"pOOLf\":4}],\"THRESHOLDS\":{\"Lt\":[0.5,0.6]}}");
  EXPECT_EQ(m.Version, "v");
  EXPECT_EQ(m.Bins, 2);
  EXPECT_EQ(m.Scale, 3.0f);
  EXPECT_EQ(m.Hidden, 4);
  EXPECT_EQ(m.Outputs, std::vector<std::string>{"lt"});
  EXPECT_EQ(ConvsText(m.Convs), "{1 2 3 4}");
  ASSERT_EQ(m.Thresholds.size(), 1u);
  EXPECT_TRUE(m.Thresholds.contains("Lt"));  // names stay as written

  // Only letter case is ignored.
  Meta n = MustParse(R"({"pool_t":1,"bin":2,"bins ":3,"convs":[{"pool_t":5,"In_":1}]})");
  // An underscore, a missing letter or a trailing space makes a different key, which is skipped as
  // unknown.
  EXPECT_EQ(n.Bins, 0);
  EXPECT_EQ(ConvsText(n.Convs), "{0 0 0 0}");

  EXPECT_TRUE(FoldEqual("\xC5\xBF" "cale", "scale"));
  EXPECT_TRUE(FoldEqual("\xE2\x84\xAA", "k"));  // Kelvin sign
  EXPECT_TRUE(FoldEqual("\xC3\x89", "\xC3\xA9"));
  EXPECT_FALSE(FoldEqual("scal", "scale"));
  EXPECT_FALSE(FoldEqual("pool_t", "PoolT"));
  // Neither byte is valid UTF-8, and two different such bytes do not match each other.
  EXPECT_FALSE(FoldEqual("\xFF", "\xFE"));
}

TEST(MetaJsonTest, RepeatedKeysDecodeOntoTheSameField) {
  // The last value wins, and Bins counts as a repeat of bins. The closing null changes nothing, so
  // 7 stays.
  Meta m = MustParse(R"({"bins":5,"version":"a","bins":2,"version":"b","Bins":7,"bins":null})");
  EXPECT_EQ(m.Bins, 7);
  EXPECT_EQ(m.Version, "b");

  Meta t = MustParse(
      R"({"thresholds":{"LT":[0.1,0.2],"ST":[0.3,0.4],"LT":[0.15,0.25]},)"
      R"("thresholds":{"ST":[0.5],"Bat":[0.7,0.8]}})");
  // A repeated thresholds object adds to the earlier one: LT stays from the first, ST is replaced
  // and Bat is new.
  ASSERT_EQ(t.Thresholds.size(), 3u);
  EXPECT_EQ(t.Thresholds["LT"], (std::array<float, 2>{0.15f, 0.25f}));
  EXPECT_EQ(t.Thresholds["ST"], (std::array<float, 2>{0.5f, 0.0f}));  // a fresh pair
  EXPECT_EQ(t.Thresholds["Bat"], (std::array<float, 2>{0.7f, 0.8f}));

  // Lists: the later length, each element decoded onto the earlier one.
  Meta c = MustParse(
      R"({"convs":[{"In":1,"Out":2,"PoolT":2,"PoolF":2},{"In":2,"Out":3,"PoolT":1,"PoolF":1}],)"
      R"("convs":[{"Out":4},null,{"In":9}]})");
  // The first element keeps its fields but for Out, null leaves the second as it was, and the
  // third starts from zeros.
  EXPECT_EQ(ConvsText(c.Convs), "{1 4 2 2}{2 3 1 1}{9 0 0 0}");
  c = MustParse(
      R"({"convs":[{"In":1,"Out":2,"PoolT":2,"PoolF":2},{"In":2}],"convs":[{"PoolT":5}],)"
      R"("convs":[{},{"Out":6}]})");
  // The middle list cuts the length to 1 and sets PoolT to 5. When the last list grows it to 2
  // again, the second element starts afresh, without the In of 2 it once had.
  EXPECT_EQ(ConvsText(c.Convs), "{1 2 5 2}{0 6 0 0}");  // the dropped element is gone
  c = MustParse(R"({"convs":[{"In":1}],"convs":[]})");
  EXPECT_TRUE(c.Convs.empty());

  Meta o = MustParse(R"({"outputs":["a","b"],"outputs":[null,"c","d"]})");
  // Strings follow the same rule: null keeps "a", "c" replaces "b", and "d" is appended.
  EXPECT_EQ(o.Outputs, (std::vector<std::string>{"a", "c", "d"}));
}

TEST(MetaJsonTest, NullLeavesScalarsAndEmptiesLists) {
  // Each field is set first and then given as null, so a kept value can be told from a default.
  Meta m = MustParse(
      R"({"version":"a","scale":2,"bins":3,"hidden":4,"convs":[{"In":1}],"outputs":["x"],)"
      R"("thresholds":{"x":[0.1,0.2]},"version":null,"scale":null,"bins":null,"hidden":null,)"
      R"("convs":null,"outputs":null,"thresholds":null})");
  EXPECT_EQ(m.Version, "a");
  EXPECT_EQ(m.Scale, 2.0f);
  EXPECT_EQ(m.Bins, 3);
  EXPECT_EQ(m.Hidden, 4);
  EXPECT_TRUE(m.Convs.empty());
  EXPECT_TRUE(m.Outputs.empty());
  EXPECT_TRUE(m.Thresholds.empty());

  Meta e = MustParse(R"({"convs":[{"In":1,"PoolT":2}],"convs":[{"In":null,"Out":3}],)"
                     R"("outputs":["x"],"outputs":[null,null],"thresholds":{"a":null,"b":[null,0.5]}})");
  // Inside a repeated element a null keeps the earlier In of 1, Out is set, and PoolT stays 2.
  EXPECT_EQ(ConvsText(e.Convs), "{1 3 2 0}");
  EXPECT_EQ(e.Outputs, (std::vector<std::string>{"x", ""}));
  // A null pair counts as two zeros, and a null within a pair as one. The parser accepts both; the
  // range is checked only by Load.
  EXPECT_EQ(e.Thresholds["a"], (std::array<float, 2>{0, 0}));
  EXPECT_EQ(e.Thresholds["b"], (std::array<float, 2>{0, 0.5f}));

  Meta n = MustParse("null");
  EXPECT_EQ(n.Bins, 0);
  EXPECT_TRUE(n.Convs.empty());
}

TEST(MetaJsonTest, TakesIntegersOnlyAsIntegers) {
  // Both ends of the 64-bit range are accepted; the list below holds the first value beyond each.
  EXPECT_EQ(MustParse(R"({"bins":9223372036854775807})").Bins, INT64_MAX);
  EXPECT_EQ(MustParse(R"({"bins":-9223372036854775808})").Bins, INT64_MIN);
  EXPECT_EQ(MustParse(R"({"bins":-0})").Bins, 0);
  // The spelling decides, not the value: 1.0 and 1e2 are whole numbers but have a fraction or an
  // exponent, and are refused.
  for (const char* json : {R"({"bins":1.0})", R"({"bins":1e2})", R"({"bins":1E0})",
                           R"({"bins":9223372036854775808})", R"({"bins":-9223372036854775809})",
                           R"({"hidden":0.5})", R"({"convs":[{"In":1.5}]})"}) {
    auto m = ParseMeta(json);
    ASSERT_FALSE(m.has_value()) << json;
    EXPECT_TRUE(m.error().message.starts_with("json: ")) << m.error().message;
  }
  // The message gives the path to the value, list index included, and the number as written.
  EXPECT_EQ(ParseMeta(R"({"convs":[{"In":1},{"PoolF":2.5}]})").error().message,
            "json: convs[1].PoolF: 2.5 is not a 64-bit integer");
}

TEST(MetaJsonTest, RoundsFloatsFromTheDecimalText) {
  // The hard cases lie at midpoints. 16777217 is halfway between two floats and goes down to the
  // even one, 16777219 goes up to 16777220. Half the smallest subnormal is about 7.006e-46, so
  // 7.1e-46 rounds up to it and 7e-46 to zero. Values too small become a zero that keeps its sign,
  // and are no error.
  struct Case {
    const char* literal;
    uint32_t bits;
  } cases[] = {
      {"0.4914231598377228", std::bit_cast<uint32_t>(0x1.f737a2p-2f)},
      {"16777217", 0x4b800000},                               // halfway: to even
      {"16777219", 0x4b800002},                               // halfway: to even, up
      {"1.000000059604644775390625", 0x3f800000},             // halfway: to even
      {"1.00000005960464477539062500000000001", 0x3f800001},  // just above halfway
      {"1e-45", 0x00000001},
      {"7.1e-46", 0x00000001},
      {"7e-46", 0x00000000},
      {"-1e-50", 0x80000000},
      {"1e-99999999999999999999", 0x00000000},
      {"100000000000000000000000000000000000000000000000000e-100", 0x00000000},
      {"0e999999", 0x00000000},
      {"-0", 0x80000000},
      {"3.4028235e38", 0x7f7fffff},
      {"3.40282356779733661637539395458142568447e38", 0x7f7fffff},
      {"1E1", 0x41200000},
  };
  for (const auto& c : cases) {
    auto f = ParseFloat(c.literal);
    ASSERT_TRUE(f.has_value()) << c.literal << ": " << f.error().message;
    EXPECT_EQ(std::bit_cast<uint32_t>(*f), c.bits) << c.literal;
  }
  // The first literal is exactly halfway between the largest float and 2^128, and is refused; the
  // one ending in 447 above still rounds down to the largest float. The last shows that digits and
  // exponent are judged together.
  for (const char* literal : {"3.40282356779733661637539395458142568448e38", "1e39", "-1e39",
                              "1e99999999999999999999",
                              "0.0000000000000000000000000000000000000000000000001e100"}) {
    auto f = ParseFloat(literal);
    ASSERT_FALSE(f.has_value()) << literal;
    // A long literal is quoted by its first 40 characters and three dots, so the message stays
    // short whatever the header holds.
    EXPECT_EQ(f.error().message, std::string(literal).substr(0, 40) +
                                     (std::string(literal).size() > 40 ? "..." : "") +
                                     " is out of range for a float");
  }
  // Within a header the same error gains the path of its field.
  EXPECT_EQ(ParseMeta(R"({"scale":1e39})").error().message,
            "json: scale: 1e39 is out of range for a float");
  EXPECT_EQ(ParseMeta(R"({"thresholds":{"LT":[0.5,-1e40]}})").error().message,
            "json: thresholds.LT[1]: -1e40 is out of range for a float");
}

TEST(MetaJsonTest, RefusesWrongTypes) {
  // Covers the top level, each scalar, both lists and the threshold pairs. A top-level null is not
  // among them, as it is accepted like an empty object.
  const char* cases[] = {
      "[]", "5", "\"x\"", "true",
      R"({"version":1})", R"({"version":["a"]})", R"({"scale":"1"})", R"({"scale":true})",
      R"({"bins":"2"})", R"({"bins":[2]})", R"({"hidden":{}})", R"({"convs":{}})",
      R"({"convs":[1]})", R"({"convs":[[]]})", R"({"convs":[{"Out":"2"}]})",
      R"({"outputs":"LT"})", R"({"outputs":[1]})", R"({"outputs":[{}]})",
      R"({"thresholds":[]})", R"({"thresholds":{"LT":0.5}})", R"({"thresholds":{"LT":{}}})",
      R"({"thresholds":{"LT":["0.5"]}})", R"({"thresholds":{"LT":[0.1,false]}})",
  };
  for (const char* json : cases) {
    auto m = ParseMeta(json);
    ASSERT_FALSE(m.has_value()) << json;
    // Only the prefix is checked for all of them; the two comparisons after the loop pin the full
    // wording, for a nested value and for the header itself.
    EXPECT_TRUE(m.error().message.starts_with("json: ")) << m.error().message;
  }
  EXPECT_EQ(ParseMeta(R"({"outputs":["a",{}]})").error().message,
            "json: outputs[1]: want a string, got object");
  EXPECT_EQ(ParseMeta("[]").error().message, "json: header: want an object, got array");
}

TEST(MetaJsonTest, SkipsUnknownKeysButNotBadJson) {
  Meta m = MustParse(R"({"extra":{"a":[1,{"b":null}],"c":"\u00e9"},"bins":2,"more":[[],{}]})");
  EXPECT_EQ(m.Bins, 2);
  // Skipping a value still parses it: a trailing comma or an escape JSON does not have is refused
  // even under a key nobody reads.
  EXPECT_FALSE(ParseMeta(R"({"extra":[1,],"bins":2})").has_value());
  EXPECT_FALSE(ParseMeta(R"({"extra":"\x"})").has_value());
}

TEST(MetaJsonTest, DeepNestingFailsCleanly) {
  // A parser that recursed for each bracket without a limit would run out of stack on inputs this
  // deep, which would end the test program instead of returning an error.
  OnSmallStack([] {
    // Gives {"key":[[...]]} with the stated number of nested arrays, properly closed, so depth is
    // its only fault as JSON.
    auto deep = [](std::string_view key, int depth) {
      return "{\"" + std::string(key) + "\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
    };
    // The header object is the first level.
    EXPECT_TRUE(ParseMeta(deep("unknown", base::json::kMaxDepth - 1)).has_value());
    // One array more than was just accepted. Under convs and thresholds a nested array is also the
    // wrong type, yet the depth error is the one expected, so depth must be judged first.
    for (const char* key : {"unknown", "convs", "thresholds"}) {
      auto m = ParseMeta(deep(key, base::json::kMaxDepth));
      ASSERT_FALSE(m.has_value()) << key;
      EXPECT_TRUE(m.error().message.starts_with("json: nesting deeper than")) << m.error().message;
      EXPECT_FALSE(ParseMeta(deep(key, 200000)).has_value()) << key;
    }
    // Nests inside a pair, where extra elements are otherwise skipped. The brackets are not
    // closed, so only the refusal is checked and not its wording.
    std::string thresholds = R"({"thresholds":{"LT":[)" + std::string(100000, '[') + "]}}";
    EXPECT_FALSE(ParseMeta(thresholds).has_value());
    // The same through Load, which puts "weights: " before the parser's message. No floats are
    // needed, since the header fails first.
    std::string file = WeightsFile(deep("convs", 500000), {});
    EXPECT_TRUE(LoadBytes(file).error().message.starts_with("weights: json: nesting deeper"));
  });
}

}  // namespace
}  // namespace nn
