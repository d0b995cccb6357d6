"""What the Python test scripts share (tests/net, tests/monitor): a case's failure and its
checks, a free TCP port on 127.0.0.1, a virtual register started on a pseudo-terminal, and the
end of the processes a case started; a case run in a scratch folder of its own."""
import socket
import subprocess
import sys
import tempfile


class Failed(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failed(what)


def expect_equal(got, want, what):
    expect(got == want, f"{what}: {got!r}, expected {want!r}")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_register(sim, name, log, options):
    """velbo7t-sim with `options`, its request log `log`: the process and its pty's path."""
    process = subprocess.Popen([sim, "--log", log, *options], stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    pty = process.stdout.readline().strip()
    expect(pty.startswith("/dev/pts/"), f"the register {name} did not come up: {pty!r}")
    return process, pty


def stop_all(processes):
    """Ends each process still running, the last started first: SIGTERM, then SIGKILL."""
    for process in reversed(processes):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if process.stdout:
            process.stdout.close()




def run_case(script, cases, name, make_case):
    """The case `name` of `cases` on `make_case(scratch)`, in a scratch folder removed after it:
    0 passed, 1 failed (said on stderr, after `script`'s name). The case is closed either way."""
    with tempfile.TemporaryDirectory() as scratch:
        case = make_case(scratch)
        try:
            cases[name](case)
        except Failed as e:
            print(f"{script}: {name}: {e}", file=sys.stderr)
            return 1
        finally:
            case.close()
    print(f"{script}: {name}: passed")
    return 0
