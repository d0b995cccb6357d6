#!/usr/bin/python3
"""The host side of the test guest: virtual registers on pseudo-terminals, QEMU with the guest's
ports wired to them, and the results channel. Boots the guest once; its cases run inside, and
what they ask of the host (another register on ttyS1, a break on the line, an adapter unplugged)
is done here over QEMU's monitor. Writes OUT/results.json: every case's record, each register's
request log (the line speed each request came at) and the times.

No host serial device is opened: the guest's ports are wired to pseudo-terminals (velbo7t-sim's
and one nobody answers) and a telnet socket on 127.0.0.1.

    host.py OUT SIM
"""
import json
import os
import select
import socket
import subprocess
import sys
import tempfile
import time

# The registers on the host: name, velbo7t-sim options.
REGISTERS = {
    "s1": ["--kkm", "10000001"],
    "s1_57600": ["--speeds", "57600", "--kkm", "10000002"],
    "u0": ["--kkm", "20000001"],
    "u1": ["--speeds", "57600", "--kkm", "20000002"],
    "u3": ["--kkm", "20000003"],  # behind the adapter plugged in while a check waits
    "echo": ["--echo"],  # a loopback plug: what the port sends comes back
}
BOOT_LIMIT_S = 90  # past this the guest is taken as hung
# The longest the host waits for the check's first request on the telnet line before its break.
REQUEST_WAIT_S = 30


def fail(text):
    print(f"guest: {text}", file=sys.stderr)
    sys.exit(1)


class Monitor:
    """QEMU's QMP monitor on a unix socket: one command at a time, events skipped."""

    def __init__(self, path):
        self.sock = connect_unix(path)
        self.buffer = b""
        self.read_message()  # the greeting
        self.command("qmp_capabilities")

    def read_message(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                fail("QEMU's monitor closed")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def command(self, name, **arguments):
        message = {"execute": name}
        if arguments:
            message["arguments"] = arguments
        self.sock.sendall(json.dumps(message).encode() + b"\n")
        while True:
            reply = self.read_message()
            if "error" in reply:
                fail(f"QEMU refused {name}: {reply['error']}")
            if "return" in reply:
                return reply["return"]


def connect_unix(path, limit_s=10):
    deadline = time.monotonic() + limit_s
    while True:
        try:
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            sock.connect(path)
            return sock
        except OSError:
            sock.close()
            if time.monotonic() > deadline:
                fail(f"no socket at {path}")
            time.sleep(0.02)


def free_tcp_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Host:
    def __init__(self, out, sim):
        self.out = out
        self.sims = {}
        self.ptys = {}
        for name, options in REGISTERS.items():
            log = os.path.join(out, f"register-{name}.log")
            process = subprocess.Popen(
                [sim, "--log", log, "--until-stdin-eof", *options],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            self.sims[name] = (process, log)
            self.ptys[name] = process.stdout.readline().strip()
            if not self.ptys[name].startswith("/dev/pts/"):
                fail(f"velbo7t-sim {' '.join(options)} gave no pseudo-terminal")
        # A line with nothing behind it: a pseudo-terminal whose far end is never read.
        self.silent_master, silent_slave = os.openpty()
        self.ptys["silent"] = os.ttyname(silent_slave)
        os.close(silent_slave)
        # Another, for the adapter plugged in and out again before anything is sent to it (QEMU's
        # FT232 is attached only once its line is open, which a null line never is).
        self.idle_master, idle_slave = os.openpty()
        self.ptys["idle"] = os.ttyname(idle_slave)
        os.close(idle_slave)
        self.telnet_data_seen = False
        self.telnet_port = free_tcp_port()
        self.telnet = None
        self.qemu = None
        self.monitor = None
        self.windows = {}
        self.sockets = None
        self.unplug_armed = False

    def start_qemu(self):
        # Sockets in a short directory of their own: a unix socket's path is limited to 107 bytes.
        self.sockets = tempfile.TemporaryDirectory(prefix="velbo-guest-")
        qmp = os.path.join(self.sockets.name, "qmp")
        channel = os.path.join(self.sockets.name, "results")
        kernel = os.path.join(self.out, "kernel", "vmlinux")
        usb = []
        for i, backend in enumerate(["serial,path=" + self.ptys["u0"],
                                     "serial,path=" + self.ptys["u1"],
                                     "serial,path=" + self.ptys["silent"]]):
            usb += ["-chardev", f"{backend},id=u{i}",
                    "-device", f"usb-serial,id=usb{i},chardev=u{i},serial=VELBO000{i + 1},"
                               f"bus=xhci.0,port={i + 1}"]
        command = [
            "qemu-system-x86_64", "-nodefaults", "-no-user-config", "-display", "none",
            "-accel", "tcg", "-m", "256", "-no-reboot",
            "-kernel", kernel, "-initrd", os.path.join(self.out, "initramfs.cpio"),
            "-append", "console=ttyS0 8250.nr_uarts=4 panic=-1 quiet",
            # ttyS0, the console, first: an isa-serial device turns QEMU's default port off.
            "-chardev", f"file,id=con,path={os.path.join(self.out, 'console.log')}",
            "-device", "isa-serial,chardev=con,index=0",
            "-chardev", f"serial,id=s1,path={self.ptys['s1']}",
            "-device", "isa-serial,chardev=s1,index=1",
            "-device", "qemu-xhci,id=xhci", *usb,
            # The lines of the adapters plugged in later (device_add): a register, and nothing.
            "-chardev", f"serial,id=u3,path={self.ptys['u3']}",
            "-chardev", f"serial,id=u4,path={self.ptys['idle']}",
            "-device", "virtio-serial-pci",
            "-chardev", f"socket,id=results,path={channel},server=on,wait=off",
            "-device", "virtserialport,chardev=results,name=velbo.results",
            "-qmp", f"unix:{qmp},server=on,wait=off",
            # The UARTs' register writes and the FTDI model's requests, with times: the modem
            # lines as the driver sets them.
            "-D", os.path.join(self.out, "trace.log"), "-msg", "timestamp=on",
            "-trace", "serial_write", "-trace", "usb_serial_handle_control",
        ]
        self.qemu = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                     stderr=open(os.path.join(self.out, "qemu.log"), "w"))
        self.monitor = Monitor(qmp)
        return connect_unix(channel)

    def read_telnet(self):
        """Reads what the guest's ttyS1 sent over telnet; notes whether any of it was the line's
        own data rather than the telnet side's negotiation."""
        chunk = self.telnet.recv(4096)
        if not chunk:
            self.telnet = None
            return
        i = 0
        while i < len(chunk):
            if chunk[i] != 0xFF:
                self.telnet_data_seen = True
                i += 1
            elif i + 1 < len(chunk) and chunk[i + 1] == 0xFF:
                self.telnet_data_seen = True  # an escaped 0xFF byte of the line's
                i += 2
            elif i + 1 < len(chunk) and 0xFB <= chunk[i + 1] <= 0xFE:
                i += 3  # WILL, WONT, DO, DONT and their option
            elif i + 1 < len(chunk) and chunk[i + 1] == 0xFA:
                end = chunk.find(b"\xff\xf0", i + 2)  # a subnegotiation, to its SE
                i = len(chunk) if end < 0 else end + 2
            else:
                i += 2

    def serve(self, request):
        """Does what the guest asks; each one is named by the case that needs it."""
        backends = {
            "ttyS1 9600": {"type": "serial", "data": {"device": self.ptys["s1"]}},
            "ttyS1 57600": {"type": "serial", "data": {"device": self.ptys["s1_57600"]}},
            "ttyS1 silent": {"type": "serial", "data": {"device": self.ptys["silent"]}},
            "ttyS1 echo": {"type": "serial", "data": {"device": self.ptys["echo"]}},
            "ttyS1 telnet": {"type": "socket", "data": {
                "addr": {"type": "inet", "data": {"host": "127.0.0.1",
                                                   "port": str(self.telnet_port)}},
                "server": True, "wait": False, "telnet": True}},
        }
        if request in backends:
            self.monitor.command("chardev-change", id="s1", backend=backends[request])
            if request == "ttyS1 telnet":
                self.telnet = socket.create_connection(("127.0.0.1", self.telnet_port), 5)
                self.telnet.setblocking(False)
                self.telnet_data_seen = False
        elif request == "break":
            # Once the check's first request has come through, so that the break falls in its
            # attempt, after the set-up that takes the driver's counts the check's are told
            # against. Telnet's IAC BRK: QEMU's telnet backend hands the port a break condition.
            until = time.monotonic() + REQUEST_WAIT_S
            while not self.telnet_data_seen:
                left = until - time.monotonic()
                if left <= 0:
                    fail(f"no request reached the telnet line within {REQUEST_WAIT_S} s")
                if select.select([self.telnet], [], [], left)[0]:
                    self.read_telnet()
            self.telnet.sendall(b"\xff\xf3")
        elif request.startswith("mark ") or request.startswith("end "):
            # A window of the modem-line trace, named by the case that runs inside it.
            what, name = request.split(" ", 1)
            self.windows.setdefault(name, [None, None])[what == "end"] = time.time()
        elif request in ("plug usb3", "plug usb4"):
            # On the controller's fourth port, free once the other one is unplugged.
            name = request.split()[1]
            self.monitor.command("device_add", driver="usb-serial", id=name, chardev="u" + name[-1],
                                 serial="VELBO000" + str(int(name[-1]) + 1), bus="xhci.0", port="4")
        elif request in ("unplug usb3", "unplug usb4"):
            self.monitor.command("device_del", id=request.split()[1])
        elif request == "arm unplug usb2":
            # Unplugged the moment the next request reaches the silent line: the check is then
            # waiting for its answer. What earlier cases sent there is not that request.
            while select.select([self.silent_master], [], [], 0)[0]:
                os.read(self.silent_master, 4096)
            self.unplug_armed = True
        else:
            fail(f"the guest asked for something unknown: {request}")

    def run(self):
        start = time.monotonic()
        channel = self.start_qemu()
        cases, pending, done = {}, b"", False
        first_record_s = None
        while not done:
            if time.monotonic() - start > BOOT_LIMIT_S:
                fail(f"the guest did not finish within {BOOT_LIMIT_S} s (console: "
                     f"{os.path.join(self.out, 'console.log')})")
            if self.qemu.poll() is not None:
                fail(f"QEMU ended with {self.qemu.returncode} before the guest finished "
                     f"(see {os.path.join(self.out, 'qemu.log')} and console.log)")
            watched = [channel] + ([self.telnet] if self.telnet else [])
            if self.unplug_armed:
                watched.append(self.silent_master)
            ready, _, _ = select.select(watched, [], [], 0.2)
            if self.telnet in ready:
                self.read_telnet()
            if self.silent_master in ready and os.read(self.silent_master, 4096):
                self.monitor.command("device_del", id="usb2")
                self.unplug_armed = False
                channel.sendall(b"unplugged\n")
            if channel not in ready:
                continue
            chunk = channel.recv(65536)
            if not chunk:
                fail("the results channel closed")
            pending += chunk
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                message = json.loads(line)
                if "request" in message:
                    self.serve(message["request"])
                    channel.sendall(b"done\n")
                elif "case" in message:
                    if first_record_s is None:
                        first_record_s = time.monotonic() - start
                    cases[message["case"]] = message
                elif message.get("done"):
                    done = True
        self.qemu.wait(10)
        return {
            "cases": cases,
            "registers": {name: read_lines(log) for name, (_, log) in self.sims.items()},
            "seconds": {"first_record": first_record_s, "total": time.monotonic() - start},
        }

    def stop(self):
        if self.qemu and self.qemu.poll() is None:
            self.qemu.kill()
            self.qemu.wait()
        for process, _ in self.sims.values():
            process.stdin.close()
            process.wait(5)
        if self.sockets:
            self.sockets.cleanup()


def read_lines(path):
    with open(path) as f:
        return f.read().splitlines()


def modem_line_windows(trace, windows):
    """The writes that set modem lines, from QEMU's trace, in each window the guest marked: the
    8250's modem control register (offset 4) and the FTDI model's SET_MODEM_CTRL request."""
    events = []
    with open(trace) as f:
        for line in f:
            stamp, _, text = line.partition(":")
            if "@" not in stamp:
                continue
            seconds = float(stamp.split("@")[1])
            words = text.split()
            if words[0] == "serial_write" and words[3] == "0x04":
                events.append((seconds, "mcr", int(words[5], 16)))
            elif words[0] == "usb_serial_handle_control" and words[5] == "0x4001,":
                events.append((seconds, "ftdi", int(words[7], 16)))
    return {name: [{"ms": (t - start) * 1000, "kind": kind, "value": value}
                   for t, kind, value in events if start <= t <= end]
            for name, (start, end) in windows.items()}


def main():
    out, sim = sys.argv[1], sys.argv[2]
    results = os.path.join(out, "results.json")
    if os.path.exists(results):
        os.unlink(results)
    host = Host(out, sim)
    try:
        report = host.run()
    finally:
        host.stop()
    # The registers write their logs as requests come; they are read once they have stopped.
    report["registers"] = {name: read_lines(log) for name, (_, log) in host.sims.items()}
    # Which register answers as what: the tests read its number here, not a copy of their own.
    report["register_options"] = REGISTERS
    report["modem_lines"] = modem_line_windows(os.path.join(out, "trace.log"), host.windows)
    with open(results + ".part", "w") as f:
        json.dump(report, f, indent=1)
    os.rename(results + ".part", results)
    seconds = report["seconds"]
    print(f"guest: {len(report['cases'])} cases, first record after "
          f"{seconds['first_record']:.1f} s, all after {seconds['total']:.1f} s")


if __name__ == "__main__":
    main()
