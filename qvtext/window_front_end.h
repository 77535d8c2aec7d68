// The window front end of qvtext, in its own library (qv_qvtext_window) so
// the reader's logic links no SDL: qvtext's main hands this opener to
// QvtextMain, which tries it when there is no terminal to use.
#pragma once

#include <memory>
#include <string>

#include "qvtext/host_front_end.h"

namespace qv::qvtext {

// Nothing when no window can be opened (`why_not` says why).
std::unique_ptr<HostFrontEnd> OpenWindowFrontEnd(std::string& why_not);

}  // namespace qv::qvtext
