# Sourced by the measurement scripts (transfer.sh, width.sh, strong-calls.sh)
# once $build and $threads are set: roost-synth's families by group, as
# roost-synth -list-families gives them, and how their reduced models are
# trained and fitted.

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DROOST_TESTS=OFF >/dev/null
cmake --build "$build" --target roost-synth -j "$threads" >/dev/null
families_of() { "$build/roost-synth" -list-families | awk -v group="$1" '$2 == group { print $1 }'; }
mapfile -t noises < <(families_of noise)
mapfile -t bats < <(families_of other-bat)
mapfile -t effects < <(families_of detector)
every=("${noises[@]}" "${bats[@]}" "${effects[@]}")

# Training from scratch on generated labels, as tools/train-default.sh does:
# none of the fine-tuning's held-out rows, rehearsal (it would show a
# family left out), pull toward the start, early stopping, world checks or
# gate.
plain_opts=(-holdout 0 -rehearse 0 -anchor 0 -patience 0 -world 0 -stop-world 0 -gate off)
# The default model's batches and augmentations, for every training run.
train_opts=(-batch 32 -val 0.1 -crop 0 -gain 0.3 -shift 1 -background 8 -thresholds keep
            "${plain_opts[@]}")
# Thresholds fitted as the default model's are: 99.95 % precision for
# "yes", "no" from the calls of at least 3 dB.
fit_opts=(-epochs 0 -seed 1 -val 0.9 -thresholds fit -yes-precision 0.9995 -no-recall 0.8
          -no-min-snr 3 "${plain_opts[@]}")
