#include "StableNames.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The device names (ttyUSB0) that the links in `dir` lead to, each with the links' names as the
// system shows them ("/dev/serial/by-id/…"). A link counts when it leads into `root` itself, as
// udev's relative links ("../../ttyUSB0") do.
std::map<std::string, std::vector<std::string>> LinksIn(const fs::path& root,
                                                        const std::string& kind) {
  std::map<std::string, std::vector<std::string>> links;
  const fs::path dir = root / "serial" / kind;
  const fs::path devices = root.lexically_normal();
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code linkEc;
    const fs::path target = fs::read_symlink(it->path(), linkEc);
    if (linkEc) continue;
    const fs::path node = (target.is_absolute() ? target : dir / target).lexically_normal();
    if (node.parent_path() != devices && node.parent_path() / "" != devices) continue;
    links[node.filename().string()].push_back("/dev/serial/" + kind + "/" +
                                              it->path().filename().string());
  }
  for (auto& [device, names] : links) std::sort(names.begin(), names.end());
  return links;
}

}  // namespace

void AddStableNames(std::vector<PortInfo>& ports) {
  const std::optional<std::string> root = DeviceRoot();
  if (!root) return;
  // One pass over each directory, whatever the number of ports.
  const auto byId = LinksIn(*root, "by-id");
  const auto byPath = LinksIn(*root, "by-path");
  for (PortInfo& info : ports) {
    const std::string name = fs::path(info.port).filename().string();
    if (const auto it = byId.find(name); it != byId.end()) info.byId = it->second;
    if (const auto it = byPath.find(name); it != byPath.end()) info.byPath = it->second;
  }
}

bool IsStableName(const std::string& name) {
#ifdef _WIN32
  (void)name;
  return false;
#else
  const fs::path path(name);
  const fs::path kind = path.parent_path().filename();
  return !path.filename().empty() && (kind == "by-id" || kind == "by-path") &&
         path.parent_path().parent_path().filename() == "serial";
#endif
}

PortToCheck WithLinkedDevice(PortToCheck port) {
  if (!IsStableName(port.name)) return port;
  // Where the link leads now, found without opening anything; a link that leads nowhere (the
  // adapter unplugged) stays the device, as the system will say.
  std::error_code ec;
  const fs::path device = fs::canonical(port.device, ec);
  if (!ec) port.device = device.string();
  return port;
}

std::string PortAndDevice(const std::string& port, const std::string& device) {
  if (!IsStableName(port) || device.empty() || device == port) return port;
  return port + " (" + device + ")";
}
