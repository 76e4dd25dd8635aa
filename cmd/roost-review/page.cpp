#include "cmd/roost-review/page.h"

#include <string_view>

#include "base/path.h"
#include "cmd/roost-review/assets.h"
#include "cmd/roost-review/image_url.h"
#include "cmd/roost-review/script_json.h"

namespace review {
namespace {

std::string_view text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Only inline script and style, and images from files; no connections.
constexpr char kPolicy[] =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
    "img-src file: data: blob: 'self'; base-uri 'none'; form-action 'none'";

// The static frame; every text taken from the table is put in by the script.
constexpr char kBody[] = R"(<header id="bar">
<div class="title"><h1 id="title">roost review</h1><span id="totals"></span></div>
<nav id="groups" aria-label="categories"></nav>
<div class="tools">
<label><input type="checkbox" id="possible"> with a Possible verdict</label>
<label><input type="checkbox" id="changed"> corrected only</label>
<label>sort <select id="sort">
<option value="">table order</option>
<option value="5:-1">p_LT high to low</option>
<option value="5:1">p_LT low to high</option>
<option value="6:-1">p_ST high to low</option>
<option value="6:1">p_ST low to high</option>
<option value="11:-1">p_Bat high to low</option>
<option value="11:1">p_Bat low to high</option>
</select></label>
<button type="button" id="export">Export corrected CSV</button>
<a id="download" hidden>download again</a>
<span class="keys">keys on a card: 1 LT, 2 ST, 3 Both, 4 Bat, 5 Non-bat, 0 undo, j/k next/previous</span>
</div>
</header>
<main id="list" aria-label="images"></main>
<noscript>This page needs JavaScript to show the images.</noscript>
)";

}  // namespace

std::string PageData(const Table& table, const PageInfo& info, std::string_view survey) {
  std::string out = "{\"table\":";
  AppendJsonString(&out, info.table_name);
  out += ",\"sep\":";
  AppendJsonString(&out, std::string(1, base::kSeparator));
  out += ",\"rows\":[";
  std::string raw;
  for (size_t i = 0; i < table.lines.size(); ++i) {
    const Line& line = table.lines[i];
    if (i > 0) out += ",\n";
    out.push_back('[');
    std::string raw_line;
    for (int c = 0; c < kColumns; ++c) {
      AppendJsonString(&out, line[c]);
      out.push_back(',');
      if (IsValidUtf8(line[c])) continue;
      raw_line += raw_line.empty() ? "" : ",";
      raw_line += '"';
      raw_line += std::to_string(c);
      raw_line += "\":\"";
      raw_line += Base64(line[c]);
      raw_line += '"';
    }
    AppendJsonString(&out, ImageUrl(info.prefix, line[kFolder], line[kFilename]));
    out.push_back(']');
    if (raw_line.empty()) continue;
    raw += raw.empty() ? "" : ",";
    raw += '"';
    raw += std::to_string(i);
    raw += "\":{";
    raw += raw_line;
    raw += '}';
  }
  out += "],\"raw\":{" + raw + "}";
  if (!survey.empty()) {  // survey hook
    out += ",\"survey\":";
    out += survey;
  }
  out += "}";
  return out;
}

std::string RenderPage(const Table& table, const PageInfo& info, std::string_view survey) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  page += kPolicy;
  page += "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<title>roost review</title>\n<style>\n";
  page += text(PageStyle());
  page += text(ReportStyle());  // survey hook: summary, audit and print view
  page += text(PrintStyle());
  page += "</style>\n</head>\n<body>\n";
  page += kBody;
  page += "<script type=\"application/json\" id=\"roost-data\">";
  page += PageData(table, info, survey);
  page += "</script>\n<script>\n";
  page += text(PageScript());
  page += text(AuditScript());  // survey hook
  page += text(SummaryScript());
  page += text(SelfTestScript());
  page += text(SurveyTestScript());
  page += "</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace review
