// Headless Chromium for tests: a fresh profile per run, no network services,
// and the page's self-test report read back from the DOM it leaves.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace browser_test {

struct HeadlessOptions {
  bool read_pixels = false;      // let file:// pages read their canvases back
  int virtual_time_ms = 0;       // let timers and image loads run before the dump
  std::string screenshot;        // a PNG of the window instead of the DOM
};

// The DOM after the page has loaded (or, with a screenshot, an empty text).
base::Result<std::string> Headless(const std::string& url, const HeadlessOptions& options);

// The page printed to a PDF file (no header or footer) once its timers and
// image loads have had options.virtual_time_ms; the paper is the page's own
// choice, else Letter.
base::Status PrintToPdf(const std::string& url, const HeadlessOptions& options,
                        const std::string& pdf);

// file:// URL of an absolute path, each segment percent-encoded.
std::string FileUrl(const std::string& path);

// The JSON in <pre id="selftest" data-done="1"> of a DOM dump.
base::Result<base::json::Value> SelfTestReport(const std::string& dom);

// The value of an object member ("" member of kNull when absent).
const base::json::Value& Member(const base::json::Value& object, std::string_view key);

}  // namespace browser_test
