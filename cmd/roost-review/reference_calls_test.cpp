// The reference calls the page shows beside its zoom.
#include "cmd/roost-review/reference_calls.h"

#include <string>
#include <vector>

#include "base/json.h"
#include "gtest/gtest.h"

namespace review {
namespace {

// A key that is not there yields the shared empty value instead of an error, so a field missing
// from the JSON shows up as a failed expectation on empty text. The value is static because the
// function returns a reference that must outlive the call.
const base::json::Value& member(const base::json::Value& object, std::string_view key) {
  static const base::json::Value kNone;
  for (const auto& m : object.members) {
    if (m.key == key) return m.value;
  }
  return kNone;
}

// One of each kind, each a PNG of the call's own band, the same every time.
TEST(ReferencesJson, OneCallOfEachKindTheSameEveryRun) {
  const std::string json = ReferencesJson();
  EXPECT_EQ(ReferencesJson(), json);
  auto value = base::json::Parse(json);
  // The loop below dereferences value, so a parse failure has to end the test here.
  ASSERT_TRUE(value) << value.error().message;
  std::vector<std::string> kinds;
  for (const auto& item : value->items) {
    const std::string name = member(item, "name").text, kind = member(item, "kind").text;
    SCOPED_TRACE(kind);
    kinds.push_back(kind);
    EXPECT_TRUE(member(item, "url").text.starts_with("data:image/png;base64,iVBORw0KGgo"));
    EXPECT_EQ(member(item, "steps").text, "48");
    EXPECT_EQ(member(item, "floor").text, "0");
    EXPECT_EQ(member(item, "gain").text, "1");
    // std::stod throws on empty text, so a missing band edge fails the test instead of reading as
    // 0.
    const double low = std::stod(member(item, "lowKhz").text);
    const double high = std::stod(member(item, "highKhz").text);
    EXPECT_LT(low, high);
    if (name == "LT") EXPECT_TRUE(low >= 30 && high <= 75) << low << "-" << high;
    if (name == "ST") EXPECT_TRUE(low >= 12 && high <= 60) << low << "-" << high;
    EXPECT_EQ(name == "other bat", kind != "lt-call" && kind != "st-call");
  }
  // Comparing whole vectors fixes the order as well as the set: a kind added, dropped or moved
  // fails here.
  EXPECT_EQ(kinds, (std::vector<std::string>{"lt-call", "st-call", "fm-low", "fm-mid", "qcf-mid",
                                             "fm-steep", "fm-high", "cf-high"}));
}

}  // namespace
}  // namespace review
