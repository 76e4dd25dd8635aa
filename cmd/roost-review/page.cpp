/*
 * Writes the review page as one HTML document with the styles, the scripts and the table's data
 * inside it. WritePage sends the head and static body, then has WritePageData stream the data as
 * one JSON object, then sends the scripts that follow it. Everything goes through a sink in
 * document order, so the data of a large table need not be held in memory at once. PageData and
 * RenderPage run the same writers with a sink that collects into a string. Rows are arrays without
 * keys, so the order in which values are appended is part of the format.
 */
#include "cmd/roost-review/page.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/number.h"
#include "base/path.h"
#include "cmd/roost-review/assets.h"
#include "cmd/roost-review/cleaned_folder.h"
#include "cmd/roost-review/image_url.h"
#include "cmd/roost-review/script_json.h"
#include "results/category.h"
#include "results/columns.h"
#include "results/review_columns.h"
#include "results/summary.h"
#include "results/verdict.h"

namespace review {
namespace {

// A view of the same bytes without a copy, valid only as long as they are.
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
<option value="p_LT:-1">p_LT high to low</option>
<option value="p_LT:1">p_LT low to high</option>
<option value="p_ST:-1">p_ST high to low</option>
<option value="p_ST:1">p_ST low to high</option>
<option value="p_Bat:-1">p_Bat high to low</option>
<option value="p_Bat:1">p_Bat low to high</option>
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

// Collects the page's text and hands it on in pieces of about kPiece bytes.
class Pieces {
 public:
  // The sink is kept by reference and has to outlive this object.
  explicit Pieces(const PageSink& sink) : sink_(sink) {}
  // Callers append straight to the buffer. The pointer stays good across flushes because Flush
  // clears the string and does not replace it.
  std::string* text() { return &text_; }
  // Hands on what has gathered once it is a piece's worth.
  void Ready() {
    // The size is looked at only when a caller asks, which is between table lines, so a piece may
    // run past kPiece.
    if (text_.size() >= kPiece) Flush();
  }
  void Flush() {
    // The buffer is cleared right after the call, so the sink has to be done with the bytes, or
    // have copied them, when it returns.
    if (!text_.empty()) sink_(text_);
    text_.clear();
  }

 private:
  static constexpr size_t kPiece = 64 * 1024;
  const PageSink& sink_;
  std::string text_;
};

// The format must take exactly one double. The "%.3g" and "%.4g" used here give at most 11
// characters for a finite value, well within the buffer.
void appendNumber(std::string* out, double value, const char* format) {
  char text[40];
  std::snprintf(text, sizeof text, format, value);
  *out += text;
}

// Appends nine values to a row that is already open: image, reason, steps, floor, gain, smooth
// floor, smooth gain, marks and whether the table's probabilities match. A line beyond the end of
// info.facts gets default facts, so rows keep the same shape whether or not facts exist for them.
void appendFacts(std::string* out, const PageInfo& info, size_t line) {
  static const LineFacts kNoFacts;
  const LineFacts& facts = line < info.facts.size() ? info.facts[line] : kNoFacts;
  AppendJsonString(out, facts.cleaned ? info.cleaned_prefix + LineImageName(line) : "");
  out->push_back(',');
  // reason counts from 1 and 0 stands for none: reason 2 picks reasons[1]. A number past the list
  // is written as an empty string.
  const bool known = facts.reason > 0 && facts.reason <= info.reasons.size();
  AppendJsonString(out, known ? std::string_view(info.reasons[facts.reason - 1]) : "");
  *out += ',' + std::to_string(facts.steps) + ',' + std::to_string(int{facts.floor}) + ',';
  appendNumber(out, facts.gain, "%.3g");
  *out += ',' + std::to_string(int{facts.smooth_floor}) + ',';
  appendNumber(out, facts.smooth_gain, "%.3g");
  *out += ",[";
  // One array per output, each holding its marks as [position, contribution, low bin, high bin];
  // an output without marks still gets an empty array, which keeps the later outputs in place.
  for (size_t i = 0; i < facts.marks.size(); ++i) {
    if (i > 0) out->push_back(',');
    out->push_back('[');
    for (size_t k = 0; k < facts.marks[i].size(); ++k) {
      if (k > 0) out->push_back(',');
      const EvidenceMark& mark = facts.marks[i][k];
      *out += '[' + std::to_string(mark.position) + ',';
      appendNumber(out, mark.contribution, "%.4g");
      *out += ',' + std::to_string(mark.low_bin) + ',' + std::to_string(mark.high_bin) + ']';
    }
    out->push_back(']');
  }
  *out += facts.matches_table ? "],1" : "],0";
}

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

// The machine's category of a line from its three verdicts, when they are
// verdicts; the line's own Category otherwise.
std::string_view machineCategory(const results::Table& table, size_t line) {
  // Compares the whole field with each verdict's text; an empty or otherwise worded field gives
  // nullopt.
  auto verdict = [&](size_t column) -> std::optional<results::Verdict> {
    const std::string_view text = table.Field(line, column);
    for (results::Verdict v : {results::Verdict::kYes, results::Verdict::kNo, results::Verdict::kPossible}) {
      if (text == results::Text(v)) return v;
    }
    return std::nullopt;
  };
  const auto lt = verdict(results::kLt), st = verdict(results::kSt), bat = verdict(results::kBat);
  if (!lt || !st || !bat) return table.Field(line, results::kCategory);
  return results::Text(results::category(*lt, *st, *bat));
}

// "categories": the nine in roost's summary order (byte order); "yes": each
// output's "yes" level; "secret" when there is one.
void appendModelLevels(std::string* out, const PageInfo& info) {
  std::vector<std::string_view> categories;
  for (results::Category c : results::kCategories) categories.push_back(results::Text(c));
  std::sort(categories.begin(), categories.end());
  *out += ",\"categories\":";
  appendStrings(out, categories);
  // The levels are paired with the outputs by index, so they are written only when there is
  // exactly one for each; otherwise the key "yes" is left out.
  if (!info.yes.empty() && info.yes.size() == info.outputs.size()) {
    *out += ",\"yes\":{";
    for (size_t o = 0; o < info.outputs.size(); ++o) {
      if (o > 0) out->push_back(',');
      AppendJsonString(out, info.outputs[o]);
      out->push_back(':');
      *out += base::FormatShortest(info.yes[o]);
    }
    out->push_back('}');
  }
  if (!info.secret.empty()) {
    *out += ",\"secret\":";
    AppendJsonString(out, info.secret);
  }
}

}  // namespace

// The JSON is put together by hand, so each part written after the first brings its own leading
// comma, and the optional parts can be skipped without leaving a stray one.
void WritePageData(const results::Table& table, const PageInfo& info, const PageSink& sink) {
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
  *out += ",\"reviewColumns\":";
  appendStrings(out, results::kReviewColumnNames);
  *out += ",\"confirmed\":";
  AppendJsonString(out, results::kConfirmed);
  *out += ",\"corrected\":";
  AppendJsonString(out, results::kCorrected);
  // The list holds pointers, so the strings are not copied. These keys are written even when their
  // value is empty.
  for (const auto& [key, value] : {std::pair{"key", &info.table_key},
                                   {"fingerprint", &info.fingerprint},
                                   {"images", &info.images_folder},
                                   {"model", &info.model}}) {
    *out += ",\"";
    *out += key;
    *out += "\":";
    AppendJsonString(out, *value);
  }
  *out += ",\"span\":" + std::to_string(info.span) + ",\"outputs\":";
  appendStrings(out, info.outputs);
  appendModelLevels(out, info);
  *out += ",\"rows\":[";
  for (size_t i = 0; i < table.size(); ++i) {
    if (i > 0) *out += ",\n";
    out->push_back('[');
    // A reviewed table's Category is the person's: the row takes the
    // machine's, and the person's follows with Reviewed and Note.
    const bool reviewed = table.columns() > results::kColumnCount;
    // Columns from kColumnCount on are the review's, the first being Reviewed. While that is empty
    // nobody has decided on the line, and its Category is still the machine's.
    const bool decided = reviewed && !table.Field(i, results::kColumnCount).empty();
    for (size_t c = 0; c < results::kColumnCount; ++c) {
      const bool machine = decided && c == results::kCategory;
      AppendJsonString(out, machine ? machineCategory(table, i) : table.Field(i, c));
      out->push_back(',');
    }
    // The URL follows the table's own columns and is already percent-encoded, so the page needs no
    // path handling to load the image.
    AppendJsonString(out, ImageUrl(info.prefix, table.Field(i, results::kFolder),
                                   table.Field(i, results::kFilename)));
    out->push_back(',');
    appendFacts(out, info, i);
    if (reviewed) {
      // The stored Category goes between Reviewed and Note, so a decided row carries both the
      // machine's category, in its usual column, and the person's.
      for (size_t c : {results::kColumnCount, size_t{results::kCategory}, results::kColumnCount + 1}) {
        out->push_back(',');
        AppendJsonString(out, table.Field(i, c));
      }
    }
    out->push_back(']');
    // Flushing between rows keeps the buffer near one piece in size however long the table is.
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
        // Cleared only when an entry is really opened, so that skipped lines before the first one
        // cause no leading comma.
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
  // The survey text goes in as it stands, without quoting, so it has to be a complete JSON value.
  if (!info.survey.empty()) {  // survey hook
    *out += ",\"survey\":";
    *out += info.survey;
  }
  for (const auto& [key, json] : {std::pair{"modelCheck", &info.model_check},
                                   {"references", &info.references},
                                   {"compare", &info.compare}}) {
    // These strings are JSON already, like the results of ModelCheckJson and ComparisonJson, so
    // they are appended unquoted. An empty one is skipped with its key, since a key without a
    // value would break the whole object.
    if (json->empty()) continue;
    *out += ",\"";
    *out += key;
    *out += "\":";
    *out += *json;
  }
  *out += "}";
  // The remainder is usually less than a piece, which Ready would hold back.
  pieces.Flush();
}

// Holds the entire data in memory, unlike WritePageData.
std::string PageData(const results::Table& table, const PageInfo& info) {
  std::string out;
  WritePageData(table, info, [&](std::string_view piece) { out += piece; });
  return out;
}

void WritePage(const results::Table& table, const PageInfo& info, const PageSink& sink) {
  // The policy comes ahead of the style and script elements because a policy in a meta element
  // does not apply to content before it.
  std::string head =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  head += kPolicy;
  head += "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  head += "<title>roost review</title>\n<style>\n";
  // The style sheets share one element, and between rules of equal weight the later one wins, so
  // their order matters.
  head += text(PageStyle());
  head += text(ReportStyle());  // survey hook: summary, audit and print view
  head += text(PrintStyle());
  head += "</style>\n</head>\n<body>\n";
  head += kBody;
  // A browser does not run a script element of this type but keeps its text for other scripts to
  // read. The HTML parser ends the element at the first "</script", even inside a JSON string, so
  // text in the data must not contain it literally.
  head += "<script type=\"application/json\" id=\"roost-data\">";
  sink(head);
  WritePageData(table, info, sink);
  // The data element is closed before the code starts, so the data is already in the document when
  // the scripts run.
  sink("</script>\n<script>\n");
  // The scripts are joined in one element and parsed as a single program: they share one global
  // scope, and a syntax error in any of them stops them all.
  sink(text(PageScript()));
  sink(text(AuditScript()));  // survey hook
  sink(text(SummaryScript()));
  sink(text(SelfTestScript()));
  sink(text(SurveyTestScript()));
  sink("</script>\n</body>\n</html>\n");
}

// Builds the whole page in memory, for callers that want it as one string.
std::string RenderPage(const results::Table& table, const PageInfo& info) {
  std::string page;
  WritePage(table, info, [&](std::string_view piece) { page += piece; });
  return page;
}

}  // namespace review
