#!/usr/bin/env python3
"""Writes the sysfs fixture trees beside this script: the class/tty entries, device links and
attributes of a machine with an FTDI adapter (ttyUSB0), a CDC-ACM device (ttyACM0), a PNP 16550
(ttyS0) and the three legacy platform ports (ttyS1..3), plus a virtual console and ptmx, with
the kernel's console on tty0 and ttyS0, laid out as the kernel does before 6.5 (linux-6.1/) and
since 6.5 with the serial-base devices (linux-6.5/). Only what the port listing reads, with the
kernel's relative links. Beside them dev/: the links udev makes for the two adapters under
serial/by-id and serial/by-path, relative as udev makes them (no device nodes).

Run it again after changing it; the trees are kept in git.
"""
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text + "\n")


def link(path, target):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    os.symlink(os.path.relpath(target, os.path.dirname(path)), path)


def device(root, path, bus, driver=None):
    """A device directory with its subsystem link and, when bound, its driver link."""
    d = os.path.join(root, "devices", path)
    os.makedirs(d, exist_ok=True)
    link(os.path.join(d, "subsystem"), os.path.join(root, "bus", bus))
    if driver:
        drv = os.path.join(root, "bus", bus, "drivers", driver)
        os.makedirs(drv, exist_ok=True)
        link(os.path.join(d, "driver"), drv)
    write(os.path.join(d, "uevent"), "")
    return d


def tty(root, name, parent):
    """The tty's class device under `parent` (None: a virtual one), its class entry and link."""
    base = parent if parent else os.path.join(root, "devices", "virtual")
    d = os.path.join(base, "tty", name)
    os.makedirs(d, exist_ok=True)
    link(os.path.join(d, "subsystem"), os.path.join(root, "class", "tty"))
    if parent:
        # The kernel's own form: up to the parent's parent, then down by name.
        os.symlink("../../../" + os.path.basename(parent), os.path.join(d, "device"))
    write(os.path.join(d, "dev"), "4:64")
    link(os.path.join(root, "class", "tty", name), d)


def usb_device(root, path, vid, pid, maker, product, serial, devnum):
    d = device(root, path, "usb", "usb")
    write(os.path.join(d, "busnum"), "1")
    write(os.path.join(d, "devnum"), str(devnum))
    for name, value in (("idVendor", vid), ("idProduct", pid), ("manufacturer", maker),
                        ("product", product), ("serial", serial)):
        write(os.path.join(d, name), value)


def tree(name, serial_base):
    root = os.path.join(HERE, name)
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, "class", "tty"))

    usb = "pci0000:00/0000:00:14.0/usb1"
    usb_device(root, usb + "/1-1", "0403", "6001", "FTDI", "FT232R USB UART", "A50285BI", 2)
    device(root, usb + "/1-1/1-1:1.0", "usb", "ftdi_sio")
    port = device(root, usb + "/1-1/1-1:1.0/ttyUSB0", "usb-serial", "ftdi_sio")
    tty(root, "ttyUSB0", port)

    usb_device(root, usb + "/1-2", "2341", "0043", "Arduino (www.arduino.cc)", "Arduino Uno",
               "75830303934351E0A1B2", 3)
    iface = device(root, usb + "/1-2/1-2:1.0", "usb", "cdc_acm")
    tty(root, "ttyACM0", iface)

    pnp = device(root, "pnp0/00:04", "pnp", "serial")
    write(os.path.join(pnp, "id"), "PNP0501")
    platform = device(root, "platform/serial8250", "platform", "serial8250")
    if serial_base:
        device(root, "pnp0/00:04/00:04:0", "serial-base", "ctrl")
        tty(root, "ttyS0", device(root, "pnp0/00:04/00:04:0/00:04:0.0", "serial-base", "port"))
        device(root, "platform/serial8250/serial8250:0", "serial-base", "ctrl")
        for n in (1, 2, 3):
            tty(root, "ttyS%d" % n, device(root, "platform/serial8250/serial8250:0/serial8250:0.%d"
                                           % n, "serial-base", "port"))
    else:
        tty(root, "ttyS0", pnp)
        for n in (1, 2, 3):
            tty(root, "ttyS%d" % n, platform)

    tty(root, "tty0", None)
    tty(root, "ptmx", None)
    tty(root, "console", None)
    # The kernel's consoles: a virtual terminal and the PNP port, as on many servers.
    write(os.path.join(root, "devices", "virtual", "tty", "console", "active"), "tty0 ttyS0")


def dev_tree():
    root = os.path.join(HERE, "dev")
    shutil.rmtree(root, ignore_errors=True)
    for kind, name, node in (
            ("by-id", "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0"),
            ("by-path", "pci-0000:00:14.0-usb-0:1:1.0-port0", "ttyUSB0"),
            ("by-path", "pci-0000:00:14.0-usbv2-0:1:1.0-port0", "ttyUSB0"),
            ("by-id", "usb-Arduino__www.arduino.cc__Arduino_Uno_75830303934351E0A1B2-if00",
             "ttyACM0"),
            ("by-path", "pci-0000:00:14.0-usb-0:2:1.0", "ttyACM0")):
        d = os.path.join(root, "serial", kind)
        os.makedirs(d, exist_ok=True)
        os.symlink("../../" + node, os.path.join(d, name))


tree("linux-6.1", serial_base=False)
tree("linux-6.5", serial_base=True)
dev_tree()
