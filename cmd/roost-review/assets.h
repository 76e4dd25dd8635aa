// The page's script and style, compiled in from the .js and .css files
// beside this file.
#pragma once

#include <cstdint>
#include <span>

namespace review {

std::span<const uint8_t> PageScript();
std::span<const uint8_t> SelfTestScript();
std::span<const uint8_t> PageStyle();
// The survey's summary, audit and print view.
std::span<const uint8_t> AuditScript();
std::span<const uint8_t> SummaryScript();
std::span<const uint8_t> SurveyTestScript();
std::span<const uint8_t> ReportStyle();
std::span<const uint8_t> PrintStyle();

}  // namespace review
