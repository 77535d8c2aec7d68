// A file put in place for the user (a saved article, a file entry, a
// screenshot) handed over by the host. On a desktop it stands in its folder,
// where the user finds it: nothing more is done. In a web page the folder
// is the page's memory, out of the user's reach: the file is offered as a
// download under its name (the page's Module.offerDownload).
#pragma once

#include <string_view>

#include "platform/beneath.h"

namespace qv::platform {

void HandToUser(const BeneathFolder& folder, std::string_view name);

}  // namespace qv::platform
