/*
 * Explains a port lost to another program by looking up that program's name in a fixed table of
 * advice. BusyGrabberHint starts from the holders of a port, VanishedPortHint from USB interfaces
 * that programs have claimed. Both end in GrabberHint, which fills in the adapter's ids; these
 * come from the port list in the first case and from the claimed interface in the second.
 */
#include "Grabbers.h"

#include <algorithm>
#include <vector>

#include "Messages.h"
#include "PortList.h"

#ifndef _WIN32
#include "platform/PortHolders.h"
#endif

namespace {

// Names are compared whole and with case, so each variant of a program needs its own entry. The
// hint is kept as a msgid and translated only when GrabberHint uses it.
struct Grabber {
  std::vector<const char*> commands;
  // {1} the device, {2} and {3} the adapter's vendor and product ids, {4} the device's name
  // in /dev.
  const char* hint;
};

// A literal opening brace is written "{{" in these texts, as in ATTRS{{idVendor}, to tell it from
// a placeholder such as {2}; the closing brace stays single. Translations have to keep both forms.
const std::vector<Grabber>& Grabbers() {
  static const std::vector<Grabber> table = {
      {{"ModemManager"},
       N_("ModemManager probes every new serial port with modem commands: tell it to leave this "
          "adapter alone with a udev rule setting ID_MM_DEVICE_IGNORE=1, a line such as "
          "ATTRS{{idVendor}==\"{2}\", ATTRS{{idProduct}==\"{3}\", ENV{{ID_MM_DEVICE_IGNORE}=\"1\" "
          "in /etc/udev/rules.d/99-velbo7t.rules, then run sudo udevadm control --reload and plug "
          "the adapter in again")},
      {{"brltty"},
       N_("brltty, a braille-display service, claims common USB serial chips: where no braille "
          "display is used, remove it (sudo apt remove brltty) or mask it (sudo systemctl mask "
          "brltty.service brltty-udev.service); to keep it, take the line for {2}:{3} out of its "
          "udev rule (85-brltty.rules, copied to /etc/udev/rules.d) and plug the adapter in "
          "again")},
      {{"gpsd"},
       N_("gpsd, a GPS daemon, opens new USB serial ports looking for a GPS receiver: stop it "
          "(sudo systemctl stop gpsd.socket gpsd) and keep it off new adapters with "
          "USBAUTO=\"false\" in /etc/default/gpsd")},
      {{"agetty", "getty", "mgetty", "mingetty", "uugetty"},
       N_("a login prompt runs on {1}: the port is a console; connect the register to another "
          "port, or stop the prompt (sudo systemctl stop serial-getty@{4}.service, and disable it "
          "to keep it off)")},
  };
  return table;
}

#ifndef _WIN32
// The chips of the common USB serial adapters, by vendor: FTDI, QinHeng (CH340), Silicon Labs
// (CP210x), Prolific (PL2303).
bool IsSerialChipVendor(const std::string& vid) {
  // Compared as text, so the id must come in lower case: "1a86" matches, "1A86" does not.
  static const char* const vendors[] = {"0403", "1a86", "10c4", "067b"};
  return std::any_of(std::begin(vendors), std::end(vendors),
                     [&](const char* v) { return vid == v; });
}
#endif

// "/dev/ttyUSB0" gives "ttyUSB0"; a name without a slash or backslash comes back whole.
std::string BaseName(const std::string& device) {
  const std::size_t slash = device.find_last_of("/\\");
  return slash == std::string::npos ? device : device.substr(slash + 1);
}

// The adapter's USB ids as the port list has them.
GrabbedPort PortOf(const std::string& device) {
  // The ids stay empty when the list has no port of exactly this name, or has it without ids.
  GrabbedPort port{device, "", ""};
  for (const PortInfo& info : ListPorts()) {
    if (info.port != device) continue;
    port.vid = info.vid;
    port.pid = info.pid;
  }
  return port;
}

}  // namespace

std::optional<std::string> GrabberHint(const std::string& command, const GrabbedPort& port) {
  for (const Grabber& grabber : Grabbers()) {
    const bool named = std::any_of(grabber.commands.begin(), grabber.commands.end(),
                                   [&](const char* c) { return command == c; });
    if (!named) continue;
    // Ids not known: the places to put them, which --list fills in.
    return Fill(tr(grabber.hint), {port.device, port.vid.empty() ? "VVVV" : port.vid,
                                   port.pid.empty() ? "PPPP" : port.pid, BaseName(port.device)});
  }
  return std::nullopt;
}

// The first holder found in the table decides, and holders before it that are not there are passed
// over. PortOf lists the ports again for each holder tried.
std::optional<std::string> BusyGrabberHint(const std::string& device, const PortHolding& holding) {
  for (const PortHolder& holder : holding.Everyone())
    if (const auto hint = GrabberHint(holder.name, PortOf(device))) return hint;
  return std::nullopt;
}

// The first claimed interface with a known chip vendor settles the answer; device itself only goes
// into the advice.
std::optional<std::string> VanishedPortHint(const std::string& device) {
#ifdef _WIN32
  (void)device;
  return std::nullopt;
#else
  for (const ClaimedUsbInterface& claimed : UsbInterfacesClaimedByPrograms()) {
    // Programs also claim USB devices that have nothing to do with serial ports, so other vendors
    // are passed over.
    if (!IsSerialChipVendor(claimed.vid)) continue;
    const GrabbedPort port{device, claimed.vid, claimed.pid};
    std::string holder;
    // The holder's name stays empty when there is no device root, no node or no holder found; the
    // message is then built without it.
    if (const std::optional<std::string> root = DeviceRoot(); root && !claimed.node.empty()) {
      const auto holders = win32posix::PortHolders(*root + "/" + claimed.node);
      if (!holders.empty()) holder = holders.front().name;
    }
    const std::string said =
        Fill(tr("the USB serial adapter {1}:{2} at {3} is no serial port now: a program has "
                "claimed it for itself"),
             {claimed.vid, claimed.pid, claimed.location});
    // From the most certain to the least: a holder in the table brings its own advice, another
    // named holder is to be stopped, and with no name found brltty is offered as the likely one.
    if (const auto hint = GrabberHint(holder, port)) return said + " (" + holder + "); " + *hint;
    if (!holder.empty())
      return said + " (" + holder + "): " + tr("stop that program and plug the adapter in again");
    return said + "; " +
           tr("brltty does this with common USB serial chips (sudo apt remove brltty, or sudo "
              "systemctl mask brltty.service brltty-udev.service), then plug the adapter in again");
  }
  return std::nullopt;
#endif
}
