// Why a device server could not be used: what failed, and where the system said why, its error
// number and words and the address that was tried.
#pragma once

#include <stdexcept>
#include <string>

#include "text/Sentence.h"

namespace rfc2217 {

class NetError : public std::runtime_error {
 public:
  enum class Kind {
    Resolve,       // the host's name gave no address
    Connect,       // refused, unreachable, or no answer within the connect time-out
    Lost,          // the connection dropped, or the server closed it
    InUse,         // the server closed the connection at once, saying why (another client)
    Negotiation,   // the server refused the COM-PORT-OPTION or BINARY, or did not answer
    NotConfirmed,  // a line setting or a purge not confirmed as asked
  };

  // `reason` is the sentence; the system's words, when there are any, follow it after a colon.
  NetError(Kind kind, Sentence reason, int systemError = 0, const std::string& systemText = {},
           const std::string& address = {});

  Kind kind() const { return kind_; }
  std::string reason() const { return English(reason_); }
  // The whole of what() for a presenter to say in its language.
  Sentence said() const;
  int systemError() const { return systemError_; }  // 0: none
  const std::string& systemText() const { return systemText_; }
  const std::string& address() const { return address_; }  // "127.0.0.1:4001", "[::1]:4001"

 private:
  Kind kind_;
  Sentence reason_;
  int systemError_;
  std::string systemText_;
  std::string address_;
};

}  // namespace rfc2217
