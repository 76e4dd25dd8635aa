// roost-train -labels LABELS.csv -o OUT.weights: trains a weights file from
// labelled EX7 bat images. Everything is reported on standard error.
#include "base/main.h"
#include "cmd/roost-train/command.h"

int main(int argc, char** argv) { return base::RunMain("roost-train", argc, argv, train::Main); }
