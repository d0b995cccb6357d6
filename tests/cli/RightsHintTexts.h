// The rights hint's sentences as a technician reads them, written once for the tests of the hint
// (RightsHintTest) and of the program that prints it (FailureReasonTest).
#pragma once

#include <string>

namespace hinttext {

inline std::string JoinTheGroup(const std::string& device, const std::string& group) {
  return "the user has no rights to " + device + ", which group " + group +
         " may use: add the user to that group (usermod -aG " + group + " USER) and log in again";
}

inline std::string LogInAgain(const std::string& device, const std::string& group) {
  return "the user is in group " + group + ", which may use " + device +
         ", but not yet in this login: log in again";
}

// `mode` as the hint shows it: "0600 root:root".
inline std::string OwnerOnly(const std::string& device, const std::string& mode) {
  return "the user has no rights to " + device + ": its mode (" + mode +
         ") lets only its owner root read and write it";
}

}  // namespace hinttext
