#include "train/checkpoint.h"

#include <cstring>

namespace train {
namespace {

constexpr std::string_view kMagic = "roost-train checkpoint 1\n";

template <class T>
void put(std::string* out, const T& v) {
  out->append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <class T>
void putArray(std::string* out, const std::vector<T>& v) {
  put(out, static_cast<uint64_t>(v.size()));
  out->append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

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
  return out;
}

base::Result<Checkpoint> DecodeCheckpoint(std::string_view bytes) {
  if (bytes.substr(0, kMagic.size()) != kMagic) return base::Fail("not a checkpoint");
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
  if (!r.ok || !r.rest.empty()) return base::Fail("damaged checkpoint");
  return c;
}

}  // namespace train
