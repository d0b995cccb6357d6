#!/usr/bin/python3
"""velbo7t-check in a monitoring system: --json=array and --metrics against virtual registers on
pseudo-terminals (velbo7t-sim), read by Debian's own prometheus-node-exporter (its textfile
collector) and promtool, and Debian's zabbix_agentd asked over its passive-check protocol with the
shipped agent configuration, the template read back against what the agent returns.

  monitor-test.py --program PROG --sim SIM --source DIR --slack-ms N CASE
  monitor-test.py --list

Every program it needs is a requirement: one missing fails the case (tools/install-deps.sh
installs them). The scans see a fixture sysfs tree (VELBO7T_SYSFS) and never the host's ports.
"""
import argparse
import http.client
import json
import os
import pwd
import random
import socket
import struct
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from casekit import (Failed, expect, expect_equal, free_port, run_case,  # noqa: E402
                     start_register, stop_all)

NODE_EXPORTER = "/usr/bin/prometheus-node-exporter"
PROMTOOL = "/usr/bin/promtool"
ZABBIX_AGENTD = "/usr/sbin/zabbix_agentd"
PYTHON_YAML = "/usr/lib/python3/dist-packages/yaml/__init__.py"
MEASURED_WAIT = re.compile(r"no answer within [0-9]+ ms")


def without_measured_wait(value):
    """A row as JSON text, the measured wait of an unanswered attempt (a few ms apart from one run
    to the next) left out."""
    return MEASURED_WAIT.sub("no answer within N ms", json.dumps(value, sort_keys=True))


# --- Prometheus's text format, read back as its own parser reads it ------------------------------

SAMPLE = re.compile(r'([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{(.*)\})? (\S+)$')
LABEL = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)",?')
UNESCAPE = {"\\\\": "\\", '\\"': '"', "\\n": "\n"}


def samples(text):
    """Each sample line of an exposition as (name, {label: value}, value), the label values
    unescaped; a line that is neither a sample nor a comment fails."""
    found = []
    for line in text.split("\n"):
        if not line or line.startswith("#"):
            continue
        match = SAMPLE.match(line)
        expect(match, f"not a sample line: {line!r}")
        labels = {}
        rest = match.group(2) or ""
        while rest:
            label = LABEL.match(rest)
            expect(label, f"labels that do not parse: {rest!r} in {line!r}")
            labels[label.group(1)] = re.sub(r'\\[\\"n]', lambda m: UNESCAPE[m.group(0)],
                                            label.group(2))
            rest = rest[label.end():]
        found.append((match.group(1), labels, float(match.group(3))))
    return found


def value_of(found, name, **labels):
    """The one sample of `name` whose labels include `labels`."""
    matching = [v for n, l, v in found if n == name and all(l.get(k) == w for k, w in labels.items())]
    expect(len(matching) == 1, f"{len(matching)} samples of {name} with {labels}")
    return matching[0]


def labels_of(found, name, **labels):
    matching = [l for n, l, _ in found if n == name and all(l.get(k) == w for k, w in labels.items())]
    expect(len(matching) == 1, f"{len(matching)} samples of {name} with {labels}")
    return matching[0]


class Case:
    def __init__(self, options, scratch):
        self.program, self.sim, self.source = options.program, options.sim, options.source
        self.slack = options.slack_ms / 1000.0
        self.scratch = scratch
        self.processes = []
        self.fds = []
        # The scans' ports: a fixture tree with none of the host's, unless a case sets its own.
        self.sysfs = os.path.join(scratch, "sysfs")
        os.makedirs(os.path.join(self.sysfs, "class", "tty"))
        self.lockdir = os.path.join(scratch, "lock")
        os.mkdir(self.lockdir)

    def env(self, **more):
        env = dict(os.environ, LC_ALL="C", VELBO7T_SYSFS=self.sysfs, VELBO7T_LOCKDIR=self.lockdir)
        env.pop("LANGUAGE", None)
        env.update(more)
        return env

    def register(self, name, *options):
        """A velbo7t-sim with `options`: its pty."""
        process, pty = start_register(self.sim, name, os.path.join(self.scratch, name + ".requests"),
                                      options)
        self.processes.append(process)
        return pty

    def silent_line(self):
        """A pty nobody answers on: its slave's name."""
        master, slave = os.openpty()
        self.fds += [master, slave]
        return os.ttyname(slave)

    def run(self, *args, env=None, timeout=None):
        """The program with `args`: exit code, stdout (bytes), stderr (text)."""
        result = subprocess.run([self.program, *args], stdin=subprocess.DEVNULL,
                                capture_output=True, env=env or self.env(),
                                timeout=timeout or 10 + self.slack)
        return result.returncode, result.stdout, result.stderr.decode("utf-8", "replace")

    def start(self, argv, **kwargs):
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, **kwargs)
        self.processes.append(process)
        return process

    def wait_for(self, done, what, limit=None):
        deadline = time.monotonic() + (limit if limit is not None else self.slack)
        while True:
            result = done()
            if result:
                return result
            expect(time.monotonic() < deadline, f"{what} (waited {self.slack} s)")
            time.sleep(0.02)

    def close(self):
        stop_all(self.processes)
        for fd in self.fds:
            os.close(fd)


def add_usb_tty(sysfs, name, location, vid, pid, driver="ftdi_sio"):
    """A ttyUSB on a USB adapter at `location`, laid out as the kernel lays it out."""
    usb = os.path.join(sysfs, "devices", "pci0000:00", "0000:00:14.0", "usb1", location)
    interface = os.path.join(usb, location + ":1.0")
    tty = os.path.join(interface, name)
    os.makedirs(os.path.join(tty, "tty", name))
    os.symlink(os.path.join("..", "..", "..", name), os.path.join(tty, "tty", name, "device"))
    drivers = os.path.join(sysfs, "bus", "usb-serial", "drivers", driver)
    os.makedirs(drivers, exist_ok=True)
    os.makedirs(os.path.join(sysfs, "bus", "usb"), exist_ok=True)
    os.makedirs(os.path.join(sysfs, "bus", "usb-serial"), exist_ok=True)
    os.symlink(os.path.relpath(drivers, tty), os.path.join(tty, "driver"))
    os.symlink(os.path.relpath(os.path.join(sysfs, "bus", "usb-serial"), tty),
               os.path.join(tty, "subsystem"))
    os.symlink(os.path.relpath(os.path.join(sysfs, "bus", "usb"), interface),
               os.path.join(interface, "subsystem"))
    os.symlink(os.path.relpath(os.path.join(sysfs, "bus", "usb"), usb),
               os.path.join(usb, "subsystem"))
    for attribute, value in (("idVendor", vid), ("idProduct", pid), ("busnum", "1"),
                             ("devnum", "5")):
        with open(os.path.join(usb, attribute), "w") as f:
            f.write(value + "\n")
    os.symlink(os.path.relpath(os.path.join(tty, "tty", name), os.path.join(sysfs, "class", "tty")),
               os.path.join(sysfs, "class", "tty", name))


# --- --json=array ---------------------------------------------------------------------------------

def json_array(case):
    """--list and --scan with --json=array: one line, one array, whose objects are the ones --json
    prints a line each, in their order; none is []."""
    plain = case.register("plain", "--kkm", "20071234")
    fast = case.register("fast", "--speeds", "57600", "--kkm", "57600057")
    silent = case.silent_line()
    ports = [silent, plain, "/dev/velbo7t-no-such-port", fast]
    code, lines, err = case.run("--scan", "--json", *ports)
    expect_equal((code, err), (0, ""), "--scan --json")
    rows = [json.loads(line) for line in lines.decode().splitlines()]
    code, out, err = case.run("--scan", "--json=array", *ports)
    expect_equal((code, err), (0, ""), "--scan --json=array")
    expect(out.endswith(b"\n") and out.count(b"\n") == 1, f"not one line: {out!r}")
    array = json.loads(out)
    expect_equal([without_measured_wait(r) for r in array],
                 [without_measured_wait(r) for r in rows], "the array's objects")
    expect_equal([r["outcome"] for r in array],
                 ["link_failed", "identified", "open_failed", "identified"], "outcomes")

    # --kkm prints the row it stopped at, as an array of one.
    code, out, _ = case.run("--scan", "--json=array", "--kkm", "57600057", *ports)
    expect_equal(code, 0, "--kkm's exit code")
    found = json.loads(out)
    expect_equal([(r["port"], r["kkm_number"]) for r in found], [(fast, "57600057")], "--kkm's row")

    # --list over a fixture tree, and over a tree with no port at all.
    fixture = dict(VELBO7T_SYSFS=os.path.join(case.source, "tests/cli/sysfs/linux-6.5"),
                   VELBO7T_DEV=os.path.join(case.source, "tests/cli/sysfs/dev"))
    code, lines, _ = case.run("--list", "--json", env=case.env(**fixture))
    expect_equal(code, 0, "--list --json")
    code, out, _ = case.run("--list", "--json=array", env=case.env(**fixture))
    expect_equal(code, 0, "--list --json=array")
    expect_equal(out.count(b"\n"), 1, "lines of --list --json=array")
    listed = json.loads(out)
    expect_equal(listed, [json.loads(line) for line in lines.decode().splitlines()], "--list")
    expect_equal([p["port"] for p in listed], ["/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0"],
                 "the fixture's ports")
    code, out, err = case.run("--list", "--json=array")
    expect_equal((code, out, err), (0, b"[]\n", "velbo7t-check: no serial ports found\n"),
                 "--list of no port")


# --- Prometheus -----------------------------------------------------------------------------------

def node_exporter(case, directory):
    """Debian's node_exporter as its own user, on 127.0.0.1 with only the textfile collector on
    `directory`: a function that scrapes it."""
    expect(os.access(NODE_EXPORTER, os.X_OK), f"no {NODE_EXPORTER} (tools/install-deps.sh)")
    os.chmod(case.scratch, 0o755)
    os.chmod(directory, 0o755)
    port = free_port()
    argv = [NODE_EXPORTER, f"--web.listen-address=127.0.0.1:{port}",
            "--collector.disable-defaults", "--collector.textfile",
            f"--collector.textfile.directory={directory}"]
    # The Debian service runs it as the user prometheus: a file only its writer may read fails.
    if os.getuid() == 0:
        argv = ["/usr/sbin/runuser", "-u", "prometheus", "--", *argv]
    log = open(os.path.join(case.scratch, "node_exporter.log"), "wb")
    case.start(argv, stdout=log, stderr=log)

    def scrape():
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=case.slack)
        try:
            connection.request("GET", "/metrics")
            response = connection.getresponse()
            expect_equal(response.status, 200, "node_exporter's answer")
            return response.read().decode()
        finally:
            connection.close()

    def answers():
        try:
            return scrape()
        except OSError:
            return None

    case.wait_for(answers, f"node_exporter did not answer on 127.0.0.1:{port}")
    return scrape


def promtool_finds_nothing(text, what):
    expect(os.access(PROMTOOL, os.X_OK), f"no {PROMTOOL} (tools/install-deps.sh)")
    result = subprocess.run([PROMTOOL, "check", "metrics"], input=text.encode(),
                            capture_output=True)
    expect_equal((result.returncode, result.stdout + result.stderr), (0, b""),
                 f"promtool check metrics on {what}")


def scraped_without_error(scrape):
    text = scrape()
    found = samples(text)
    expect_equal(value_of(found, "node_textfile_scrape_error"), 0.0,
                 f"node_exporter's textfile error; it served:\n{text}")
    return text, found


def prometheus_scan(case):
    """--scan --metrics: what node_exporter serves of it, and what promtool says of both."""
    plain = case.register("plain", "--kkm", "20071234")
    fast = case.register("fast", "--speeds", "57600", "--kkm", "57600057", "--version", "3,10")
    silent = case.silent_line()
    missing = "/dev/velbo7t-no-such-port"
    directory = os.path.join(case.scratch, "textfile")
    os.mkdir(directory)
    metrics = os.path.join(directory, "velbo7t.prom")
    before = time.time()
    code, out, err = case.run("--scan", "--metrics", metrics, plain, fast, silent, missing)
    after = time.time()
    expect_equal((code, err), (0, ""), "the scan")
    expect(b"20071234" in out, f"the table is printed as without --metrics: {out!r}")
    expect_equal(os.listdir(directory), ["velbo7t.prom"], "the directory after the write")
    expect_equal(os.stat(metrics).st_mode & 0o777, 0o644, "the file's mode")
    with open(metrics) as f:
        written = f.read()
    promtool_finds_nothing(written, "the file")

    scrape = node_exporter(case, directory)
    text, found = scraped_without_error(scrape)
    promtool_finds_nothing(text, "node_exporter's page")
    for port, up in ((plain, 1), (fast, 1), (silent, 0), (missing, 0)):
        expect_equal(value_of(found, "velbo7t_register_up", port=port), up, f"up of {port}")
    expect_equal(labels_of(found, "velbo7t_register_info", port=plain),
                 {"port": plain, "kkm_number": "20071234", "version": "3.02"}, "the plain one")
    expect_equal(labels_of(found, "velbo7t_register_info", port=fast),
                 {"port": fast, "kkm_number": "57600057", "version": "3.1"}, "the fast one")
    expect_equal(len([n for n, _, _ in found if n == "velbo7t_register_info"]), 2,
                 "info samples (identified ports only)")
    for port, outcome, diagnosis in ((plain, "identified", ""), (silent, "link_failed", "silent"),
                                     (missing, "open_failed", "")):
        expect_equal(labels_of(found, "velbo7t_check_info", port=port),
                     {"port": port, "outcome": outcome, "diagnosis": diagnosis},
                     f"the check of {port}")
    # A silent port waits out both speeds' replies; a missing one does not open at all.
    silent_took = value_of(found, "velbo7t_check_duration_seconds", port=silent)
    missing_took = value_of(found, "velbo7t_check_duration_seconds", port=missing)
    expect(0.1 < silent_took < after - before, f"the silent port took {silent_took} s")
    expect(0 <= missing_took < silent_took, f"the missing port took {missing_took} s")
    for port in (plain, fast, silent, missing):
        ended = value_of(found, "velbo7t_check_timestamp_seconds", port=port)
        expect(before <= ended <= after, f"{port} ended at {ended}, not in [{before}, {after}]")

    # The next run replaces the file whole: the old one, still open, is as it was.
    with open(metrics) as old:
        case.processes[0].terminate()  # the plain register goes away
        case.processes[0].wait()
        code, _, err = case.run("--scan", "--metrics", metrics, plain, fast)
        expect_equal(code, 0, f"the second scan ({err})")
        expect_equal(old.read(), written, "the first file, read after the second scan")
    expect_equal(sorted(os.listdir(directory)), ["velbo7t.prom"], "the directory after")
    _, found = scraped_without_error(scrape)
    expect_equal(value_of(found, "velbo7t_register_up", port=plain), 0, "the plain one, gone")
    expect_equal(value_of(found, "velbo7t_register_up", port=fast), 1, "the fast one, still")
    # node_exporter orders the series by their labels.
    expect_equal(sorted(l["port"] for n, l, _ in found if n == "velbo7t_register_up"),
                 sorted([plain, fast]), "the ports of the second scan only")


def prometheus_hostile(case):
    """Port names and a register's number with every byte the format must escape or cannot
    carry: node_exporter takes the file, promtool finds nothing, every value reads back as it
    was, and names alike once their bytes are replaced stay two series."""
    names = {
        "quote": b'reg"ister',
        "backslash": b"reg\\ister\\",
        "newline": b'reg\nvelbo7t_register_up{port="forged"} 1',
        "latin1-e9": b"caf\xe9",
        "latin1-ff": b"caf\xff",
        "brace": b"x} 1\n# TYPE velbo7t_register_up counter",
    }
    links = os.path.join(case.scratch, "links")
    os.mkdir(links)
    paths = {}
    for name, file_name in names.items():
        path = os.path.join(os.fsencode(links), file_name)
        # Its number: a quote, a backslash, a line feed, the one byte Windows-1251 has no letter
        # for, and the zero the register pads with.
        case.register(name, "--kkm-hex", "22315c320a339800", "--link", os.fsdecode(path))
        paths[name] = path
    directory = os.path.join(case.scratch, "textfile")
    os.mkdir(directory)
    metrics = os.path.join(directory, "velbo7t.prom")
    ports = [os.fsdecode(p) for p in paths.values()]
    # The first port named twice: one series.
    code, out, err = case.run("--scan", "--json", "--metrics", metrics, *ports, ports[0])
    expect_equal((code, err), (0, ""), "the scan")
    with open(metrics, encoding="utf-8") as f:  # UTF-8 through and through
        written = f.read()
    promtool_finds_nothing(written, "the file")
    scrape = node_exporter(case, directory)
    text, found = scraped_without_error(scrape)
    promtool_finds_nothing(text, "node_exporter's page")
    up = [l for n, l, _ in found if n == "velbo7t_register_up"]
    expect_equal(len(up), len(names), f"up samples: {up}")
    expect("forged" not in [l["port"] for l in up], "a name made a sample of its own")
    for name, path in paths.items():
        shown = path.decode("utf-8", "replace")
        hexed = {"port_hex": path.hex()} if shown.encode() != path else {}
        expect_equal(value_of(found, "velbo7t_register_up", port=shown, **hexed), 1, name)
        expect_equal(labels_of(found, "velbo7t_register_info", port=shown, **hexed)["kkm_number"],
                     '"1\\2\n3\ufffd ', f"the number on {name}")
    expect_equal(len([n for n, _, _ in found if n.startswith("velbo7t_")]), 5 * len(names),
                 "velbo7t samples")


def prometheus_single_check(case):
    """--metrics with a single check and with --demo; a file that cannot be written is said, with
    exit 74, after the outcome, and the file there stays as it was."""
    directory = os.path.join(case.scratch, "textfile")
    os.mkdir(directory)
    metrics = os.path.join(directory, "velbo7t.prom")
    silent = case.silent_line()
    code, out, _ = case.run("--json", "--metrics", metrics, silent)
    expect_equal((code, json.loads(out)["outcome"]), (1, "link_failed"), "the check")
    with open(metrics) as f:
        found = samples(f.read())
    expect_equal(sorted({n for n, _, _ in found}),
                 ["velbo7t_check_duration_seconds", "velbo7t_check_info",
                  "velbo7t_check_timestamp_seconds", "velbo7t_register_up"], "families")
    expect_equal(labels_of(found, "velbo7t_check_info", port=silent)["diagnosis"], "silent",
                 "the diagnosis")

    # In Russian, whose decimal separator is a comma: the numbers stay the format's.
    code, _, _ = case.run("--demo", "--metrics", metrics,
                          env=case.env(LC_ALL="ru_RU.UTF-8", LANG="ru_RU.UTF-8"))
    expect_equal(code, 0, "--demo")
    with open(metrics) as f:
        written = f.read()
    promtool_finds_nothing(written, "the file written in Russian")
    found = samples(written)
    expect_equal([l["kkm_number"] for n, l, _ in found if n == "velbo7t_register_info"],
                 ["12345678"], "the demo register's number")

    for target, reason in ((os.path.join(case.scratch, "no-such-dir", "x.prom"),
                            "No such file or directory"),
                           (directory, "Is a directory")):
        code, out, err = case.run("--json", "--metrics", target, silent)
        expect_equal(code, 74, f"exit code for {target}")
        expect_equal(json.loads(out)["outcome"], "link_failed", "the outcome, printed first")
        expect_equal(err, f"velbo7t-check: cannot write the metrics to {target}: {reason}\n",
                     "stderr")
    expect_equal(os.listdir(directory), ["velbo7t.prom"], "no file left behind")
    with open(metrics) as f:
        expect_equal(f.read(), written, "the file after the failed writes")


# --- Zabbix ---------------------------------------------------------------------------------------

TEMPLATE = "monitor/zabbix/velbo7t-template.yaml"
AGENT_CONF = "monitor/zabbix/velbo7t-check.conf"
WINDOWS_AGENT_CONF = "monitor/zabbix/velbo7t-check-windows.conf"
JSONPATH_STEP = re.compile(r"\.([A-Za-z_][A-Za-z0-9_]*)(\(\))?|\[([0-9]+)\]|"
                           r"\[\?\(@\.([A-Za-z_][A-Za-z0-9_]*) == '([^']*)'\)\]")


def jsonpath(path, document):
    """`path` on `document` as Zabbix's preprocessing and LLD macro paths take it, for the forms
    the template uses ($.a.b, $.a[0], $[?(@.a == 'x')].b.first()): the value, or Failed when it
    finds nothing (Zabbix's error, which the step's error handler then takes)."""
    expect(path.startswith("$"), f"not a JSONPath: {path!r}")
    values, many, rest = [document], False, path[1:]
    while rest:
        step = JSONPATH_STEP.match(rest)
        expect(step, f"a JSONPath form the test does not know: {rest!r} in {path!r}")
        name, call, index, field, literal = step.groups()
        rest = rest[step.end():]
        if call:
            expect_equal(name, "first", f"function in {path!r}")
            expect(many and values, f"{path}: nothing found")
            values, many = values[:1], False
        elif name:
            values = [v[name] for v in values if isinstance(v, dict) and name in v]
        elif index is not None:
            values = [v[int(index)] for v in values if isinstance(v, list) and len(v) > int(index)]
        else:
            values = [e for v in values if isinstance(v, list) for e in v
                      if isinstance(e, dict) and e.get(field) == literal]
            many = True
        if not many:
            expect(values, f"{path}: nothing found")
    expect(not many, f"{path} gives a list, not a value")
    return values[0]


def preprocessed(item, master_value, macros):
    """An item prototype's value from its master item's value, its steps and error handlers as
    Zabbix applies them: None for a value discarded."""
    value = master_value
    for step in item.get("preprocessing", []):
        expect_equal(step["type"], "JSONPATH", f"the step of {item['key']}")
        path = step["parameters"][0]
        for macro, text in macros.items():
            path = path.replace(macro, text)
        try:
            found = jsonpath(path, json.loads(value))
            value = found if isinstance(found, str) else json.dumps(found)
        except Failed:
            handler = step.get("error_handler", "ORIGINAL_ERROR")
            expect(handler in ("DISCARD_VALUE", "CUSTOM_VALUE"),
                   f"{item['key']}: {path} finds nothing and the item would fail")
            if handler == "DISCARD_VALUE":
                return None
            value = step.get("error_handler_params", "")
    return value


def user_parameters(conf):
    """The UserParameter lines of an agent configuration: key -> command."""
    with open(conf) as f:
        return dict(line.rstrip("\n").split("=", 1)[1].split(",", 1) for line in f
                    if line.startswith("UserParameter="))


def agent_port():
    """A free TCP port on 127.0.0.1 the agent takes: its ListenPort is 1024 to 32767."""
    for port in random.sample(range(20000, 32768), 200):
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue
    raise Failed("no free port from 20000 to 32767 for the agent")


def agent_get(port, key, timeout):
    """`key` from the agent as the Zabbix server's passive check asks it (ZBXD header, then the
    length): its answer, or Failed for ZBX_NOTSUPPORTED."""
    request = key.encode()
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(b"ZBXD\x01" + struct.pack("<II", len(request), 0) + request)
        reply = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            reply += chunk
    expect_equal(reply[:5], b"ZBXD\x01", f"the header of the answer to {key}")
    length, _ = struct.unpack("<II", reply[5:13])
    data = reply[13:]
    expect_equal(len(data), length, f"the length of the answer to {key}")
    reason = data.replace(b"\0", b": ").decode(errors="replace")
    expect(not data.startswith(b"ZBX_NOTSUPPORTED"), f"{key} not supported: {reason}")
    return data.decode()


# The agent's devices: a /dev of its own in a mount namespace, with the system's few character
# devices a program needs, the pseudo-terminals, and the fixture's ports as links to the
# registers' ptys. Nothing else of the host's /dev is there: no real port could be opened.
PRIVATE_DEV = r"""
set -eu
mkdir -p "$HOSTDEV"
mount --rbind /dev "$HOSTDEV"
mount -t tmpfs -o mode=755 velbo7t-dev /dev
for node in null zero full random urandom tty; do
  touch "/dev/$node"
  mount --bind "$HOSTDEV/$node" "/dev/$node"
done
mkdir /dev/pts /dev/shm
mount --bind "$HOSTDEV/pts" /dev/pts
mount -t tmpfs -o mode=1777 velbo7t-shm /dev/shm
ln -s pts/ptmx /dev/ptmx
ln -s /proc/self/fd /dev/fd
umount -l "$HOSTDEV"
for link in $PORTLINKS; do
  mkdir -p "/dev/$(dirname "${link%%=*}")"
  ln -s "${link#*=}" "/dev/${link%%=*}"
done
exec "$@"
"""


def zabbix_agent(case):
    """Debian's zabbix_agentd with the shipped configuration, unprivileged, on 127.0.0.1: the
    discovery lists the fixture's ports with what is known of each, the scan's items carry the
    registers' numbers, a silent port's diagnosis is silent, a busy port names its holder; the
    template's keys, macro paths, JSONPaths and value types fit what the agent returned."""
    import yaml  # Debian's python3-yaml (tools/install-deps.sh)

    expect(os.access(ZABBIX_AGENTD, os.X_OK), f"no {ZABBIX_AGENTD} (tools/install-deps.sh)")
    first = case.register("first", "--kkm", "20071234")
    second = case.register("second", "--speeds", "57600", "--kkm", "57600057", "--version",
                           "3,10")
    silent = case.silent_line()
    held = case.silent_line()
    # The POS software's lock on the held port, as a living process of its own.
    holder = case.start(["/bin/sleep", "3600"])
    with open(os.path.join(case.lockdir, "LCK.." + held[len("/dev/"):].replace("/", "_")),
              "w") as f:
        f.write(f"{holder.pid:10d}\n")
    ports = {"ttyUSB90": (first, "0403", "6001", "ftdi_sio"),
             "ttyUSB91": (second, "1a86", "7523", "ch341-uart"),
             "ttyUSB92": (silent, "067b", "2303", "pl2303"),
             "ttyUSB93": (held, "0403", "6015", "ftdi_sio"),
             "ttyUSB94": (None, "10c4", "ea60", "cp210x")}  # the console: never opened
    for i, (name, (_, vid, pid, driver)) in enumerate(ports.items()):
        add_usb_tty(case.sysfs, name, f"1-{i + 1}", vid, pid, driver)
    os.makedirs(os.path.join(case.sysfs, "class", "tty", "console"))
    with open(os.path.join(case.sysfs, "class", "tty", "console", "active"), "w") as f:
        f.write("tty0 ttyUSB94\n")
    by_id = "serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"
    links = [f"{name}={pty}" for name, (pty, *_) in ports.items() if pty]
    links.append(f"{by_id}=../../ttyUSB90")

    # The agent's user reaches the ports as the dialout group would let it, and the lock
    # directory; the program, the fixture and the configuration are readable by all.
    agent = pwd.getpwnam("zabbix") if os.getuid() == 0 else None
    for pty in (first, second, silent, held):
        os.chmod(pty, 0o666)
    os.chmod(case.lockdir, 0o1777)
    for path, _, files in os.walk(case.scratch):
        os.chmod(path, 0o1777 if path == case.lockdir else 0o755)
        for name in files:
            os.chmod(os.path.join(path, name), 0o644)
    listen = agent_port()
    run_dir = os.path.join(case.scratch, "run")  # the agent's own, for its PID file
    os.mkdir(run_dir)
    if agent:
        os.chown(run_dir, agent.pw_uid, agent.pw_gid)
    conf = os.path.join(case.scratch, "zabbix_agentd.conf")
    with open(conf, "w") as f:
        f.write(f"LogType=console\nPidFile={run_dir}/zabbix_agentd.pid\n"
                f"Server=127.0.0.1\nListenIP=127.0.0.1\nListenPort={listen}\n"
                "ServerActive=\nHostname=velbo7t-test\nStartAgents=2\n"
                f"Include={os.path.join(case.source, AGENT_CONF)}\n")
        if agent:
            f.write("User=zabbix\n")
    os.chmod(conf, 0o644)
    env = case.env(PATH=os.path.dirname(case.program) + ":/usr/sbin:/usr/bin:/sbin:/bin",
                   VELBO7T_DEV="/dev", HOSTDEV=os.path.join(case.scratch, "hostdev"),
                   PORTLINKS=" ".join(links))
    log = open(os.path.join(case.scratch, "zabbix_agentd.log"), "wb")
    process = case.start(["/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh",
                          "-c", PRIVATE_DEV, "private-dev", ZABBIX_AGENTD, "-f", "-c", conf],
                         env=env, stdout=log, stderr=log)

    def agent_log():
        with open(log.name, errors="replace") as f:
            return f.read()

    def answers():
        expect(process.poll() is None, f"zabbix_agentd ended: {agent_log()}")
        try:
            return agent_get(listen, "agent.ping", case.slack)
        except OSError:
            return None

    expect_equal(case.wait_for(answers, "zabbix_agentd did not answer"), "1", "agent.ping")
    if agent:
        # The namespace's shell became the agent, which runs as its own user.
        users = {os.stat(f"/proc/{p}").st_uid for p in os.listdir("/proc") if p.isdigit()
                 and os.path.exists(f"/proc/{p}/exe")
                 and os.path.basename(os.readlink(f"/proc/{p}/exe")) == "zabbix_agentd"}
        expect_equal(users, {agent.pw_uid}, "the agent's processes' users")

    template = yaml.safe_load(open(os.path.join(case.source, TEMPLATE)))
    expect_equal(template["zabbix_export"]["version"], "6.0", "the template's format")
    (host,) = template["zabbix_export"]["templates"]
    (rule,) = host["discovery_rules"]
    items = {item["key"]: item for item in host["items"]}
    agent_keys = user_parameters(os.path.join(case.source, AGENT_CONF))
    expect_equal(set(agent_keys), {rule["key"], *items}, "the agent's keys and the template's")
    # Windows' agent runs the same commands but for the program's path and where stderr goes.
    windows_keys = user_parameters(os.path.join(case.source, WINDOWS_AGENT_CONF))
    expect_equal({k: c.split()[1:-1] for k, c in windows_keys.items()},
                 {k: c.split()[1:-1] for k, c in agent_keys.items()}, "the Windows agent's keys")

    # Discovery: every port of the fixture, with what is known of it.
    discovered = json.loads(agent_get(listen, rule["key"], 10 + case.slack))
    entities = []
    for port in discovered:
        macros = {}
        for entry in rule["lld_macro_paths"]:
            try:
                value = jsonpath(entry["path"], port)
            except Failed:
                continue  # not known of this port: the macro stays unset
            macros[entry["lld_macro"]] = value if isinstance(value, str) else json.dumps(value)
        kept = True
        for condition in rule.get("filter", {}).get("conditions", []):
            expect_equal(condition["operator"], "NOT_EXISTS", "the filter's operator")
            kept = kept and condition["macro"] not in macros
        if kept:
            entities.append(macros)
    expect_equal([p["port"] for p in discovered], ["/dev/" + name for name in ports],
                 "the ports discovered")
    expect_equal([e["{#PORT}"] for e in entities], ["/dev/" + name for name in ports][:4],
                 "the ports kept (the console left out)")
    expect_equal({k: entities[0].get(k) for k in ("{#DRIVER}", "{#VID}", "{#PID}", "{#BYID}")},
                 {"{#DRIVER}": "ftdi_sio", "{#VID}": "0403", "{#PID}": "6001",
                  "{#BYID}": "/dev/" + by_id}, "what is known of ttyUSB90")

    # One scan: every item of every port from it. The agent's own time-out (Timeout, 3 s unless
    # its configuration says otherwise, and this one does not) bounds it: past it, the answer
    # would be ZBX_NOTSUPPORTED.
    (scan_key,) = items
    scan = agent_get(listen, scan_key, 10 + case.slack)
    expect_equal(items[scan_key]["value_type"], "TEXT", "the scan item's type")
    expect_equal([r["port"] for r in json.loads(scan)], ["/dev/" + name for name in ports],
                 "the scan's ports")
    values = {}
    for entity in entities:
        for prototype in rule["item_prototypes"]:
            expect_equal((prototype["type"], prototype["master_item"]["key"]),
                         ("DEPENDENT", scan_key), f"{prototype['key']}: one scan for all")
            key = prototype["key"].replace("{#PORT}", entity["{#PORT}"])
            value = preprocessed(prototype, scan, entity)
            expect(value is None or isinstance(value, str), f"{key}: {value!r}")
            expect(prototype["value_type"] in ("CHAR", "TEXT"), f"{key}'s type")
            if prototype["value_type"] == "CHAR" and value is not None:
                expect(len(value) <= 255, f"{key}: {value!r} is too long for CHAR")
            values[key] = value

    def port_values(name):
        port = "/dev/" + name
        return {k.split("[")[0]: v for k, v in values.items() if k.endswith(f'["{port}"]')}

    expect_equal(port_values("ttyUSB90"),
                 {"velbo7t.outcome": "identified", "velbo7t.kkm_number": "20071234",
                  "velbo7t.version": "3.02", "velbo7t.diagnosis": "",
                  "velbo7t.diagnosis.text": "", "velbo7t.holder": ""}, "ttyUSB90")
    expect_equal({k: port_values("ttyUSB91")[k] for k in ("velbo7t.kkm_number",
                                                           "velbo7t.version")},
                 {"velbo7t.kkm_number": "57600057", "velbo7t.version": "3.1"}, "ttyUSB91")
    quiet = port_values("ttyUSB92")
    expect_equal((quiet["velbo7t.outcome"], quiet["velbo7t.kkm_number"],
                  quiet["velbo7t.diagnosis"], quiet["velbo7t.holder"]),
                 ("link_failed", None, "silent", ""), "ttyUSB92")
    expect(quiet["velbo7t.diagnosis.text"].startswith("nothing came back"),
           f"the silent port's diagnosis text: {quiet['velbo7t.diagnosis.text']!r}")
    busy = port_values("ttyUSB93")
    expect_equal((busy["velbo7t.outcome"], busy["velbo7t.holder"]), ("open_failed", "sleep"),
                 "ttyUSB93, held")

    # The registers go away: the scan says so (its exit code is 1 or 2 now), the outcome is no
    # longer identified and the number is not replaced by nothing (a number changed is another
    # register, not a lost one).
    for register in case.processes[:2]:
        register.terminate()
        register.wait()
    again = agent_get(listen, scan_key, 10 + case.slack)
    for prototype in rule["item_prototypes"]:
        key = prototype["key"].replace("{#PORT}", "/dev/ttyUSB90")
        values[key] = preprocessed(prototype, again, entities[0])
    lost = port_values("ttyUSB90")
    expect(lost["velbo7t.outcome"] in ("open_failed", "link_failed"), f"ttyUSB90 lost: {lost}")
    expect_equal((lost["velbo7t.kkm_number"], lost["velbo7t.version"]), (None, None),
                 "ttyUSB90's number and version, lost")

    # Each trigger names item prototypes of this rule; the problem of a register no longer
    # identified carries the diagnosis text in its name.
    prototype_keys = {p["key"] for p in rule["item_prototypes"]}
    for trigger in rule["trigger_prototypes"]:
        referenced = []
        for expression in (trigger["expression"], trigger.get("recovery_expression", "")):
            for name, key in re.findall(r'/([^/]+)/([a-z0-9._]+\["\{#PORT\}"\])', expression):
                expect_equal(name, host["template"], f"the host in {expression}")
                expect(key in prototype_keys, f"{key} in a trigger is no item prototype")
                if expression == trigger["expression"] and key not in referenced:
                    referenced.append(key)
        expect(referenced, f"{trigger['name']}: no item in its expression")
        for n in re.findall(r"\{ITEM\.LASTVALUE([0-9])\}", trigger["name"]):
            expect(int(n) <= len(referenced), f"{trigger['name']}: no item {n}")
        if "no longer identified" in trigger["name"]:
            expect_equal(referenced[0], 'velbo7t.diagnosis.text["{#PORT}"]',
                         f"the item {{ITEM.LASTVALUE1}} of {trigger['name']!r}")


CASES = {f.__name__.replace("_", "-"): f for f in (
    json_array, prometheus_scan, prometheus_hostile, prometheus_single_check, zabbix_agent)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--program")
    parser.add_argument("--sim")
    parser.add_argument("--source")
    parser.add_argument("--slack-ms", type=int)
    parser.add_argument("case", nargs="?")
    options = parser.parse_args()
    if options.list:
        print(";".join(CASES))
        return 0
    for need, what in ((options.program, "--program"), (options.sim, "--sim"),
                       (options.source, "--source"), (options.slack_ms, "--slack-ms"),
                       (options.case in CASES, f"case {options.case!r}")):
        if not need:
            print(f"monitor-test: no {what}", file=sys.stderr)
            return 1
    return run_case("monitor-test", CASES, options.case,
                    lambda scratch: Case(options, scratch))


if __name__ == "__main__":
    sys.exit(main())
