#!/usr/bin/env python3
"""Writes a weights file with the default model's header and all-zero arrays.

Usage: make_zero_weights.py OUT

The header is the default model's 470 bytes of JSON; the 61 475 floats are
zeros, so every probability comes out 0.5. tools/train-default.sh puts its
first 480 bytes (magic, length, header) in front of the trained arrays, so
that the default model keeps its header's original bytes.
"""
import struct
import sys

HEADER = (
    '{"version": "bat-tiny-v2-exp49-ep7", "scale": 32.0, "bins": 63, "convs": '
    '[{"In": 1, "Out": 16, "PoolT": 2, "PoolF": 2}, {"In": 16, "Out": 32, '
    '"PoolT": 2, "PoolF": 2}, {"In": 32, "Out": 32, "PoolT": 1, "PoolF": 2}, '
    '{"In": 32, "Out": 64, "PoolT": 1, "PoolF": 1}], "hidden": 64, "outputs": '
    '["LT", "ST", "Bat"], "thresholds": {"LT": [0.4914231598377228, '
    '0.9512309432029724], "ST": [0.024698058143258095, 0.6004185080528259], '
    '"Bat": [0.2914751470088959, 0.9321341514587402]}}'
).encode()
FLOATS = 61475


def main():
    assert len(HEADER) == 470, len(HEADER)
    data = b"BATW1\n" + struct.pack("<I", len(HEADER)) + HEADER + bytes(4 * FLOATS)
    assert len(data) == 246380, len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
