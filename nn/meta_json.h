// Decoding a weights header (JSON) onto Meta, with the header's own rules:
// keys matched under simple case folding, unknown keys skipped, null leaving
// scalars alone and emptying lists, repeated keys decoded again onto the
// same field, short thresholds pairs filled with zeros.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "nn/model.h"

namespace nn {

// Decodes value onto *meta (which may already hold values). Errors read
// "json: <where>: <what>", e.g. "json: convs[0].PoolT: want an integer, got 2.5".
base::Status DecodeMeta(const base::json::Value& value, Meta* meta);

// Parses the header text and decodes it onto a zero Meta.
base::Result<Meta> ParseMeta(std::string_view json);

// The number literal (JSON grammar) rounded to the nearest float; one too
// large in magnitude for a float fails, one too small becomes a signed zero
// or a subnormal.
base::Result<float> ParseFloat(std::string_view literal);

// Whether a and b are equal under Unicode simple case folding (UTF-8).
bool FoldEqual(std::string_view a, std::string_view b);

}  // namespace nn
