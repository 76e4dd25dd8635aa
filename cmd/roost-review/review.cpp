#include "cmd/roost-review/review.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "base/fs.h"
#include "base/number.h"
#include "base/parallel.h"
#include "base/path.h"
#include "base/replace_file.h"
#include "base/stderr.h"
#include "cmd/roost-review/cleaned_folder.h"
#include "cmd/roost-review/compare.h"
#include "cmd/roost-review/cleaned_image.h"
#include "cmd/roost-review/image_url.h"
#include "cmd/roost-review/model_check.h"
#include "cmd/roost-review/page.h"
#include "cmd/roost-review/reference_calls.h"
#include "cmd/roost-review/summary.h"
#include "cmd/roost-review/survey_data.h"
#include "results/columns.h"
#include "results/review_columns.h"
#include "default_model/weights.h"
#include "nn/load_file.h"
#include "nn/model.h"

namespace review {
namespace {

// Evidence positions kept per output and image.
constexpr int kMarks = 6;

base::Result<nn::Model> loadModel(const std::string& weights_path) {
  if (weights_path.empty()) return nn::Load(default_model::Weights());
  return nn::LoadFile(weights_path);
}

std::string absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  return ec ? path : base::Clean(abs.string());
}

std::string folderOf(const std::string& path) {
  auto [dir, name] = base::Split(path);
  return base::Clean(dir.empty() ? "." : dir);
}

// FNV-1a over the table's bytes, as 16 hex digits.
std::string fingerprint(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// The model gives the table's three probabilities as roost prints them.
// The Model column is not compared: a model renamed by retraining may give
// the very same probabilities, and then its evidence holds for the table.
bool matchesTable(const results::Table& table, size_t i, const std::vector<float>& p) {
  if (p.size() != 3) return false;
  return base::FormatFixed3(p[0]) == table.Field(i, results::kPLt) &&
         base::FormatFixed3(p[1]) == table.Field(i, results::kPSt) &&
         base::FormatFixed3(p[2]) == table.Field(i, results::kPBat);
}

struct Job {
  const results::Table& table;
  const nn::Model& model;
  std::string images;       // folder the lines' paths start from
  const CleanedFolder& cleaned;  // where the PNG files go
  std::vector<LineFacts>& facts;
  std::mutex reasons_mutex{};
  std::vector<std::string> reasons = {};  // distinct, in the order first met
  std::atomic<size_t> write_failures{0};
  std::string first_write_error = {};  // set under the first failure's count
};

// 1 + the index of reason in job.reasons, adding it when it is new. The
// image's own path is left out: the page shows the line's path beside it.
uint32_t reasonOf(Job& job, std::string reason, const std::string& path) {
  if (size_t at = reason.find(" " + path); !path.empty() && at != std::string::npos) {
    reason.erase(at, path.size() + 1);
  }
  std::lock_guard<std::mutex> lock(job.reasons_mutex);
  auto it = std::find(job.reasons.begin(), job.reasons.end(), reason);
  if (it != job.reasons.end()) return static_cast<uint32_t>(it - job.reasons.begin()) + 1;
  job.reasons.push_back(std::move(reason));
  return static_cast<uint32_t>(job.reasons.size());
}

void prepare(Job& job, size_t i) {
  const results::Table& table = job.table;
  if (!table.Field(i, results::kProblem).empty()) return;  // roost could not read it either
  LineFacts& facts = job.facts[i];
  const std::string path =
      base::Join(job.images, base::Join(table.Field(i, results::kFolder), table.Field(i, results::kFilename)));
  CleanedImage image = MakeCleanedImage(job.model, path, kMarks);
  if (!image.problem.empty()) {
    facts.reason = reasonOf(job, std::move(image.problem), path);
    return;
  }
  const std::string file_path = base::Join(job.cleaned.dir(), job.cleaned.Name(i));
  if (auto written = base::ReplaceWith(file_path, image.png); !written) {
    if (job.write_failures++ == 0) job.first_write_error = written.error().message;
    facts.reason = reasonOf(job, written.error().message, "");
    return;
  }
  facts.cleaned = true;
  facts.steps = image.steps;
  facts.floor = static_cast<uint8_t>(image.contrast.floor);
  facts.gain = image.contrast.gain;
  facts.smooth_floor = static_cast<uint8_t>(image.smoothed.floor);
  facts.smooth_gain = image.smoothed.gain;
  facts.marks.reserve(image.evidence.marks.size());
  for (auto& marks : image.evidence.marks) facts.marks.push_back(std::move(marks));
  facts.matches_table = matchesTable(table, i, image.evidence.p);
}

base::Status prepareAll(Job& job) {
  auto ran = base::ParallelFor(static_cast<int64_t>(job.table.size()), base::Workers(0),
                               [&job](int64_t i, int) { prepare(job, static_cast<size_t>(i)); });
  if (!ran) return base::Fail(std::move(ran.error()));
  return {};
}

// Reads roost's table or a reviewed export of it; fingerprint gets a hash
// of its bytes, which are held only as long as that takes.
base::Result<results::Table> readReviewTable(const std::string& path, std::string* fingerprint_out) {
  auto bytes = results::ReadTableText(path);
  if (!bytes) return base::Fail(bytes.error());
  *fingerprint_out = fingerprint(*bytes);
  // A reviewed table (roost-review's export) brings its decisions along.
  std::vector<std::string_view> reviewed(results::kColumnNames.begin(), results::kColumnNames.end());
  reviewed.insert(reviewed.end(), results::kReviewColumnNames.begin(),
                  results::kReviewColumnNames.end());
  auto table = results::Table::Parse(*bytes, reviewed);
  if (!table) table = results::Table::Parse(*bytes, results::kColumnNames);
  if (!table) return base::Fail(path + ": " + table.error().message);
  return table;
}

// What the page says of the model that made the evidence, and the
// reference calls it shows beside the zoom.
void describeModel(const nn::Model& model, PageInfo* info) {
  const nn::Meta& meta = model.weights().meta;
  info->model = meta.Version;
  info->span = model.MinSteps();
  info->outputs = meta.Outputs;
  for (const std::string& output : meta.Outputs) {
    auto it = meta.Thresholds.find(output);
    if (it == meta.Thresholds.end()) {
      info->yes.clear();
      break;
    }
    info->yes.push_back(it->second[1]);
  }
  info->references = ReferencesJson();
}

std::vector<size_t> cleanedLines(const std::vector<LineFacts>& facts) {
  std::vector<size_t> lines;
  for (size_t i = 0; i < facts.size(); ++i) {
    if (facts[i].cleaned) lines.push_back(i);
  }
  return lines;
}

struct LineCounts {
  size_t read = 0;     // lines roost could read
  size_t missing = 0;  // of those, images roost-review could not show
};

LineCounts countLines(const results::Table& table, const std::vector<LineFacts>& facts) {
  LineCounts counts;
  for (size_t i = 0; i < facts.size(); ++i) {
    if (!table.Field(i, results::kProblem).empty()) continue;
    ++counts.read;
    if (!facts[i].cleaned) ++counts.missing;
  }
  return counts;
}

base::Status writePage(const results::Table& table, const PageInfo& info,
                       const std::string& page_path) {
  auto file = base::ReplacementFile::Create(page_path);
  if (!file) return base::Fail(file.error());
  std::optional<base::Error> failed;  // the first write error; later pieces are dropped
  WritePage(table, info, [&](std::string_view piece) {
    if (failed) return;
    if (auto written = file->file().Write(piece); !written) failed = written.error();
  });
  if (failed) return base::Fail(*failed);  // the temporary file goes, the old page stays
  return file->Commit();
}

// The same lines as roost's own summary, so the two can be compared, then
// what could not be shown.
std::string report(const results::Table& table, const PageInfo& info, const LineCounts& counts) {
  std::string text = CountGroups(table).Lines();
  if (counts.missing > 0) {
    text += std::to_string(counts.missing) + " of " + std::to_string(counts.read) +
            " images not found or unreadable below " + info.images_folder +
            "; if they are elsewhere, give their folder (the one roost was run on) with "
            "-images FOLDER\n";
  }
  return text;
}

}  // namespace

std::string DefaultPagePath(const std::string& table_path) {
  auto [dir, name] = base::Split(table_path);
  return dir + kDefaultPage;
}

results::Summary CountGroups(const results::Table& table) {
  results::Summary summary;
  for (size_t i = 0; i < table.size(); ++i) {
    summary.Add(results::GroupOf(table.Field(i, results::kProblem),
                                 table.Field(i, results::kCategory)));
  }
  return summary;
}

std::string CleanedFolderName(const std::string& table_path) {
  std::string name = base::Split(table_path).second;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name + "_review";
}

base::Status WriteSummaryOnly(const std::string& table_path, const std::string& summary_path) {
  if (auto own = base::RefuseInputAsOutput(summary_path, {table_path}); !own) return own;
  auto table = results::ReadTable(table_path, results::kColumnNames);
  if (!table) return base::Fail(std::move(table.error()));
  if (auto written = WriteSummary(Summarise(*table), summary_path); !written) return written;
  base::WriteStderr("wrote " + summary_path + "\n");
  return {};
}

base::Status Review(const ReviewOptions& options) {
  const std::string page_path = options.page.empty() ? DefaultPagePath(options.table) : options.page;
  const std::string summary_path = base::Split(page_path).first + kDefaultSummary;
  std::vector<std::string> inputs = {options.table};
  if (!options.compare.empty()) inputs.push_back(options.compare);
  for (const std::string& output : {page_path, summary_path}) {
    if (auto own = base::RefuseInputAsOutput(output, inputs); !own) return own;
  }
  std::string table_fingerprint;
  auto table = readReviewTable(options.table, &table_fingerprint);
  if (!table) return base::Fail(std::move(table.error()));
  std::optional<Comparison> comparison;
  if (!options.compare.empty()) {
    auto compared = Compare(options.compare, *table);
    if (!compared) return base::Fail(std::move(compared.error()));
    comparison = std::move(*compared);
  }
  auto model = loadModel(options.weights);
  if (!model) return base::Fail(model.error());

  const std::string images = options.images.empty() ? folderOf(options.table) : options.images;
  if (!options.images.empty()) {
    auto info = base::Stat(images);
    if (!info || !info->is_dir) return base::Fail("-images " + images + " is not a folder");
  }
  const std::string cleaned_name = CleanedFolderName(options.table);
  // Only the folder itself: the page's folder must exist, as for the page.
  auto cleaned = CleanedFolder::Open(base::Join(folderOf(page_path), cleaned_name),
                                     base::Split(page_path).second);
  if (!cleaned) return base::Fail(std::move(cleaned.error()));
  auto secret = cleaned->Secret();
  if (!secret) return base::Fail(std::move(secret.error()));

  auto known = KnownModels(options.weights);
  if (!known) return base::Fail(known.error());

  std::vector<LineFacts> facts(table->size());
  Job job{*table, *model, images, *cleaned, facts};
  auto prepared = prepareAll(job);
  if (prepared && job.write_failures > 0) prepared = base::Fail(job.first_write_error);
  if (!prepared) {
    cleaned->RemoveThisRun(cleanedLines(facts));
    return prepared;
  }
  const std::vector<size_t> written = cleanedLines(facts);
  const LineCounts counts = countLines(*table, facts);
  const ModelCheck check = CheckModel(*table, facts);

  PageInfo info;
  info.table_name = base::Split(options.table).second;
  info.prefix = FolderPrefix(page_path, images);
  info.table_key = absolute(options.table);
  info.fingerprint = table_fingerprint;
  info.images_folder = absolute(images);
  describeModel(*model, &info);
  info.secret = std::move(*secret);
  info.model_check = ModelCheckJson(check);
  if (comparison) info.compare = ComparisonJson(*comparison, info.table_name);
  info.facts = std::move(facts);
  info.cleaned_prefix = EncodeSegment(cleaned_name) + "/" + EncodeSegment(cleaned->Tag());
  info.reasons = std::move(job.reasons);
  info.survey = SurveyData(*table, base::ModifiedTime(options.table).value_or(-1), *known);

  if (auto put = writePage(*table, info, page_path); !put) {
    cleaned->RemoveThisRun(written);  // the old page keeps its own images
    return put;
  }
  cleaned->RemoveOtherRuns();
  // Counted from the first twelve columns: a reviewed table's Category is
  // the person's.
  if (auto summary = WriteSummary(Summarise(*table), summary_path); !summary) return summary;
  std::string said = report(*table, info, counts) + ModelCheckLines(check, info.model);
  if (comparison) said += ComparisonLine(*comparison, *table);
  base::WriteStderr(said + "wrote " + page_path + "\nwrote " + summary_path + "\n");
  return {};
}

}  // namespace review
