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
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from casekit import Failed, expect, expect_equal, free_port, start_register, stop_all  # noqa: E402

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
    expect_equal([l["port"] for n, l, _ in found if n == "velbo7t_register_up"], [plain, fast],
                 "the ports of the second scan only")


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

    code, _, _ = case.run("--demo", "--metrics", metrics)
    expect_equal(code, 0, "--demo")
    with open(metrics) as f:
        written = f.read()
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


CASES = {f.__name__.replace("_", "-"): f for f in (
    json_array, prometheus_scan, prometheus_hostile, prometheus_single_check)}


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
    with tempfile.TemporaryDirectory() as scratch:
        case = Case(options, scratch)
        try:
            CASES[options.case](case)
        except Failed as e:
            print(f"monitor-test: {options.case}: {e}", file=sys.stderr)
            return 1
        finally:
            case.close()
    print(f"monitor-test: {options.case}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
