#!/bin/sh
# Times roost against PyTorch in one sitting, on one core and on all cores
# (outside CI; it installs Debian's python3-torch when it is missing, and
# OpenBLAS, without which PyTorch's dense layers take a plain BLAS five
# times slower).
#
#   bench/compare_torch.sh [IMAGES [ROUNDS]]     (defaults 20000 and 3)
#
# roost: whole runs of build/roost (files read, decoded, background removed,
# classified, the table written) over IMAGES images of roost-synth's second
# world, once pinned to one core with taskset and once on every core, over
# three hard-linked copies of the folder. PyTorch: the same layer shapes
# (3 x 3 convolutions with zero padding, ReLU and max pooling, the dense
# layer on every time step, the maximum over time, the logistic outputs),
# scripted, frozen and optimised for inference (its convolutions in
# oneDNN's layout), one image of 300 steps already in memory at a time,
# inference only, one thread per process: one process pinned to the same
# core, then one pinned to each core at once. Each figure is the best of
# ROUNDS rounds, and the load average is printed before each, as other work
# on the machine moves every figure.
#
# ROOST (default build/roost) and ROOST_SYNTH (default build/roost-synth)
# name the programs; PYTHON (default /usr/bin/python3, Debian's, whose
# packages python3-torch installs into) the interpreter.
set -eu

n=${1:-20000}
rounds=${2:-3}
roost=${ROOST:-build/roost}
synth=${ROOST_SYNTH:-build/roost-synth}
python=${PYTHON:-/usr/bin/python3}
for tool in "$roost" "$synth"; do
  [ -x "$tool" ] || { echo "compare_torch: $tool not found; build first" >&2; exit 2; }
done
if ! "$python" -c 'import torch' 2> /dev/null || ! dpkg -s libopenblas0-pthread > /dev/null 2>&1; then
  apt-get update > /dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y python3-torch libopenblas0-pthread > /dev/null
fi
unset OPENBLAS_NUM_THREADS OMP_NUM_THREADS MKL_NUM_THREADS

cores=$(nproc)
core=$((cores - 1))
dir=$(mktemp -d "${TMPDIR:-/tmp}/roost-torch.XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM
"$synth" -n "$n" -o "$dir/one" -seed 37 > /dev/null 2>&1
mkdir "$dir/all"
for k in 1 2 3; do cp -al "$dir/one" "$dir/all/copy$k"; done
find "$dir" -name '*.bmp' -exec cat {} + > /dev/null

echo "processor: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
  "family $(sed -n 's/^cpu family[[:space:]]*: //p' /proc/cpuinfo | head -1), $cores logical," \
  "$(grep -q avx512f /proc/cpuinfo && echo AVX-512 || echo no AVX-512)"
echo "python3-torch $("$python" -c 'import torch; print(torch.__version__)')"

cat > "$dir/torch_forward.py" << 'EOF'
import sys, time
import torch

torch.set_num_threads(1)
seconds = float(sys.argv[1])

class Net(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.conv1 = torch.nn.Conv2d(1, 16, 3, padding=1)
        self.conv2 = torch.nn.Conv2d(16, 32, 3, padding=1)
        self.conv3 = torch.nn.Conv2d(32, 32, 3, padding=1)
        self.conv4 = torch.nn.Conv2d(32, 64, 3, padding=1)
        self.dense = torch.nn.Linear(64 * 7, 64)
        self.out = torch.nn.Linear(64, 3)

    def forward(self, x):
        x = torch.nn.functional.max_pool2d(torch.relu(self.conv1(x)), (2, 2))
        x = torch.nn.functional.max_pool2d(torch.relu(self.conv2(x)), (2, 2))
        x = torch.nn.functional.max_pool2d(torch.relu(self.conv3(x)), (1, 2))
        x = torch.relu(self.conv4(x))
        x = x[0].permute(1, 0, 2).reshape(x.shape[2], -1)  # steps x (channel, bin)
        h = torch.relu(self.dense(x)).amax(dim=0)
        return torch.sigmoid(self.out(h))

with torch.no_grad():
    net = torch.jit.optimize_for_inference(torch.jit.script(Net().eval()))
    x = torch.rand(1, 1, 300, 63)
    for _ in range(50):
        net(x)
    count, t0 = 0, time.perf_counter()
    while time.perf_counter() - t0 < seconds:
        net(x)
        count += 1
    print('%.0f' % (count / (time.perf_counter() - t0)))
EOF

best() { sort -g | tail -1; }

# roost over FOLDER pinned to CPUS: images/s of the whole run.
roost_rate() {
  count=$(find "$2" -name '*.bmp' | wc -l)
  start=$(date +%s.%N)
  taskset -c "$1" "$roost" -o "$dir/results.csv" "$2" 2> /dev/null
  awk -v n="$count" -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.0f\n", n / (e - s) }'
}

for round in $(seq "$rounds"); do
  echo "round $round, load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
  roost_rate "$core" "$dir/one" >> "$dir/roost1"
  taskset -c "$core" "$python" "$dir/torch_forward.py" 5 >> "$dir/torch1"
  roost_rate "0-$core" "$dir/all" >> "$dir/roostall"
  for c in $(seq 0 "$core"); do
    taskset -c "$c" "$python" "$dir/torch_forward.py" 5 > "$dir/torch.$c" &
  done
  wait
  cat "$dir"/torch.[0-9]* | awk '{ s += $1 } END { printf "%.0f\n", s }' >> "$dir/torchall"
done

r1=$(best < "$dir/roost1")
t1=$(best < "$dir/torch1")
ra=$(best < "$dir/roostall")
ta=$(best < "$dir/torchall")
echo "one core:  roost $r1 images/s (whole run), PyTorch $t1 images/s (inference only): $(awk -v a="$r1" -v b="$t1" 'BEGIN { printf "%.2f", a / b }')x"
echo "$cores cores: roost $ra images/s (whole run, $((3 * n)) images), PyTorch $ta images/s ($cores one-thread processes): $(awk -v a="$ra" -v b="$ta" 'BEGIN { printf "%.2f", a / b }')x"
echo "every round: roost one core $(tr '\n' ' ' < "$dir/roost1"); PyTorch one core $(tr '\n' ' ' < "$dir/torch1")"
echo "             roost all cores $(tr '\n' ' ' < "$dir/roostall"); PyTorch all cores $(tr '\n' ' ' < "$dir/torchall")"
