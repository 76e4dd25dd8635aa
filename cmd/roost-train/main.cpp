// roost-train -labels LABELS.csv -o OUT.weights: trains a weights file from
// labelled EX7 bat images. Everything is reported on standard error.
#include <string>
#include <vector>

#include "cmd/roost-train/command.h"

int main(int argc, char** argv) {
  return train::Main(std::vector<std::string>(argv + 1, argv + argc));
}
