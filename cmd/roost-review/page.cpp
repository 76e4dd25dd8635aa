#include "cmd/roost-review/page.h"

#include <cstdio>
#include <string_view>
#include <utility>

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
<div class="title"><h1 id="title">roost review</h1><span id="totals"></span><span id="status"></span></div>
<nav id="groups" aria-label="categories"></nav>
<div class="tools">
<label><input type="checkbox" id="possible"> with a Possible verdict</label>
<label>review <select id="reviewed">
<option value="">any</option>
<option value="0">unreviewed</option>
<option value="1">confirmed</option>
<option value="2">corrected</option>
</select></label>
<label>sort <select id="sort">
<option value="">table order</option>
<option value="5:-1">p_LT high to low</option>
<option value="5:1">p_LT low to high</option>
<option value="6:-1">p_ST high to low</option>
<option value="6:1">p_ST low to high</option>
<option value="11:-1">p_Bat high to low</option>
<option value="11:1">p_Bat low to high</option>
</select></label>
<label title="g">grid <input type="checkbox" id="grid"></label>
<label title="s">smooth <input type="checkbox" id="smooth" checked></label>
<label title="r">raw image <input type="checkbox" id="raw"></label>
<label title="+ and -">contrast <input type="range" id="contrast" min="-12" max="12" step="1" value="0"> <span id="contrast-value">&times;1</span></label>
<button type="button" id="export">Export reviewed CSV</button>
<button type="button" id="import">Import&hellip;</button>
<input type="file" id="import-file" accept=".csv,text/csv" hidden>
<a id="download" hidden>download again</a>
</div>
<div class="help"><span id="where"></span>
<span class="keys">keys: 1 LT, 2 ST, 3 Both, 4 Bat, 5 Non-bat, c or space keeps the machine's category, 0 undo, j/k next/previous, Enter large view, s smooth, r raw, g grid, + and - contrast</span></div>
<div id="warnings"></div>
<div id="panels"></div>
</header>
<main id="list" aria-label="images"></main>
<div id="zoom" hidden tabindex="-1" role="dialog" aria-label="large view"><div class="zbox"><button type="button" class="zclose" aria-label="close">&times;</button><div class="zbody"></div></div></div>
<noscript>This page needs JavaScript to show the images.</noscript>
)";

}  // namespace

namespace {

void appendNumber(std::string* out, double value, const char* format) {
  char text[40];
  std::snprintf(text, sizeof text, format, value);
  *out += text;
}

void appendFacts(std::string* out, const LineFacts& facts) {
  AppendJsonString(out, facts.cleaned_url);
  out->push_back(',');
  AppendJsonString(out, facts.missing);
  *out += ',' + std::to_string(facts.steps) + ',' + std::to_string(facts.floor) + ',';
  appendNumber(out, facts.gain, "%.3g");
  *out += ',' + std::to_string(facts.smooth_floor) + ',';
  appendNumber(out, facts.smooth_gain, "%.3g");
  *out += ",[";
  for (size_t i = 0; i < facts.marks.size(); ++i) {
    if (i > 0) out->push_back(',');
    out->push_back('[');
    for (size_t k = 0; k < facts.marks[i].size(); ++k) {
      if (k > 0) out->push_back(',');
      *out += '[' + std::to_string(facts.marks[i][k].position) + ',';
      appendNumber(out, facts.marks[i][k].contribution, "%.4g");
      out->push_back(']');
    }
    out->push_back(']');
  }
  *out += facts.matches_table ? "],1" : "],0";
}

}  // namespace

std::string PageData(const Table& table, const PageInfo& info) {
  std::string out = "{\"table\":";
  AppendJsonString(&out, info.table_name);
  out += ",\"sep\":";
  AppendJsonString(&out, std::string(1, base::kSeparator));
  for (const auto& [key, value] : {std::pair{"key", &info.table_key},
                                   {"fingerprint", &info.fingerprint},
                                   {"images", &info.images_folder},
                                   {"model", &info.model}}) {
    out += ",\"";
    out += key;
    out += "\":";
    AppendJsonString(&out, *value);
  }
  out += ",\"span\":" + std::to_string(info.span) + ",\"outputs\":[";
  for (size_t i = 0; i < info.outputs.size(); ++i) {
    if (i > 0) out.push_back(',');
    AppendJsonString(&out, info.outputs[i]);
  }
  out += "],\"rows\":[";
  std::string raw;
  const LineFacts no_facts;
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
    out.push_back(',');
    appendFacts(&out, i < info.facts.size() ? info.facts[i] : no_facts);
    out.push_back(']');
    if (raw_line.empty()) continue;
    raw += raw.empty() ? "" : ",";
    raw += '"';
    raw += std::to_string(i);
    raw += "\":{";
    raw += raw_line;
    raw += '}';
  }
  out += "],\"raw\":{" + raw + "}}";
  return out;
}

std::string RenderPage(const Table& table, const PageInfo& info) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  page += kPolicy;
  page += "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<title>roost review</title>\n<style>\n";
  page += text(PageStyle());
  page += "</style>\n</head>\n<body>\n";
  page += kBody;
  page += "<script type=\"application/json\" id=\"roost-data\">";
  page += PageData(table, info);
  page += "</script>\n<script>\n";
  page += text(PageScript());
  page += text(SelfTestScript());
  page += "</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace review
