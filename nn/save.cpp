/*
 * Serialises weights into one byte string: MetaJson builds the header, and Save puts the magic and
 * the header's length before it and the raw arrays after it. No array length is written, so the
 * arrays must have the sizes that meta implies; nothing here checks that.
 */
#include "nn/save.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace nn {
namespace {

// Shifting fixes the byte order whatever the host's: 0x01020304 is written as 04 03 02 01.
void appendU32(std::string* out, uint32_t u) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

void appendFloat(std::string* out, float f) {
  // Decoding leaves a scalar alone on null, so a non-finite Scale read onto a zero Meta comes back
  // as 0.
  if (!std::isfinite(f)) {
    out->append("null");
    return;
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);  // shortest round trip
  // to_chars writes no terminator, so end marks the length; the buffer is far larger than the
  // shortest form of a float needs.
  out->append(buf, end);
}

void appendString(std::string* out, const std::string& s) {
  static const char hex[] = "0123456789abcdef";
  out->push_back('"');
  for (char ch : s) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the c < 0x20 test, which
    // would break UTF-8 text apart.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      default:
        if (c < 0x20) {
          out->append("\\u00");
          out->push_back(hex[c >> 4]);
          out->push_back(hex[c & 15]);
        } else {
          out->push_back(ch);
        }
    }
  }
  out->push_back('"');
}

void AppendConv(std::string* out, const ConvMeta& c) {
  out->append("{\"In\":" + std::to_string(c.In) + ",\"Out\":" + std::to_string(c.Out) +
              ",\"PoolT\":" + std::to_string(c.PoolT) +
              ",\"PoolF\":" + std::to_string(c.PoolF) + "}");
}

}  // namespace

std::string MetaJson(const Meta& meta) {
  std::string out = "{\"version\":";
  appendString(&out, meta.Version);
  out.append(",\"scale\":");
  appendFloat(&out, meta.Scale);
  out.append(",\"bins\":" + std::to_string(meta.Bins) + ",\"convs\":[");
  for (std::size_t i = 0; i < meta.Convs.size(); ++i) {
    if (i > 0) out.push_back(',');
    AppendConv(&out, meta.Convs[i]);
  }
  out.append("],\"hidden\":" + std::to_string(meta.Hidden) + ",\"outputs\":[");
  for (std::size_t i = 0; i < meta.Outputs.size(); ++i) {
    if (i > 0) out.push_back(',');
    appendString(&out, meta.Outputs[i]);
  }
  out.append("],\"thresholds\":{");
  bool first = true;
  // The map iterates in key order, so equal thresholds are written in the same order each time.
  for (const auto& [name, pair] : meta.Thresholds) {
    if (!first) out.push_back(',');
    first = false;
    appendString(&out, name);
    out.append(":[");
    appendFloat(&out, pair[0]);
    out.push_back(',');
    appendFloat(&out, pair[1]);
    out.push_back(']');
  }
  out.append("}}");
  return out;
}

void AppendFloats(std::string* out, std::span<const float> floats) {
  // Unlike the header's floats, NaNs, infinities and signed zeros survive here, since the bits are
  // copied.
  for (float f : floats) appendU32(out, std::bit_cast<uint32_t>(f));
}

// The header is built first because its length precedes it. feat and tpool are not stored, as they
// follow from meta.
std::string Save(const Weights& weights) {
  std::string header = MetaJson(weights.meta);
  std::string out = "BATW1\n";
  appendU32(&out, static_cast<uint32_t>(header.size()));
  out.append(header);
  for (const conv& c : weights.convs) {
    AppendFloats(&out, c.w);
    AppendFloats(&out, c.b);
  }
  AppendFloats(&out, weights.dw);
  AppendFloats(&out, weights.db);
  AppendFloats(&out, weights.hw);
  AppendFloats(&out, weights.hb);
  return out;
}

}  // namespace nn
