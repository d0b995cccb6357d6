#include "net/NetError.h"

#include <utility>

namespace rfc2217 {

NetError::NetError(Kind kind, Sentence reason, int systemError, const std::string& systemText,
                   const std::string& address)
    : std::runtime_error(systemText.empty() ? English(reason)
                                            : English(reason) + ": " + systemText),
      kind_(kind),
      reason_(std::move(reason)),
      systemError_(systemError),
      systemText_(systemText),
      address_(address) {}

Sentence NetError::said() const {
  if (systemText_.empty()) return reason_;
  // TRANSLATORS: {2} is why the connection failed, {1} the system's own words for its error.
  return Sentence("{2}: {1}", {systemText_}, {reason_});
}

}  // namespace rfc2217
