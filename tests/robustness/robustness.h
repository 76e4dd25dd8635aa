// Shared pieces of the scale and fault tests: the binary, reading its
// results table, and writing files without holding them in memory.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/robustness/measured_run.h"
#include "tests/support/bmp_file.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace robustness {

inline constexpr char kBom[] = "\xEF\xBB\xBF";
inline constexpr char kHeader[] =
    "Folder,Filename,Category,LT,ST,p_LT,p_ST,Layout,Problem,Model,Bat,p_Bat";

// The binary with args; nothing may ever reach standard output.
inline Measured Roost(const std::vector<std::string>& args, const Limits& limits = {}) {
  std::vector<std::string> argv = {ROOST_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  Measured m = RunMeasured(argv, limits);
  EXPECT_EQ(m.out, "");
  return m;
}

// The tools beside roost, by the name they print before their messages.
inline std::string ToolBinary(const std::string& name) {
  if (name == "roost-review") return ROOST_REVIEW_BINARY;
  if (name == "roost-train") return ROOST_TRAIN_BINARY;
  if (name == "roost-eval") return ROOST_EVAL_BINARY;
  if (name == "roost-synth") return ROOST_SYNTH_BINARY;
  if (name == "roost-sort") return ROOST_SORT_BINARY;
  return ROOST_BINARY;
}

// The lines of a results table, each split into its fields (quoted fields
// unquoted); the byte-order mark and the header are checked and dropped.
inline std::vector<std::vector<std::string>> Lines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  const std::string head = std::string(kBom) + kHeader + "\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  if (text.size() < head.size()) return lines;
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = head.size(); i < text.size(); ++i) {
    const char c = text[i];
    if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
      fields.back().push_back('"');
      ++i;
    } else if (c == '"' && (quoted || fields.back().empty())) {
      quoted = !quoted;
    } else if (!quoted && c == ',') {
      fields.emplace_back();
    } else if (!quoted && c == '\n') {
      lines.push_back(std::move(fields));
      fields.assign(1, "");
    } else {
      fields.back().push_back(c);
    }
  }
  return lines;
}

inline void Chmod(const std::string& path, mode_t mode) {
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

inline std::string Mib(long kib) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(kib) / 1024);
  return text;
}

}  // namespace robustness
