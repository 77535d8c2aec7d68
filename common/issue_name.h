// The name of the one issue the readers read, as both draw it on every
// screen (the graphical reader's issue line, the text reader's header):
// qvtool export's title for an issue that names none of its own.
#pragma once

#include <string_view>

namespace qv::common {

inline constexpr std::string_view kIssueName = "QuEnVoRa #1";

}  // namespace qv::common
