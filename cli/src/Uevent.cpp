/*
 * Turns one raw datagram into at most one port change: the header must hold an "@", the KEY=VALUE
 * fields go into a map, and whatever does not fit gives nothing.
 */
#include "Uevent.h"

#include <map>

std::optional<PortChange> TtyChangeOf(const std::vector<uint8_t>& datagram) {
  const std::string text(datagram.begin(), datagram.end());
  const std::size_t headerEnd = text.find('\0');
  if (headerEnd == std::string::npos) return std::nullopt;
  const std::string header = text.substr(0, headerEnd);
  // A message of udev's own starts with "libudev" and ends here, for want of an "@".
  if (header.find('@') == std::string::npos) return std::nullopt;

  std::map<std::string, std::string> fields;
  for (std::size_t at = headerEnd + 1; at < text.size();) {
    std::size_t end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    const std::string field = text.substr(at, end - at);
    const std::size_t equals = field.find('=');
    // A field without "=" is skipped; of a repeated key the first value stays, since emplace does
    // not overwrite.
    if (equals != std::string::npos)
      fields.emplace(field.substr(0, equals), field.substr(equals + 1));
    at = end + 1;
  }
  const auto value = [&](const char* key) {
    const auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
  };
  const std::string action = value("ACTION");
  const std::string name = value("DEVNAME");
  if (value("SUBSYSTEM") != "tty" || name.empty()) return std::nullopt;
  // For ACTION "add" the header's first 4 characters must be "add@".
  if (header.compare(0, action.size() + 1, action + "@") != 0) return std::nullopt;
  if (action != "add" && action != "remove") return std::nullopt;
  // DEVNAME is relative to /dev, as the port list's names are.
  return PortChange{action == "add", name[0] == '/' ? name : "/dev/" + name};
}
