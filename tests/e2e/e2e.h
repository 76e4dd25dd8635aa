// Shared pieces of the end-to-end tests: running the binary, a model small
// enough to set each probability directly, and the texts every run prints.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>
#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "nn/model.h"
#include "tests/support/bmp_file.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/weights_file.h"

namespace e2e {

inline constexpr char kUsage[] = "usage: roost [-o results.csv] <folder>\n";
inline constexpr char kHeader[] =
    "\xEF\xBB\xBF"
    "Folder,Filename,Category,LT,ST,p_LT,p_ST,Layout,Problem,Model,Bat,p_Bat\n";
inline constexpr char kTiny[] = "tiny-1";

// The command that starts the binary under test: ROOST_BINARY, unless the
// environment names another in ROOST_E2E_COMMAND (words separated by spaces,
// such as "wine /abs/build-windows/roost.exe").
inline std::vector<std::string> Command() {
  const char* env = std::getenv("ROOST_E2E_COMMAND");
  if (env == nullptr || *env == '\0') return {ROOST_BINARY};
  std::vector<std::string> words;
  std::istringstream in(env);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Whether the binary under test follows Windows rules (ROOST_E2E_WINDOWS set).
inline bool OnWindows() {
  const char* env = std::getenv("ROOST_E2E_WINDOWS");
  return env != nullptr && *env != '\0';
}

// The command that starts a tool: its Linux binary, or under Wine the .exe
// beside the roost.exe that ROOST_E2E_COMMAND names.
inline std::vector<std::string> ToolCommand(const std::string& tool, const char* binary) {
  std::vector<std::string> words = Command();
  if (!OnWindows()) return {binary};
  std::string& exe = words.back();
  exe.replace(exe.size() - std::string("roost.exe").size(), std::string::npos, tool + ".exe");
  return words;
}

// A path below a folder the way the program writes it: with "\\" on Windows.
inline std::string Native(std::string path) {
  if (OnWindows()) std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The system's reason for a failure, as Linux words it and as Wine does.
inline std::string Sys(const char* linux_text, const char* wine_text) {
  return OnWindows() ? wine_text : linux_text;
}

// Cases that need what Wine lacks (symbolic links, permission bits that bind
// root, names Windows forbids) stop here under Wine.
#define SKIP_UNDER_WINE(why) \
  if (OnWindows()) GTEST_SKIP() << "not under wine: " << (why)

// Runs argv. Under Wine a program now and then fails to start: status 1 and
// not a byte on either stream, which no tool here gives (each of its errors
// is a line on standard error). Such a run did nothing, so it runs again.
inline testing_support::RunResult RunBinary(const std::vector<std::string>& argv,
                                            const testing_support::RunOptions& options = {}) {
  testing_support::RunResult result = testing_support::Run(argv, options);
  for (int again = 0; again < 2 && OnWindows() && result.status == 1 && result.out.empty() &&
                      result.err.empty();
       ++again) {
    result = testing_support::Run(argv, options);
  }
  return result;
}

// The binary with args; nothing may ever reach standard output.
inline testing_support::RunResult Roost(const std::vector<std::string>& args,
                                        const testing_support::RunOptions& options = {}) {
  std::vector<std::string> argv = Command();
  argv.insert(argv.end(), args.begin(), args.end());
  testing_support::RunResult result = RunBinary(argv, options);
  EXPECT_EQ(result.out, "");
  return result;
}

// What the network gives for an output bias e with no hidden units.
inline float Probability(float e) {
  return static_cast<float>(1.0 / (std::exp(-static_cast<double>(e)) + 1.0));
}

// A bias whose probability is exactly p, searched among the floats next to
// the logit; not-a-number when there is none (where neighbouring biases step
// over several probabilities, as they do at 1/16).
inline float BiasFor(float p) {
  const float e = static_cast<float>(std::log(static_cast<double>(p) / (1.0 - p)));
  float up = e, down = e;
  for (int i = 0; i < 1000; ++i) {
    if (Probability(up) == p) return up;
    if (Probability(down) == p) return down;
    up = std::nextafter(up, INFINITY);
    down = std::nextafter(down, -INFINITY);
  }
  return NAN;
}

struct Thresholds {
  std::array<float, 2> lt = {0.25f, 0.75f}, st = {0.25f, 0.75f}, bat = {0.25f, 0.75f};
};

// Bins 63, no layers, no hidden units: output i is 1 / (exp(-hb[i]) + 1)
// whatever the image.
inline nn::Weights TinyModel(std::array<float, 3> hb, const Thresholds& t = {},
                             std::vector<std::string> outputs = {"LT", "ST", "Bat"},
                             std::string version = kTiny) {
  nn::Weights model;
  model.meta.Version = std::move(version);
  model.meta.Scale = 32;
  model.meta.Bins = 63;
  model.meta.Outputs = outputs;
  const std::array<float, 2> pairs[3] = {t.lt, t.st, t.bat};
  for (size_t i = 0; i < outputs.size() && i < 3; ++i) {
    model.meta.Thresholds[outputs[i]] = pairs[i];
    model.hb.push_back(hb[i]);
  }
  model.feat = 63;
  return model;
}

inline std::string TinyWeights(std::array<float, 3> hb, const Thresholds& t = {}) {
  return testing_support::WeightsFileFor(TinyModel(hb, t));
}

// A small valid EX7 image, long enough for the default model.
inline std::string Image(std::string_view layout = "w64") {
  return testing_support::MakeEx7(8, layout, [](int64_t step, int bin) {
    return static_cast<uint8_t>(step * 20 + bin);
  });
}

// What a successful run prints for n files when every file lands in one
// category.
inline std::string Progress(int n) {
  std::string text;
  std::string total = "/";
  total += std::to_string(n);
  for (int k = 100; k < n; k += 100) text.append("\r").append(std::to_string(k)).append(total);
  return text.append("\r").append(std::to_string(n)).append(total).append("\n");
}

inline std::string StartLine(int n, const std::string& folder, const std::string& version = kTiny) {
  return "roost " + version + ": " + std::to_string(n) + " .bmp files under " + folder + "\n";
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace e2e
