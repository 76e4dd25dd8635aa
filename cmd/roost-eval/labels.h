// The images a labels file names, in roost-synth's form: the "Folder",
// "Filename", "Category" and "SNR" columns, found by their header names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cmd/roost-eval/report.h"

namespace evalmodel {

struct Labelled {
  std::string path;  // the labels file's folder, Folder and Filename joined
  Item item;         // its name (Folder and Filename joined), label and SNR
};

// The lines of a labels file that lives in folder dir, in file order. Fails
// as the results table reader does (a missing column, a short record, broken
// quoting); blank records are skipped. An SNR that is no number reads as 0.
base::Result<std::vector<Labelled>> ParseLabels(std::string_view text, std::string_view dir);

// Reads and parses the file at path; a parse error is prefixed with the path.
base::Result<std::vector<Labelled>> ReadLabels(const std::string& path);

}  // namespace evalmodel
