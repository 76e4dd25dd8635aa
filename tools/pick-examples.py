#!/usr/bin/env python3
"""Redraws examples/ from the generator for the installed default model.

Writes the first COUNT images of roost-synth's set SEED to a temporary
folder, classifies them with roost-eval under the weights, and picks among
the short ones (80-270 steps) two images of each category that the model
gets right (clear ones) and four that it leaves "Possible ...", a different
"Possible" category each where it can. Copies them to examples/ under
their names, writes examples/labels.csv in the generator's form and prints
the rows of examples/README.md's table.

usage: tools/pick-examples.py BUILD WEIGHTS [SEED] [COUNT]
"""
import csv
import os
import shutil
import struct
import subprocess
import sys
import tempfile


def layout_and_steps(path):
    with open(path, "rb") as f:
        header = f.read(26)
    width, height = struct.unpack_from("<ii", header, 18)
    return ("w64", abs(height) - 1) if width == 64 else ("h64", width - 1)


def main():
    build, weights = sys.argv[1], sys.argv[2]
    seed = sys.argv[3] if len(sys.argv) > 3 else "4242"
    count = sys.argv[4] if len(sys.argv) > 4 else "4000"
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    examples = os.path.join(root, "examples")
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([os.path.join(build, "roost-synth"), "-n", count, "-seed", seed,
                        "-o", work], check=True, stderr=subprocess.DEVNULL)
        rows_file = os.path.join(work, "rows.csv")
        subprocess.run([os.path.join(build, "roost-eval"), "-weights", weights, "-labels",
                        os.path.join(work, "labels.csv"), "-rows", rows_file],
                       check=True, stdout=subprocess.DEVNULL)
        rows = []
        for r in csv.DictReader(open(rows_file)):
            folder, name = r["Name"].split("/")
            path = os.path.join(work, folder, name)
            layout, steps = layout_and_steps(path)
            if not 80 <= steps <= 270:
                continue
            r.update(path=path, layout=layout, steps=steps, index=int(name[4:10]),
                     snr=float(r["SNR"]))
            rows.append(r)

        picks = []
        slots = [("lt", "LT"), ("st", "ST"), ("both", "Both"), ("bat", "Bat"),
                 ("nonbat", "Non-bat")]
        for stem, category in slots:
            right = [r for r in rows if r["Label"] == category and r["Category"] == category
                     and r["snr"] >= 15]
            for k, r in enumerate(right[:2]):
                picks.append((f"{stem}-{k + 1}.bmp", r))
        used = set()
        possible = [r for r in rows if r["Category"].startswith("Possible")]
        chosen = []
        for r in possible:  # one of each "Possible" category first
            if r["Category"] not in used and len(chosen) < 4:
                used.add(r["Category"])
                chosen.append(r)
        for r in possible:
            if len(chosen) >= 4:
                break
            if r not in chosen:
                chosen.append(r)
        chosen.sort(key=lambda r: r["index"])
        for k, r in enumerate(chosen):
            picks.append((f"possible-{k + 1}.bmp", r))

        for name in os.listdir(examples):
            if name.endswith(".bmp"):
                os.remove(os.path.join(examples, name))
        with open(os.path.join(examples, "labels.csv"), "w", encoding="utf-8-sig",
                  newline="\n") as out:
            out.write("Folder,Filename,Category,SNR\n")
            for name, r in picks:
                shutil.copy(r["path"], os.path.join(examples, name))
                out.write(f",{name},{r['Label']},{r['snr']:.1f}\n")
    described = {"Bat": "Bat (another bat)"}
    for name, r in picks:
        label = described.get(r["Label"], r["Label"])
        print(f"| {name} | {r['index']} | {r['layout']}, {r['steps']} | {label} | "
              f"{r['snr']:.1f} | {r['Category']} |")


if __name__ == "__main__":
    main()
