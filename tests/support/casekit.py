"""What the Python test scripts share (tests/net, tests/monitor): a case's failure and its
checks, a free TCP port on 127.0.0.1, a virtual register started on a pseudo-terminal, and the
end of the processes a case started."""
import socket
import subprocess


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


