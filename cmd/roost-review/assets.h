// The page's script and style, compiled in from page.js, selftest.js and
// page.css beside this file.
#pragma once

#include <cstdint>
#include <span>

namespace review {

std::span<const uint8_t> PageScript();
std::span<const uint8_t> SelfTestScript();
std::span<const uint8_t> PageStyle();

}  // namespace review
