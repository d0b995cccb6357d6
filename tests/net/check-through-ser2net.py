#!/usr/bin/python3
"""velbo7t-check through a device server: the cases, written once for the Linux program and the
Windows one under Wine. Each case starts its virtual registers (velbo7t-sim on pseudo-terminals)
and Debian's ser2net in front of them on 127.0.0.1, one YAML configuration of its own, runs the
program and checks its exit code, its JSON or text, its trace, the registers' request logs, and
that the program never listens on a socket.

  check-through-ser2net.py --sim SIM [--windows] CASE -- PROGRAM [ARGS...]
  check-through-ser2net.py --list

PROGRAM [ARGS...] runs velbo7t-check (for the Windows build: tools/wine/wine.sh DIR run
velbo7t-check.exe). --windows: the program is the Windows build, whose system texts are Windows'.
"""
import argparse
import json
import os
import signal
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from casekit import (expect, expect_equal, free_port, run_case,  # noqa: E402
                     start_register, stop_all)

SER2NET = "/usr/sbin/ser2net"
LOST = "the connection to the device server was lost"


def listening_inodes():
    """The inodes of every listening TCP socket of the machine."""
    inodes = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            next(f)
            for line in f:
                fields = line.split()
                if fields[3] == "0A":
                    inodes.add(fields[9])
    return inodes


def listens(port):
    with open("/proc/net/tcp") as f:
        return any(line.split()[1] == f"0100007F:{port:04X}" and line.split()[3] == "0A"
                   for line in list(f)[1:])


def tree_of(pid):
    """`pid` and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        children.setdefault(parent, []).append(int(entry))
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo.extend(children.get(p, []))
    return tree


def socket_inodes(pids):
    inodes = set()
    for pid in pids:
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
                if target.startswith("socket:["):
                    inodes.add(target[8:-1])
        except OSError:
            pass
    return inodes


class Case:
    def __init__(self, sim, program, windows, scratch):
        self.sim, self.program, self.windows, self.scratch = sim, program, windows, scratch
        self.processes = []

    def register(self, name, *options):
        """A velbo7t-sim with `options`; its pty and the path of its request log."""
        log = os.path.join(self.scratch, name + ".requests")
        process, pty = start_register(self.sim, name, log, options)
        self.processes.append(process)
        return pty, log

    def server(self, *ptys, accepter="telnet(rfc2217),tcp"):
        """ser2net on 127.0.0.1 in front of each pty (`accepter` its network side, without the
        address): its process and one URL a pty."""
        ports = [free_port() for _ in ptys]
        config = os.path.join(self.scratch, f"ser2net-{ports[0]}.yaml")
        with open(config, "w") as f:
            for i, (pty, port) in enumerate(zip(ptys, ports)):
                f.write(f"connection: &line{i}\n"
                        f"  accepter: {accepter},127.0.0.1,{port}\n"
                        f"  connector: serialdev,{pty},9600n81,local\n")
        process = subprocess.Popen(
            [SER2NET, "-n", "-u", "-c", config, "-P", config + ".pid"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        deadline = time.monotonic() + 5
        while not all(listens(p) for p in ports):
            expect(time.monotonic() < deadline, f"ser2net did not listen on {ports}")
            time.sleep(0.02)
        return process, [f"rfc2217://127.0.0.1:{p}" for p in ports]

    def run(self, *args, during=None, timeout=60):
        """The program with `args`: exit code, stdout, stderr. `during(process)` is called once it
        has started. No socket of its processes may listen while it runs."""
        process = subprocess.Popen([*self.program, *args], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.processes.append(process)
        listened = set()

        def watch():
            while process.poll() is None:
                listened.update(socket_inodes(tree_of(process.pid)) & listening_inodes())
                time.sleep(0.01)

        watcher = threading.Thread(target=watch)
        watcher.start()
        try:
            if during:
                during(process)
            out, err = process.communicate(timeout=timeout)
        finally:
            if process.poll() is None:
                process.kill()
            watcher.join()
        expect(not listened, f"the program listened on a socket ({listened})")
        return process.returncode, out, err.decode("utf-8", "replace")

    def run_json(self, *args, **kwargs):
        code, out, err = self.run("--json", *args, **kwargs)
        lines = out.decode().splitlines()
        expect(len(lines) >= 1, f"no JSON on stdout; stderr: {err}")
        return code, [json.loads(line) for line in lines], err

    def close(self):
        stop_all(self.processes)


def requests(log):
    """The register's request log: (line speed, answered) for each request."""
    with open(log) as f:
        rows = [line.split() for line in f if "speed=" in line]
    return [(int(r[-2].split("=")[1]), r[-1] == "answered=yes") for r in rows]


def speeds(log, want):
    """The line speeds of the requests in turn, each run of one speed once: once they are `want`,
    or as they stand 5 s on (the register writes its log as it gets round to it)."""
    deadline = time.monotonic() + 5
    while True:
        runs = []
        for speed, _ in requests(log):
            if not runs or runs[-1] != speed:
                runs.append(speed)
        if runs == want or time.monotonic() > deadline:
            return runs
        time.sleep(0.02)


def expect_attempts(result, reasons):
    attempts = result.get("attempts", [])
    expect_equal([a["baud"] for a in attempts], [9600, 57600][:len(reasons)], "attempts' speeds")
    for attempt, reason in zip(attempts, reasons):
        expect(attempt["error"].startswith(reason),
               f"at {attempt['baud']} baud: {attempt['error']!r}, expected {reason!r}...")


# The cases: each takes a Case and raises Failed on the first difference.

def identified_at_9600(case):
    pty, log = case.register("plain", "--kkm", "20071234")
    _, (url,) = case.server(pty)
    code, (result,), _ = case.run_json(url)
    expect_equal(code, 0, "exit code")
    expect_equal((result["outcome"], result["port"], result["kkm_number"], result["version"],
                  result["baud"]), ("identified", url, "20071234", "3.02", 9600), "outcome")
    expect_equal(speeds(log, [9600]), [9600], "the register's line speeds")
    # The trace shows the negotiation and each answer; ser2net's pty has no modem lines to set.
    code, out, err = case.run("--trace", url)
    expect_equal(code, 0, "exit code with --trace")
    for line in ("telnet: received DO COM-PORT-OPTION", "telnet: sent WILL COM-PORT-OPTION",
                 "rfc2217: sent SET-BAUDRATE 9600", "rfc2217: answer SET-BAUDRATE 9600",
                 "rfc2217: answer PURGE-DATA 3",
                 "rfc2217: note: the device server did not answer SET-CONTROL DTR off"):
        expect(line in err, f"no trace line {line!r} in:\n{err}")
    expect("20071234" in out.decode("cp1251", "replace"), f"no number in the result: {out!r}")


def identified_at_57600_only(case):
    pty, log = case.register("fast", "--speeds", "57600", "--kkm", "57600001")
    _, (url,) = case.server(pty)
    code, (result,), _ = case.run_json(url)
    expect_equal(code, 0, "exit code")
    expect_equal((result["outcome"], result["kkm_number"], result["baud"]),
                 ("identified", "57600001", 57600), "outcome")
    expect_attempts(result, ["no answer within "])
    # The speed the program asked of the server reached the register's line.
    expect_equal(speeds(log, [9600, 57600]), [9600, 57600], "the register's line speeds")
    expect(requests(log)[-1][1], "the last request went unanswered")


def silent(case):
    pty, log = case.register("silent", "--speeds", "19200")
    _, (url,) = case.server(pty)
    code, (result,), _ = case.run_json(url)
    expect_equal(code, 1, "exit code")
    expect_equal(result["outcome"], "link_failed", "outcome")
    expect_attempts(result, ["no answer within ", "no answer within "])
    expect_equal(result["diagnosis"]["code"], "silent", "diagnosis")
    expect_equal(speeds(log, [9600, 57600]), [9600, 57600], "the register's line speeds")


def bad_checksum_at_9600(case):
    pty, _ = case.register("spoilt", "--fault", "0x04:bad-checksum")
    _, (url,) = case.server(pty)
    journal = os.path.join(case.scratch, "events.log")
    code, out, err = case.run("--log", journal, url)
    expect_equal(code, 1, "exit code")
    expect(f"velbo7t-check: port {url}\n" in err, f"no port line in:\n{err}")
    expect("velbo7t-check: at 9600 baud: a reply with a bad checksum\n" in err,
           f"no 9600 reason in:\n{err}")
    expect("velbo7t-check: at 57600 baud: no answer within " in err, f"no 57600 reason in:\n{err}")
    # The register's event log keeps the protocol error, as for a local port, and the diagnosis.
    with open(journal, "rb") as f:
        records = f.read().splitlines()
    expect(len(records) == 2 and b"DevNum=0, Code=2, " in records[0]
           and records[0].endswith(b"DbgMsg =CVelbo::getPacket: ERROR ks")
           and b" Diagnosis=noise, Text=" in records[1],
           f"the --log records: {records!r}")


def server_stopped_mid_check(case):
    # The register answers at 57600 only: the check is waiting on its first answer when ser2net
    # goes, and the second attempt finds the connection gone at once.
    pty, log = case.register("fast", "--speeds", "57600")
    server, (url,) = case.server(pty)
    stopped = []

    def stop_on_first_request(_):
        deadline = time.monotonic() + 60
        while not requests(log):
            expect(time.monotonic() < deadline, "no request reached the register")
            time.sleep(0.005)
        server.send_signal(signal.SIGKILL)
        stopped.append(time.monotonic())

    code, (result,), _ = case.run_json(url, during=stop_on_first_request)
    ended = time.monotonic()
    expect_equal(code, 1, "exit code")
    expect_equal(result["outcome"], "link_failed", "outcome")
    expect_attempts(result, [LOST, LOST])
    expect_equal([a["error"] for a in result["attempts"]], [LOST, LOST], "attempts' reasons")
    expect_equal(result["diagnosis"]["code"], "device_server", "diagnosis")
    # Promptly: not on a time-out of any kind (the program's own exit under Wine included).
    expect(ended - stopped[0] < 3.0, f"it ended {ended - stopped[0]:.2f} s after ser2net")


def refused(case):
    port = free_port()
    url = f"rfc2217://127.0.0.1:{port}"
    code, (result,), _ = case.run_json(url)
    expect_equal(code, 2, "exit code")
    expect_equal((result["outcome"], result["port"]), ("open_failed", url), "outcome")
    expect_equal(result["system_error"], 10061 if case.windows else 111, "system error")
    expect(result["system_message"].startswith(
        f"no connection to the device server at 127.0.0.1:{port}: "),
        f"system message {result['system_message']!r}")
    code, _, err = case.run(url)
    expect_equal(code, 2, "exit code as text")
    expect(f"velbo7t-check: {url}: no connection to the device server at 127.0.0.1:{port}: " in err,
           f"no reason line in:\n{err}")


def unresolvable(case):
    url = "rfc2217://nohost.invalid:4001"
    code, (result,), _ = case.run_json(url)
    expect_equal(code, 2, "exit code")
    expect_equal(result["outcome"], "open_failed", "outcome")
    message = result["system_message"]
    prefix = "the device server's name nohost.invalid could not be resolved: "
    expect(message.startswith(prefix) and len(message) > len(prefix),
           f"system message {message!r}")


def two_clients(case):
    pty, _ = case.register("plain")
    _, (url,) = case.server(pty)
    port = int(url.rsplit(":", 1)[1])
    with socket.create_connection(("127.0.0.1", port)) as first:
        first.recv(64)  # ser2net's opening: the port is this client's now
        code, (result,), _ = case.run_json(url)
    expect_equal(code, 2, "exit code")
    expect_equal(result["outcome"], "open_failed", "outcome")
    expect_equal(result["system_message"],
                 'the device server closed the connection, saying "Port already in use" (is '
                 f'another client using its port?) (at 127.0.0.1:{port})', "system message")


def scan(case):
    # Three registers behind one ser2net, a refused port, a name that does not resolve, one URL
    # given twice (checked once: a second client would be turned away) and, on Linux, a local
    # port beside them; all at once.
    ptys = [case.register(name, *options)[0] for name, options in
            (("plain", ["--kkm", "11110001"]), ("fast", ["--speeds", "57600", "--kkm", "11110002"]),
             ("silent", ["--speeds", "19200"]))]
    _, urls = case.server(*ptys)
    refused_url = f"rfc2217://127.0.0.1:{free_port()}"
    ports = [*urls, refused_url, "rfc2217://nohost.invalid:4001", urls[0].upper()]
    expected = [("identified", "11110001"), ("identified", "11110002"), ("link_failed", None),
                ("open_failed", None), ("open_failed", None), ("identified", "11110001")]
    if not case.windows:
        local, _ = case.register("local", "--kkm", "11110004")
        ports.append(local)
        expected.append(("identified", "11110004"))
    code, rows, _ = case.run_json("--scan", *ports)
    expect_equal(code, 0, "exit code")
    expect_equal([(r["outcome"], r.get("kkm_number")) for r in rows], expected, "rows")
    expect_equal([r["port"] for r in rows], ports, "rows' ports")
    # The table: one row a port as given, its outcome and, for a failure, why.
    code, out, _ = case.run("--scan", *ports)
    expect_equal(code, 0, "exit code of the table")
    table = out.decode("utf-8", "replace").splitlines()
    for port, (outcome, _) in zip(ports, expected):
        row = next((line for line in table if line.split()[:1] == [port]), "")
        words = {"identified": "identified", "link_failed": "no link",
                 "open_failed": "cannot open"}[outcome]
        expect(words in row, f"the row of {port} is {row!r}, expected {words!r}")


def rfc2217_not_enabled(case):
    # The likeliest mistake in a device server's set-up: its port speaks Telnet (or raw TCP)
    # without RFC 2217, so nothing could set the line's speed. The port is not opened, and the
    # reason says what to enable.
    pty, _ = case.register("plain")
    _, (telnet_url,) = case.server(pty, accepter="telnet,tcp")
    code, (result,), _ = case.run_json(telnet_url)
    expect_equal(code, 2, "exit code (Telnet without RFC 2217)")
    expect_equal(result["outcome"], "open_failed", "outcome (Telnet without RFC 2217)")
    address = telnet_url[len("rfc2217://"):]
    expect_equal(result["system_message"],
                 "the device server refused the COM-PORT-OPTION (is RFC 2217 enabled on its "
                 f"port?) (at {address})", "system message (Telnet without RFC 2217)")
    expect_equal(result.get("diagnosis", {}).get("code"), "device_server",
                 "diagnosis (Telnet without RFC 2217)")
    pty, _ = case.register("plain-too")
    _, (raw_url,) = case.server(pty, accepter="tcp")
    code, (result,), _ = case.run_json(raw_url)
    expect_equal(code, 2, "exit code (raw TCP)")
    expect_equal(result["system_message"],
                 "the device server did not answer the Telnet negotiation within 1000 ms (at "
                 f"{raw_url[len('rfc2217://'):]})", "system message (raw TCP)")


def port_form(case):
    # A port in the form that names none is a usage error, before anything is opened; --help
    # tells the form and what the device server must be set to.
    for args, reason in (
            (["rfc2217://127.0.0.1"], "no port number: the form is rfc2217://HOST:PORT"),
            (["rfc2217://[::1:4001"], "an IPv6 address without its closing ]"),
            (["--scan", "1", "rfc2217://host:99999"], "the port number is not in 1 to 65535"),
            (["rfc2217://user@host:4001"], "no user name may be given, only HOST:PORT")):
        code, out, err = case.run(*args)
        expect_equal(code, 64, f"exit code of {args}")
        expect_equal(err.splitlines()[0], f"velbo7t-check: {args[-1]}: {reason}", "first line")
    code, out, _ = case.run("--help")
    expect_equal(code, 0, "exit code of --help")
    text = out.decode()
    for fact in ("rfc2217://HOST:PORT", "RFC 2217 enabled", "did not confirm",
                 "a dropped connection", "another client is using"):
        expect(fact in text, f"--help does not say {fact!r}")


CASES = {f.__name__.replace("_", "-"): f for f in (
    identified_at_9600, identified_at_57600_only, silent, bad_checksum_at_9600,
    server_stopped_mid_check, refused, unresolvable, two_clients, scan, rfc2217_not_enabled,
    port_form)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--sim")
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("case", nargs="?")
    parser.add_argument("program", nargs="*")
    options = parser.parse_args()
    if options.list:
        print(";".join(CASES))
        return 0
    for need, what in ((options.sim, "velbo7t-sim (--sim)"), (options.program, "the program"),
                       (os.access(SER2NET, os.X_OK), f"{SER2NET} (tools/install-deps.sh)")):
        if not need:
            print(f"check-through-ser2net: no {what}", file=sys.stderr)
            return 1
    return run_case("check-through-ser2net", CASES, options.case,
                    lambda scratch: Case(options.sim, options.program, options.windows, scratch))


if __name__ == "__main__":
    sys.exit(main())
