#!/usr/bin/env python3
"""Writes small seed corpora for the fuzz targets into OUT/<target>/.

Every seed is generated here: EX7 images of both layouts and broken ones,
weights files (valid, truncated, hostile headers), argument lists and CSV
fields. Usage: make_seeds.py OUT
"""
import json
import os
import struct
import sys


def bmp(width, height, offset=1078, info=40, planes=1, bpp=8, compression=0,
        colours=0, palette=None, fill=lambda r, c: (r * 7 + c * 3) & 0xFF):
    stride = (width + 3) & ~3
    header = b"BM" + struct.pack("<IHHI", 0, 0, 0, offset)
    header += struct.pack("<IiiHHIIiiII", info, width, height, planes, bpp,
                          compression, 0, 0, 0, colours, 0)
    pal = palette or b"".join(bytes([255 - i] * 3 + [0]) for i in range(256))
    body = header + pal
    body += b"\0" * max(0, offset - len(body))
    if stride > 0:
        for r in range(height):
            body += bytes(fill(r, c) for c in range(stride))
    return body


def weights(meta, floats=None, raw_header=None):
    text = raw_header if raw_header is not None else json.dumps(meta).encode()
    out = b"BATW1\n" + struct.pack("<I", len(text)) + text
    if floats is not None:
        out += struct.pack("<%df" % len(floats), *floats)
    return out


def tiny_model():
    meta = {
        "version": "seed-1", "scale": 32.0, "bins": 63,
        "convs": [{"In": 1, "Out": 2, "PoolT": 2, "PoolF": 2}],
        "hidden": 3, "outputs": ["LT", "ST", "Bat"],
        "thresholds": {"LT": [0.25, 0.75], "ST": [0.25, 0.75], "Bat": [0.25, 0.75]},
    }
    count = 18 + 2 + 62 * 3 + 3 + 9 + 3
    return meta, [((i * 37) % 19 - 9) / 16.0 for i in range(count)]


def decode_seeds():
    w64 = bmp(64, 5)
    h64 = bmp(6, 64)
    yield "w64", w64
    yield "h64", h64
    yield "w64_colours256", bmp(64, 3, colours=256)
    yield "w64_gap", bmp(64, 3, offset=1200)
    yield "h64_wide", bmp(65, 64)
    yield "square", bmp(64, 64)
    yield "trunc_100", w64[:100]
    yield "trunc_1075", w64[:1075]
    yield "trunc_one_short", w64[:-1]
    yield "short_53", b"BM" + b"\0" * 51
    yield "top_down", bmp(64, -64)
    yield "rgb24", bmp(64, 4, bpp=24)
    yield "neg_width", bmp(-4, 100, offset=2000)[:1078]
    yield "no_64", bmp(100, 100)


def load_seeds():
    meta, floats = tiny_model()
    full = weights(meta, floats)
    yield "tiny", full
    yield "tiny_trailing", full + b"\0"
    yield "tiny_short", full[:-3]
    plain = {"version": "plain", "scale": 1, "bins": 4, "hidden": 1, "outputs": ["LT"],
             "thresholds": {"LT": [0.5, 0.5]}}
    yield "no_convs", weights(plain, [0.5] * 4 + [0.0] + [1.0] + [0.0])
    yield "empty_object", weights(None, [], raw_header=b"{}")
    yield "null", weights(None, [], raw_header=b" null ")
    yield "cased_keys", weights(None, [], raw_header=(
        b'{"Version":"x","BINS":0,"convs":[{"in":1,"OUT":0,"poolt":3,"PoolF":1}],'
        b'"thresholds":{"a":[0.1]},"thresholds":{"b":[0.2,0.8,5]},"outputs":null}'))
    yield "bad_magic", b"BATW2\n" + full[6:]
    yield "magic_only", b"BATW1\n"
    yield "half_length", b"BATW1\n\x10\x00"
    yield "terabytes", weights({"bins": 1 << 40, "hidden": 1 << 40, "outputs": ["LT"]})
    yield "deep", weights(None, [], raw_header=b"[" * 50 + b"]" * 50)
    yield "strings", weights(None, [], raw_header=(
        b'{"version":"\\u00e9\\ud83d\\ude00\\ud800 \xff\xc3","scale":1e-45,"x":[1,2e3,{}]}'))
    default = os.path.join(os.path.dirname(__file__), "..", "..", "cmd", "roost", "default.weights")
    if os.path.exists(default):
        with open(default, "rb") as f:
            data = f.read()
        (n,) = struct.unpack("<I", data[6:10])
        yield "default_head", data[:10 + n + 512]
        header = json.loads(data[10:10 + n])
        header.update({"convs": [], "bins": 0, "hidden": 0})
        yield "default_header_no_arrays", weights(header, [0.0] * 3)


def flags_seeds():
    lists = [
        [], ["d"], ["-o", "out.csv", "d"], ["--o=out.csv", "d"], ["-o", "a", "-o", "b", "d"],
        ["-o", "-x", "d"], ["--", "-d"], ["-h=1"], ["--help=yes"], ["---o=x"], ["--x"],
        ["-weights"], ["-=x", "d"], ["-", "d"], ["", "d"], ["-weights", "w", "-o=", "d"],
        ["d", "-o", "x"], ["-n", "12", "d"], ["-n=-1000", "d"], ["-n", "+5", "-n", "1e3"],
        ["-n", "9223372036854775808"], ["-n", "nan"], ["-n"],
    ]
    for i, args in enumerate(lists):
        yield "args%02d" % i, b"\0".join(a.encode() for a in args)


def csv_seeds():
    fields = [
        [b"Folder", b"Filename", b"Category"], [b"", b"a,b.bmp", b" lead"],
        [b"q\"uote", b"\\.", b"\\.x"], [b"\xc2\xa0nbsp", b"\xffodd", b"\xe3\x80\x80"],
        [b"line\nfeed", b"cr\rx", b"\xe2\x80\xa8sep"], [b"\xc0\xa0overlong", b"\te"],
    ]
    body = b"\x1e".join(b"\x1f".join(f) for f in fields)
    yield "mixed", b"\x1f\x1e\x00" + body
    yield "small_buffer", b"\x1f\x1e\x03" + body
    yield "one_field", b";|\x01" + b"x" * 40


def main():
    out = sys.argv[1]
    for target, seeds in (("decode_fuzz", decode_seeds), ("load_fuzz", load_seeds),
                          ("flags_fuzz", flags_seeds), ("csv_fuzz", csv_seeds)):
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
