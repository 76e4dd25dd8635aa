// The loudness ladder of a labels table: the same scenes drawn at several
// levels ("Scene" and "Level" columns). A louder call should never get a
// worse category; this counts where it does.
#pragma once

#include <string>
#include <vector>

#include "cmd/roost-eval/report.h"

namespace evalmodel {

// The ladder section of the report: the share in the right category per
// level, for all images and per label; the scenes right at one level and
// wrong at a louder one; the scenes whose category changes at all. Only
// items with a scene and a level count; "" when there are none.
std::string LadderReport(const std::vector<Item>& items);

}  // namespace evalmodel
