#include "net/NetError.h"

namespace rfc2217 {

NetError::NetError(Kind kind, const std::string& reason, int systemError,
                   const std::string& systemText, const std::string& address)
    : std::runtime_error(systemText.empty() ? reason : reason + ": " + systemText),
      kind_(kind),
      reason_(reason),
      systemError_(systemError),
      systemText_(systemText),
      address_(address) {}

}  // namespace rfc2217
