/*
 * Turns a checkpoint into one byte string and back: a magic line, the fields in a fixed order,
 * then a checksum over all before it. Decoding tests the magic and checksum before parsing, and
 * Reader gathers any length error into one flag. CheckCheckpoint is a separate step that judges
 * the values, since a file can be intact and still not fit the run.
 */
#include "train/checkpoint.h"

#include <cmath>
#include <cstring>

namespace train {
namespace {

// Format 2 ends in a checksum; format 1 had none.
constexpr std::string_view kMagic = "roost-train checkpoint 2\n";
// Recognised only to give older files their own message; their contents are not parsed.
constexpr std::string_view kFormat1 = "roost-train checkpoint 1\n";

// FNV-1a over the bytes: a file changed by a disk, a copy or a hand is
// refused before any field of it is used.
uint64_t checksum(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return h;
}

template <class T>
bool allFinite(const std::vector<T>& v) {
  for (T x : v) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

// Copies the value's bytes in host order; fields go in one at a time, so no struct padding reaches
// the file.
template <class T>
void put(std::string* out, const T& v) {
  out->append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <class T>
void putArray(std::string* out, const std::vector<T>& v) {
  put(out, static_cast<uint64_t>(v.size()));
  out->append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

// Once ok turns false it stays false, so a caller can read every field in a row and test it once
// at the end.
struct Reader {
  std::string_view rest;
  bool ok = true;

  template <class T>
  T get() {
    T v{};
    if (rest.size() < sizeof v) {
      ok = false;
      return v;
    }
    std::memcpy(&v, rest.data(), sizeof v);
    rest.remove_prefix(sizeof v);
    return v;
  }

  template <class T>
  std::vector<T> getArray() {
    const uint64_t n = get<uint64_t>();
    // Dividing avoids overflow: with doubles, n = 2^61 times 8 would wrap to 0 and pass. The bound
    // also keeps the allocation below within the bytes at hand.
    if (!ok || n > rest.size() / sizeof(T)) {
      ok = false;
      return {};
    }
    std::vector<T> v(static_cast<size_t>(n));
    std::memcpy(v.data(), rest.data(), v.size() * sizeof(T));
    rest.remove_prefix(v.size() * sizeof(T));
    return v;
  }
};

}  // namespace

std::string EncodeCheckpoint(const Checkpoint& c) {
  std::string out(kMagic);
  put(&out, c.run);
  put(&out, c.epoch);
  put(&out, c.step);
  put(&out, c.rng);
  putArray(&out, c.params);
  put(&out, c.adam.steps);
  putArray(&out, c.adam.m);
  putArray(&out, c.adam.v);
  putArray(&out, c.order);
  // The checksum is computed before put appends it, so it covers the magic and every field but not
  // itself.
  put(&out, checksum(out));
  return out;
}

base::Result<Checkpoint> DecodeCheckpoint(std::string_view bytes) {
  if (bytes.substr(0, kFormat1.size()) == kFormat1) {
    return base::Fail("a checkpoint of an earlier format");
  }
  if (bytes.substr(0, kMagic.size()) != kMagic) return base::Fail("not a checkpoint");
  uint64_t sum = 0;
  if (bytes.size() < kMagic.size() + sizeof sum) return base::Fail("damaged checkpoint");
  std::memcpy(&sum, bytes.data() + bytes.size() - sizeof sum, sizeof sum);
  bytes.remove_suffix(sizeof sum);
  if (checksum(bytes) != sum) return base::Fail("damaged checkpoint");
  Reader r{bytes.substr(kMagic.size())};
  Checkpoint c;
  c.run = r.get<uint64_t>();
  c.epoch = r.get<int64_t>();
  c.step = r.get<int64_t>();
  c.rng = r.get<uint64_t>();
  c.params = r.getArray<float>();
  c.adam.steps = r.get<int64_t>();
  c.adam.m = r.getArray<double>();
  c.adam.v = r.getArray<double>();
  c.order = r.getArray<uint64_t>();
  // Leftover bytes mean the fields and the file disagree on length, even if each read succeeded.
  if (!r.ok || !r.rest.empty()) return base::Fail("damaged checkpoint");
  return c;
}

base::Status CheckCheckpoint(const Checkpoint& c, int64_t epochs) {
  if (c.epoch < 1 || c.epoch > epochs) {
    return base::Fail("epoch " + std::to_string(c.epoch) + " is outside 1 to " +
                      std::to_string(epochs));
  }
  if (c.step < 0 || c.adam.steps < 0) return base::Fail("a step count below 0");
  std::vector<bool> seen(c.order.size(), false);
  // n entries, each below n and none repeated, must be a permutation: {2, 0, 0} stops at the
  // second 0. The range test comes first to keep seen[i] in bounds.
  for (uint64_t i : c.order) {
    if (i >= c.order.size() || seen[i]) {
      return base::Fail("its image order is not one of 0 to " +
                        std::to_string(c.order.size()) + " - 1");
    }
    seen[i] = true;
  }
  if (!allFinite(c.params) || !allFinite(c.adam.m) || !allFinite(c.adam.v)) {
    return base::Fail("weights or moments that are not finite");
  }
  return {};
}

}  // namespace train
