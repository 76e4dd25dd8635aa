#include "cmd/roost-review/page.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/path.h"
#include "cmd/roost-review/assets.h"
#include "cmd/roost-review/image_url.h"
#include "cmd/roost-review/script_json.h"
#include "results/category.h"
#include "results/columns.h"
#include "results/summary.h"
#include "results/verdict.h"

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
<option value="p_LT:-1">p_LT high to low</option>
<option value="p_LT:1">p_LT low to high</option>
<option value="p_ST:-1">p_ST high to low</option>
<option value="p_ST:1">p_ST low to high</option>
<option value="p_Bat:-1">p_Bat high to low</option>
<option value="p_Bat:1">p_Bat low to high</option>
</select></label>
<button type="button" id="export">Export corrected CSV</button>
<a id="download" hidden>download again</a>
<span class="keys">keys on a card: 1 LT, 2 ST, 3 Both, 4 Bat, 5 Non-bat, 0 undo, j/k next/previous</span>
</div>
</header>
<main id="list" aria-label="images"></main>
<noscript>This page needs JavaScript to show the images.</noscript>
)";

// Collects the page's text and hands it on in pieces of about kPiece bytes.
class Pieces {
 public:
  explicit Pieces(const PageSink& sink) : sink_(sink) {}
  std::string* text() { return &text_; }
  // Hands on what has gathered once it is a piece's worth.
  void Ready() {
    if (text_.size() >= kPiece) Flush();
  }
  void Flush() {
    if (!text_.empty()) sink_(text_);
    text_.clear();
  }

 private:
  static constexpr size_t kPiece = 64 * 1024;
  const PageSink& sink_;
  std::string text_;
};

void appendStrings(std::string* out, const auto& names) {
  out->push_back('[');
  bool first = true;
  for (std::string_view name : names) {
    if (!first) out->push_back(',');
    first = false;
    AppendJsonString(out, name);
  }
  out->push_back(']');
}

}  // namespace

void WritePageData(const results::Table& table, const PageInfo& info, const PageSink& sink,
                   std::string_view survey) {
  Pieces pieces(sink);
  std::string* out = pieces.text();
  *out += "{\"table\":";
  AppendJsonString(out, info.table_name);
  *out += ",\"sep\":";
  AppendJsonString(out, std::string(1, base::kSeparator));
  *out += ",\"columns\":";
  appendStrings(out, results::kColumnNames);
  *out += ",\"choices\":";
  std::vector<std::string_view> choices;
  for (results::Category c : results::kLabelCategories) choices.push_back(results::Text(c));
  appendStrings(out, choices);
  *out += ",\"notRead\":";
  AppendJsonString(out, results::kNotRead);
  *out += ",\"possible\":";
  AppendJsonString(out, results::Text(results::Verdict::kPossible));
  *out += ",\"rows\":[";
  for (size_t i = 0; i < table.size(); ++i) {
    if (i > 0) *out += ",\n";
    out->push_back('[');
    for (size_t c = 0; c < results::kColumnCount; ++c) {
      AppendJsonString(out, table.Field(i, c));
      out->push_back(',');
    }
    AppendJsonString(out, ImageUrl(info.prefix, table.Field(i, results::kFolder),
                                   table.Field(i, results::kFilename)));
    out->push_back(']');
    pieces.Ready();
  }
  // The exact bytes of the fields that are not valid UTF-8, in a pass of
  // their own so that they need no memory of their own.
  *out += "],\"raw\":{";
  bool first_line = true;
  for (size_t i = 0; i < table.size(); ++i) {
    bool first_field = true;
    for (size_t c = 0; c < results::kColumnCount; ++c) {
      const std::string_view field = table.Field(i, c);
      if (IsValidUtf8(field)) continue;
      if (first_field) {
        *out += first_line ? "\"" : ",\"";
        *out += std::to_string(i);
        *out += "\":{";
        first_line = false;
      }
      *out += first_field ? "\"" : ",\"";
      first_field = false;
      *out += std::to_string(c);
      *out += "\":\"";
      *out += Base64(field);
      out->push_back('"');
    }
    if (!first_field) out->push_back('}');
    pieces.Ready();
  }
  *out += "}";
  if (!survey.empty()) {  // survey hook
    *out += ",\"survey\":";
    *out += survey;
  }
  *out += "}";
  pieces.Flush();
}

std::string PageData(const results::Table& table, const PageInfo& info, std::string_view survey) {
  std::string out;
  WritePageData(table, info, [&](std::string_view piece) { out += piece; }, survey);
  return out;
}

void WritePage(const results::Table& table, const PageInfo& info, const PageSink& sink,
               std::string_view survey) {
  std::string head =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  head += kPolicy;
  head += "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  head += "<title>roost review</title>\n<style>\n";
  head += text(PageStyle());
  head += text(ReportStyle());  // survey hook: summary, audit and print view
  head += text(PrintStyle());
  head += "</style>\n</head>\n<body>\n";
  head += kBody;
  head += "<script type=\"application/json\" id=\"roost-data\">";
  sink(head);
  WritePageData(table, info, sink, survey);
  sink("</script>\n<script>\n");
  sink(text(PageScript()));
  sink(text(AuditScript()));  // survey hook
  sink(text(SummaryScript()));
  sink(text(SelfTestScript()));
  sink(text(SurveyTestScript()));
  sink("</script>\n</body>\n</html>\n");
}

std::string RenderPage(const results::Table& table, const PageInfo& info,
                       std::string_view survey) {
  std::string page;
  WritePage(table, info, [&](std::string_view piece) { page += piece; }, survey);
  return page;
}

}  // namespace review
