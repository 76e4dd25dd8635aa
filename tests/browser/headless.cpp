#include "tests/browser/headless.h"

#include <unistd.h>

#include "cmd/roost-review/image_url.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace browser_test {

namespace {

base::Result<std::string> runChromium(const std::string& url, const HeadlessOptions& options,
                                      const std::vector<std::string>& output) {
  testing_support::TempDir profile;
  // A headless Chromium now and then hangs on a loaded machine instead of
  // exiting; the time limit turns that into a failed start, which is retried.
  std::vector<std::string> argv = {
      "timeout", "-k", "10", "120", CHROMIUM_BINARY, "--headless", "--disable-gpu", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--disable-dev-shm-usage", "--hide-scrollbars", "--window-size=1280,1000",
      "--user-data-dir=" + profile.path()};
  // Chromium's sandbox refuses to start as root.
  if (geteuid() == 0) argv.push_back("--no-sandbox");
  if (options.read_pixels) argv.push_back("--allow-file-access-from-files");
  if (options.virtual_time_ms > 0) {
    argv.push_back("--virtual-time-budget=" + std::to_string(options.virtual_time_ms));
  }
  argv.insert(argv.end(), output.begin(), output.end());
  argv.push_back(url);
  testing_support::RunResult run = testing_support::Run(argv);
  // A headless Chromium that exits with an error or hangs (on a loaded
  // machine) is the browser's failure, not the page's: give it one more start.
  if (run.status != 0) run = testing_support::Run(argv);
  if (run.status != 0) {
    return base::Fail("chromium exited with " + std::to_string(run.status) + ": " + run.err);
  }
  return run.out;
}

}  // namespace

base::Result<std::string> Headless(const std::string& url, const HeadlessOptions& options) {
  return runChromium(url, options, {options.screenshot.empty() ? "--dump-dom"
                                                               : "--screenshot=" + options.screenshot});
}

base::Status PrintToPdf(const std::string& url, const HeadlessOptions& options,
                        const std::string& pdf) {
  auto run = runChromium(url, options, {"--no-pdf-header-footer", "--print-to-pdf=" + pdf});
  if (!run) return base::Fail(run.error());
  return {};
}

std::string FileUrl(const std::string& path) { return "file:///" + review::EncodePath(path); }

base::Result<base::json::Value> SelfTestReport(const std::string& dom) {
  const std::string open = "<pre id=\"selftest\" data-done=\"1\">";
  const size_t at = dom.rfind(open);  // the last: the script itself names the element
  if (at == std::string::npos) return base::Fail("the self-test did not finish");
  const size_t start = at + open.size();
  const size_t end = dom.find("</pre>", start);
  if (end == std::string::npos) return base::Fail("the self-test report is cut short");
  return base::json::Parse(std::string_view(dom).substr(start, end - start));
}

const base::json::Value& Member(const base::json::Value& object, std::string_view key) {
  static const base::json::Value kNone;
  for (const base::json::Member& m : object.members) {
    if (m.key == key) return m.value;
  }
  return kNone;
}

}  // namespace browser_test
