// roost-train -labels LABELS.csv -o OUT.weights: trains a weights file from
// labelled EX7 bat images. Everything is reported on standard error.
#include <string>
#include <vector>

#include "base/stderr.h"
#include "cmd/roost-train/command.h"

int main(int argc, char** argv) {
  base::SetUpStdio();  // "\n" stays "\n" on Windows too
  return train::Main(std::vector<std::string>(argv + 1, argv + argc));
}
