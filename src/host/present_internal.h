// What the backends call in the shared presentation code (internal to host/).
#pragma once

#include <string>

namespace host::present_internal {

// Queues a capture file name and posts WM_TESSEL_CAPTURE to the main window.
void capture_request_post(const std::string& sjis_path);

}  // namespace host::present_internal
