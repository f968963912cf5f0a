#!/usr/bin/env python3
"""Boots the guest that tests/vm/build-image made and runs the package's
cases in it: the package installed with apt, the services started as
docs/service.md says, the sensor fed through QEMU's USB serial adapter (ftdi_sio,
/dev/ttyUSB0, port 100) and its emulated 16550 UART (8250, /dev/ttyS1,
port 2), the adapter unplugged and plugged back through the QEMU monitor,
the guest rebooted, a USB CDC-ACM device of the guest's own (dummy_hcd and
g_serial, cdc_acm, /dev/ttyACM0, port 200) unplugged and plugged back, the
package removed and purged.

Usage: run-cases.py IMAGE_DIR DEB WORK_DIR
Results are read from the guest's files, journal and systemd; times are only
measured and printed, except dustlog's exit after an unplug, which is
measured on the guest's own clock from its journal."""

import base64
import fcntl
import json
import os
import resource
import select
import shutil
import socket
import struct
import subprocess
import sys
import termios
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# Values the frames carry, one set per port, so that a row shows which port
# it came from. Order: PM1.0, PM2.5, PM10 standard and environment, then the
# six particle counts.
USB_VALUES = [11, 22, 33, 12, 23, 34, 1000, 500, 100, 10, 5, 1]
# The serial number of QEMU's USB serial adapter, put into the udev rule.
USB_SERIAL = "DUST0001"
UART_VALUES = [4, 7, 9, 5, 8, 10, 700, 300, 60, 6, 2, 0]
# The USB CDC-ACM gadget's frames. 13 and 19 put a CR and an XOFF on the
# line, which a terminal not made raw would turn into a LF or swallow.
ACM_VALUES = [7, 13, 19, 8, 14, 20, 900, 400, 80, 13, 4, 2]
# The serial number the gadget reports, put into the udev rule.
ACM_SERIAL = "DUST0200"
FRAME_PERIOD = 0.1  # seconds: 6 s of the service's clock
CLOCK = "+0 x60"  # the service's clock: a row (300 s) every 5 s
SENSOR = "vm"
CASE_TIMEOUT = 150
# The adapter's USB host controller: DUSTLOG_VM_USB=xhci or uhci.
USB_CONTROLLERS = {"xhci": "qemu-xhci", "uhci": "piix3-usb-uhci"}
USB_CONTROLLER = os.environ.get("DUSTLOG_VM_USB", "xhci")


class CaseFailed(Exception):
    pass


def frame(values):
    """A 32-byte sensor frame: start bytes, length 28, twelve values, a
    reserved word, the sum of the bytes before it."""
    body = struct.pack(">BBH12HH", 0x42, 0x4D, 28, *values, 0)
    return body + struct.pack(">H", sum(body) & 0xFFFF)


class FrameWriter(threading.Thread):
    """Writes a frame every FRAME_PERIOD into a QEMU character device (a unix
    socket QEMU serves), reconnecting when QEMU closes it (the adapter
    unplugged). Frames QEMU does not take in time are dropped, as a sensor's
    are while nobody listens.

    It also reads what the guest sends to the sensor. QEMU's USB serial
    adapter writes the guest's bytes with the whole machine stopped until
    the socket takes them: left unread, they fill the socket and the guest
    freezes. The bytes are counted and their bursts logged."""

    def __init__(self, path, values, log):
        super().__init__(daemon=True)
        self.path = path
        self.name = os.path.basename(path)
        self.data = frame(values)
        self.stopped = threading.Event()
        self.sent = 0
        self.received = 0
        self.connections = 0
        self.log = log
        self.last_received = 0.0
        self.paused = threading.Event()
        self.quiet = threading.Event()

    def pause(self, timeout=10):
        """Stops writing frames and waits until QEMU has taken all that was
        written, as a sensor pulled out of the machine sends nothing more.
        The connection stays open (closing it detaches the adapter) and the
        guest's bytes are still read."""
        self.quiet.clear()
        self.paused.set()
        if not self.quiet.wait(timeout):
            raise CaseFailed(f"feeder {self.name}: QEMU did not take the frames written within {timeout} s")

    def resume(self):
        self.paused.clear()

    def drain(self, sock):
        while select.select([sock], [], [], 0)[0]:
            chunk = sock.recv(65536)
            if not chunk:
                raise ConnectionResetError("closed by QEMU")
            now = time.monotonic()
            if now - self.last_received > 1:
                self.log(f"feeder {self.name}: the guest sends {chunk[:48]!r}")
            self.last_received = now
            self.received += len(chunk)

    def run(self):
        sock = None
        while not self.stopped.is_set():
            if sock is None and self.paused.is_set():
                self.quiet.set()  # nothing written, nothing to wait for
                time.sleep(FRAME_PERIOD)
                continue
            if sock is None:
                try:
                    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    sock.settimeout(FRAME_PERIOD)
                    sock.connect(self.path)
                except OSError:
                    sock.close()
                    sock = None
                    time.sleep(0.2)
                    continue
                # QEMU attaches the USB adapter when this connection opens
                # and detaches it when it closes: each one is in the log.
                self.connections += 1
                self.log(f"feeder {self.name}: connected ({self.connections})")
            try:
                self.drain(sock)
                if self.paused.is_set():
                    # Nothing left in the socket for QEMU to read.
                    unread = struct.unpack("i", fcntl.ioctl(sock, termios.TIOCOUTQ, b"\0" * 4))[0]
                    if unread == 0 and not self.quiet.is_set():
                        self.log(f"feeder {self.name}: paused, all written taken")
                        self.quiet.set()
                else:
                    sock.sendall(self.data)
                    self.sent += 1
            except socket.timeout:
                pass
            except OSError as error:
                self.log(f"feeder {self.name}: {error}")
                sock.close()
                sock = None
            time.sleep(FRAME_PERIOD)
        if sock is not None:
            sock.close()


class Monitor:
    """The QEMU monitor (QMP) on a unix socket; what goes through it is in
    the host log."""

    def __init__(self, path, log):
        self.log = log
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.file = self.sock.makefile("rw")
        self.events = []
        self._read()  # the greeting
        self.execute("qmp_capabilities")

    def _read(self):
        line = self.file.readline()
        if not line:
            raise CaseFailed("the QEMU monitor closed")
        self.log("qmp< " + line.strip())
        return json.loads(line)

    def execute(self, command, **arguments):
        self.log(f"qmp> {command} {json.dumps(arguments)}")
        self.file.write(json.dumps({"execute": command, "arguments": arguments}) + "\n")
        self.file.flush()
        while True:
            reply = self._read()
            if "event" in reply:
                self.events.append(reply)
                continue
            if "error" in reply:
                raise CaseFailed(f"{command}: {reply['error']}")
            return reply.get("return")

    def wait_event(self, name, timeout):
        self.sock.settimeout(timeout)
        try:
            while not any(e["event"] == name for e in self.events):
                self.events.append(self._read())
        except socket.timeout:
            raise CaseFailed(f"no {name} event from QEMU within {timeout} s")
        finally:
            self.sock.settimeout(None)
        self.events = [e for e in self.events if e["event"] != name]


class Guest:
    """The guest's root shell on the virtio port "control"."""

    def __init__(self, path):
        self.path = path
        self.sock = None
        self.buffer = b""
        self.serial = 0

    def connect(self):
        deadline = time.monotonic() + 30
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(self.path)
                return
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.2)

    def _line(self, deadline):
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise CaseFailed("the guest did not answer in time")
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not chunk:
                raise CaseFailed("the control channel closed")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode(errors="replace")

    def wait_ready(self, timeout):
        deadline = time.monotonic() + timeout
        while self._line(deadline).strip() != "GUEST-READY":
            pass

    def run(self, command, timeout=CASE_TIMEOUT, check=True):
        """Runs a shell command in the guest; its output (stdout and stderr)
        and exit status."""
        self.serial += 1
        marker = f"__DONE_{self.serial}__"
        script = base64.b64encode(command.encode()).decode()
        self.sock.sendall(
            f'eval "$(echo {script} | base64 -d)" </dev/null 2>&1; echo "{marker} $?"\n'.encode())
        deadline = time.monotonic() + timeout
        lines = []
        while True:
            try:
                line = self._line(deadline)
            except CaseFailed as failure:
                raise CaseFailed(f"{failure}: {command}\n" + "\n".join(lines))
            at = line.find(marker + " ")
            if line.strip() == "GUEST-READY":  # the shell ended, systemd started another
                raise CaseFailed(f"the guest's control shell restarted during: {command}\n" + "\n".join(lines))
            if at >= 0:  # after output that did not end its line, or alone
                if at > 0:
                    lines.append(line[:at])
                status = int(line[at + len(marker) + 1:].split()[0])
                break
            lines.append(line)
        output = "\n".join(lines)
        if check and status != 0:
            raise CaseFailed(f"in the guest: {command}\nexit {status}\n{output}")
        return output


class Machine:
    def __init__(self, image, deb, work):
        self.image = image
        self.deb = deb
        self.work = work
        self.qemu = None
        self.writers = []
        self.host_log = open(os.path.join(work, "host.log"), "a", buffering=1)
        self.lock = threading.Lock()

    def log(self, text):
        """The host side's record of the adapter: QMP and the feeders."""
        with self.lock:
            self.host_log.write(f"{time.monotonic():.3f} {text}\n")

    def sock(self, name):
        return os.path.join(self.work, name + ".sock")

    def start(self):
        overlay = os.path.join(self.work, "root.qcow2")
        subprocess.run(["qemu-img", "create", "-q", "-f", "qcow2", "-F", "raw", "-b",
                        os.path.join(self.image, "root.img"), overlay], check=True)
        # The payload disk: the package and the guest's helpers.
        payload = os.path.join(self.work, "payload")
        os.makedirs(payload)
        shutil.copy(self.deb, payload)
        shutil.copy(os.path.join(HERE, "guest-lib.sh"), payload)
        payload_img = os.path.join(self.work, "payload.img")
        with open(payload_img, "wb") as image:
            image.truncate(64 << 20)
        subprocess.run(["mke2fs", "-q", "-t", "ext4", "-d", payload, payload_img], check=True)

        self.overlay, self.payload_img = overlay, payload_img
        self.accel = "tcg"
        if os.environ.get("DUSTLOG_VM_ACCEL", "auto") != "tcg" and os.access("/dev/kvm", os.R_OK | os.W_OK):
            # /dev/kvm may be there and still not run a guest (nested, or
            # refused): then the initramfs says nothing, and emulation it is.
            self.launch("kvm")
            if self.console_says("initramfs:", 10):
                self.accel = "kvm"
            else:
                print("KVM did not start the guest: emulation instead", flush=True)
                self.kill_qemu()
                for name in ("qmp", "uart", "control", "usb"):
                    if os.path.exists(self.sock(name)):
                        os.remove(self.sock(name))
                subprocess.run(["qemu-img", "create", "-q", "-f", "qcow2", "-F", "raw", "-b",
                                os.path.join(self.image, "root.img"), overlay], check=True)
        if self.accel == "tcg":
            self.launch("tcg")
        self.monitor = Monitor(self.sock("qmp"), self.log)
        self.writers = [FrameWriter(self.sock("usb"), USB_VALUES, self.log),
                        FrameWriter(self.sock("uart"), UART_VALUES, self.log)]
        for writer in self.writers:
            writer.start()
        self.guest = Guest(self.sock("control"))
        self.guest.connect()

    def launch(self, accel):
        console = os.path.join(self.work, "console.log")
        command = [
            "qemu-system-x86_64", "-nodefaults", "-display", "none", "-machine", "pc", "-accel", accel,
            "-smp", "2", "-m", "1024",
            "-kernel", os.path.join(self.image, "vmlinuz"), "-initrd", os.path.join(self.image, "initrd"),
            "-append", "root=/dev/vda console=ttyS0 quiet loglevel=4 systemd.show_status=0 panic=-1 sysrq_always_enabled",
            "-drive", f"file={self.overlay},if=virtio,format=qcow2",
            "-drive", f"file={self.payload_img},if=virtio,format=raw,readonly=on",
            # Entropy, without which a guest with no devices waits at boot.
            "-device", "virtio-rng-pci",
            # ttyS0: the console, to a file for the record.
            "-chardev", f"file,id=console,path={console}",
            "-serial", "chardev:console",
            # ttyS1 (port 2): the 8250 UART, fed by the host.
            "-chardev", f"socket,id=uart,path={self.sock('uart')},server=on,wait=off",
            "-serial", "chardev:uart",
            # The control channel.
            "-device", "virtio-serial-pci",
            "-chardev", f"socket,id=control,path={self.sock('control')},server=on,wait=off",
            "-device", "virtserialport,chardev=control,name=control",
            # The USB serial adapter (FTDI, ftdi_sio: /dev/ttyUSB0, port 100).
            "-device", f"{USB_CONTROLLERS[USB_CONTROLLER]},id=usbhc",
            "-chardev", f"socket,id=usbserial,path={self.sock('usb')},server=on,wait=off",
            "-device", f"usb-serial,id=sensor,bus=usbhc.0,chardev=usbserial,serial={USB_SERIAL}",
            "-qmp", f"unix:{self.sock('qmp')},server=on,wait=off",
        ]
        # A QEMU that crashes leaves its core in the work directory, where
        # the kernel's core pattern allows it (guest memory is not dumped).
        self.qemu = subprocess.Popen(command, stdin=subprocess.DEVNULL, cwd=self.work,
                                     stdout=open(os.path.join(self.work, "qemu.log"), "a"),
                                     stderr=subprocess.STDOUT, preexec_fn=allow_core_dump)
        deadline = time.monotonic() + 30
        while not os.path.exists(self.sock("qmp")):
            if self.qemu.poll() is not None or time.monotonic() > deadline:
                raise CaseFailed("QEMU did not start: " + open(os.path.join(self.work, "qemu.log")).read())
            time.sleep(0.1)

    def console_says(self, text, timeout):
        deadline = time.monotonic() + timeout
        path = os.path.join(self.work, "console.log")
        while time.monotonic() < deadline:
            if os.path.exists(path) and text in open(path, errors="replace").read():
                return True
            time.sleep(0.2)
        return False

    def kill_qemu(self):
        self.qemu.kill()
        self.qemu.wait()

    def unplug(self):
        # A sensor pulled out with its adapter sends nothing more: the
        # adapter is removed with no frame on its way through QEMU.
        self.writers[0].pause()
        time.sleep(1)  # the guest reads what the adapter still holds
        self.monitor.execute("device_del", id="sensor")
        self.monitor.wait_event("DEVICE_DELETED", 30)

    def plug(self):
        names = [c["label"] for c in self.monitor.execute("query-chardev")]
        if "usbserial" not in names:  # removed with the device
            self.monitor.execute("chardev-add", id="usbserial", backend={
                "type": "socket", "data": {"addr": {"type": "unix", "data": {"path": self.sock("usb")}},
                                           "server": True, "wait": False}})
        self.monitor.execute("device_add", driver="usb-serial", id="sensor", bus="usbhc.0", chardev="usbserial",
                             serial=USB_SERIAL)
        self.writers[0].resume()

    def dump_guest(self):
        """The guest's kernel lists its blocked tasks and what each CPU runs,
        on the console: SysRq keys through QEMU's keyboard, the console's
        level raised first so that the lists reach it."""
        for key in ("9", "w", "l"):
            self.monitor.execute("send-key", keys=[{"type": "qcode", "data": k} for k in ("alt", "sysrq", key)])
            time.sleep(1)
        self.console_says("NMI backtrace", 20)

    def stop(self):
        for writer in self.writers:
            writer.stopped.set()
        if self.qemu and self.qemu.poll() is None:
            try:  # a QEMU stuck in a device does not answer: it is killed below
                self.monitor.sock.settimeout(10)
                self.monitor.execute("quit")
            except Exception:
                pass
            try:
                self.qemu.wait(10)
            except subprocess.TimeoutExpired:
                self.qemu.kill()
                self.qemu.wait()

    def qemu_ended(self):
        """How QEMU ended, if it has: its exit status or the signal that
        killed it."""
        if self.qemu is None or self.qemu.poll() is None:
            return None
        code = self.qemu.returncode
        return f"killed by signal {-code}" if code < 0 else f"exit status {code}"


def allow_core_dump():
    hard = resource.getrlimit(resource.RLIMIT_CORE)[1]
    resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))


def say(text):
    print(time.strftime("%H:%M:%S ") + text, flush=True)


def expect(condition, message):
    if not condition:
        raise CaseFailed(message)


def row_values(line):
    return [int(v) for v in line.split()[2:]]


class Cases:
    def __init__(self, machine):
        self.m = machine
        self.g = machine.guest

    def sh(self, command, **kw):
        return self.g.run(". /payload/guest-lib.sh; " + command, **kw)

    def check_rows(self, port, values, at_least):
        log = f"/var/log/dustlog/port-{port}.log"
        self.sh(f"wait_until 90 at_least {at_least} {log}")
        rows = self.sh(f"rows_of {log}").splitlines()
        for row in rows:
            expect(row_values(row) == values, f"{log}: a row with other values than the frames': {row}")
        return rows

    def published_match(self):
        """Every row of the log from the first one dustpub published reached
        the broker once, in order. The log goes on growing meanwhile: what
        was received, read first, must always be the start of the log read
        after it, and must come to be all of it."""
        deadline = time.monotonic() + 60
        while True:
            received = self.sh(f"received_rows {SENSOR}").splitlines()
            logged = self.sh("rows_as_published /var/log/dustlog/port-100.log").splitlines()[self.first_published:]
            if received == logged:
                return len(logged)
            if received != logged[:len(received)] or time.monotonic() > deadline:
                raise CaseFailed("the rows received are not the log's rows, each once:\nlog:\n" +
                                 "\n".join(logged) + "\nreceived:\n" + "\n".join(received))
            time.sleep(1)

    def boot(self):
        # A reboot under emulation on a busy machine has taken over 240 s.
        self.g.wait_ready(600)
        self.g.run("mkdir -p /payload && mount -o ro /dev/vdb /payload")

    # 1. The package installs with its dependencies, its units verify, its
    # manual pages open; the log directory is there before any start.
    def install(self):
        self.sh("cp /payload/*.deb /root/ && cd /root && apt-get install -y -q --no-install-recommends ./dustlog_*.deb",
                timeout=300)
        self.sh("dpkg-query -W -f='${Status}' dustlog | grep -qx 'install ok installed'")
        verify = self.sh("systemd-analyze verify dustlog@100.service dustpub@100.service 2>&1; true")
        expect(not any(u in verify for u in ("dustlog@", "dustpub@")), "systemd-analyze verify:\n" + verify)
        for page, text in (("dustlog", "PORT NUMBERS"), ("dustpub", "broker"), ("dustplot", "dustplot"),
                           ("dustsim", "dustsim")):
            self.sh(f"MANPAGER=cat man {page} | grep -q '{text}'")
        self.sh("test -d /var/log/dustlog/ && test -d /var/log/private/dustlog")

    # 2 (and 0). The udev rule, installed as docs/service.md says, starts
    # dustlog@100 for the adapter; `enable --now` returns with it active;
    # rows come with the frames' values.
    def usb_plugged(self):
        # The test-only clock: the service's clock runs CLOCK, so that a
        # row comes every few seconds.
        self.g.run(f"""mkdir -p /etc/systemd/system/dustlog@.service.d
cat >/etc/systemd/system/dustlog@.service.d/clock.conf <<'EOF'
[Service]
Environment=LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
Environment="FAKETIME={CLOCK}"
EOF""")
        self.sh("wait_until 30 test -c /dev/ttyUSB0")
        self.g.run(f"""sed 's/1234/0403/; s/abcd/6001/; s/A1B2C3D4/{USB_SERIAL}/' /usr/share/doc/dustlog/99-dustlog.rules >/etc/udev/rules.d/99-dustlog.rules
udevadm control --reload
systemctl daemon-reload
udevadm trigger --subsystem-match=tty --action=add
udevadm settle""")
        self.sh("wait_until 30 systemctl is-active dustlog@100")
        self.sh("test \"$(stat -c %G /dev/ttyUSB0)\" = dialout && test \"$(readlink /dev/dustsensor)\" = ttyUSB0")
        self.twin_adapter()
        self.g.run("systemctl enable --now dustlog@100 && systemctl is-active dustlog@100")
        self.sh("wait_until 30 grep -q '^dustlog' /var/log/dustlog/port-100.log")
        self.check_rows(100, USB_VALUES, 2)

    # An adapter of the same make with another serial number, plugged in
    # after the sensor's (ttyUSB1): the rule gives it neither the sensor's
    # name nor a dustlog.
    def twin_adapter(self):
        self.m.monitor.execute("chardev-add", id="twin", backend={"type": "null", "data": {}})
        # A null backend never opens, so the adapter is told to attach anyway.
        self.m.monitor.execute("device_add", driver="usb-serial", id="twin", bus="usbhc.0", chardev="twin",
                               serial="TWIN0002", **{"always-plugged": True})
        self.sh("wait_until 30 test -c /dev/ttyUSB1")
        self.g.run("udevadm settle")
        self.sh("test \"$(readlink /dev/dustsensor)\" = ttyUSB0")
        state = self.sh("systemctl show -p ActiveState --value dustlog@101")
        expect(state == "inactive", "dustlog@101 for the twin adapter: " + state)
        self.m.monitor.execute("device_del", id="twin")
        self.m.monitor.wait_event("DEVICE_DELETED", 30)
        self.sh("wait_until 30 sh -c '! test -e /dev/ttyUSB1'")

    # 3. dustpub@100 with the shipped broker setting (the guest's mosquitto,
    # with only a loopback interface and no hosts file): rows as JSON, Home
    # Assistant discovery, the textfile through node_exporter.
    def dustpub(self):
        self.g.run("""cat >/etc/systemd/system/vm-subscriber.service <<'EOF'
[Unit]
After=mosquitto.service
Requires=mosquitto.service
[Service]
ExecStart=/usr/bin/mosquitto_sub -h 127.0.0.1 -c -i vm-subscriber -q 1 -R -v -t dustlog/# -t homeassistant/#
StandardOutput=append:/var/tmp/received
[Install]
WantedBy=multi-user.target
EOF
systemctl daemon-reload && systemctl enable --now vm-subscriber""")
        self.sh("wait_until 30 sh -c 'mosquitto_sub -h 127.0.0.1 -t \\$SYS/broker/clients/connected -C 1 -W 2 | grep -qv ^0'")
        before = int(self.sh("row_count /var/log/dustlog/port-100.log"))
        self.g.run(f"""printf 'DUSTPUB_SENSOR={SENSOR}\\nDUSTPUB_HOMEASSISTANT=true\\nDUSTPUB_TEXTFILE=/run/dustpub/port-100/dustpub.prom\\n' >/etc/dustpub/port-100.env
ln -sf /run/dustpub/port-100/dustpub.prom /var/lib/prometheus/node-exporter/dustpub-port-100.prom
systemctl enable --now dustpub@100""")
        self.sh("wait_until 30 systemctl is-active dustpub@100")
        # A log it has never seen: dustpub starts from its newest row. It
        # reads the log some time after systemd calls it active (seconds in
        # a busy emulated guest, where a row comes every 5 s), so its newest
        # row is one logged between the start and the first row's arrival.
        self.sh(f"wait_until 30 test \"$(received_rows {SENSOR} | wc -l)\" -ge 1")
        after = int(self.sh("row_count /var/log/dustlog/port-100.log"))
        first = self.sh(f"received_rows {SENSOR} | head -n 1")
        logged = self.sh("rows_as_published /var/log/dustlog/port-100.log").splitlines()
        expect(first in logged[max(before - 1, 0):after],
               f"the first row published is not the newest when dustpub started: {first}")
        self.first_published = logged.index(first, max(before - 1, 0))
        self.check_rows(100, USB_VALUES, after + 2)
        self.published_match()
        configs = self.sh(f"grep '^homeassistant/sensor/{SENSOR}/[a-z0-9_]*/config ' /var/tmp/received | sort -u -k1,1")
        # The twelve columns, the two NowCasts and the two indices.
        expect(len(configs.splitlines()) == 16, "discovery: not sixteen configs:\n" + configs)
        for line in configs.splitlines():
            topic, payload = line.split(" ", 1)
            config = json.loads(payload)
            expect(config["state_topic"] == f"dustlog/{SENSOR}/state", "discovery: " + line)
            expect(config["default_entity_id"] == f"sensor.{SENSOR}_{topic.split('/')[3]}", "discovery: " + line)
        # node_exporter gives the gauges with their labels in its own order.
        self.sh("wait_until 30 sh -c 'curl -s http://127.0.0.1:9100/metrics | grep -q ^dustlog_pm_mass_concentration'")
        gauges = self.sh("curl -s http://127.0.0.1:9100/metrics | grep ^dustlog_pm_mass_concentration")
        wanted = {'sensor="vm"', 'size="2.5"', 'reading="standard"'}
        found = [g for g in gauges.splitlines() if wanted <= set(g[g.index("{") + 1:g.index("}")].split(","))]
        expect(len(found) == 1 and found[0].split()[-1] == str(USB_VALUES[1]), "node_exporter:\n" + gauges)

    # 4. Unplugged: dustlog ends with 217 at once, its report in the
    # journal, and the unit retries; dustpub stays up. Plugged back: the rule
    # starts dustlog@100 again, rows go on in the same log, every row
    # reaches the broker once.
    def unplug_replug(self):
        self.m.unplug()
        self.sh("wait_until 10 sh -c 'systemctl show -p ExecMainStatus dustlog@100 | grep -qx ExecMainStatus=217'")
        gone = self.sh("journal_time 'ftdi_sio ttyUSB0: FTDI USB Serial Device converter now disconnected'")
        ended = self.sh("journal_time 'dustlog@100.service: Main process exited, code=exited, status=217'")
        reported = self.sh("journal_time 'dustlog\\[[0-9]+\\]: ESynaSerError: Communication error 5: Input/output error'")
        expect(gone and ended and reported,
               f"journal: disconnect at '{gone}', report at '{reported}', exit 217 at '{ended}'")
        delay = float(ended) - float(gone)
        say(f"  dustlog@100 reported the error {float(reported) - float(gone):.3f} s and ended with 217 "
            f"{delay:.3f} s after the adapter's disconnect")
        # At once, not after a read's time-out; the bound leaves room for an
        # emulated guest starved by its host (1.9 s seen with three guests on
        # two cores), far below the 30 s a silent port takes to time out.
        # The driver prints its line after the tty has hung up, so dustlog
        # may end a few milliseconds before it (-0.011 s seen).
        expect(-0.5 < delay < 3.0, f"dustlog@100 ended {delay:.3f} s after the disconnect")
        self.sh("journalctl -b -u dustlog@100 | grep -q 'Communication error 5: Input/output error'")
        # As docs/service.md says: tried again 30 s later, and meanwhile "activating (auto-restart)".
        status = self.sh("unit_status dustlog@100")
        expect("SubState=auto-restart" in status, "dustlog@100 after the unplug: " + status)
        self.sh("systemctl is-active dustpub@100")
        rows = self.sh("row_count /var/log/dustlog/port-100.log")
        self.published_match()
        say("  plugged back")
        self.m.plug()
        # Started by the rule at once, or by the pending retry (30 s) it waits for.
        self.sh("wait_until 90 systemctl is-active dustlog@100")
        self.check_rows(100, USB_VALUES, int(rows) + 2)
        banners = self.sh("grep -c '^dustlog' /var/log/dustlog/port-100.log")
        expect(int(banners) >= 2, "the log does not go on after the replug")
        self.sh("systemctl is-active dustpub@100")
        print(f"  rows published once each: {self.published_match()}")

    # 5. A reboot: both services come back by themselves and dustpub goes on
    # from its saved position, losing and repeating nothing.
    def reboot(self):
        before = int(self.sh("row_count /var/log/dustlog/port-100.log"))
        self.g.sock.sendall(b"systemctl reboot\n")
        self.boot()
        self.sh("wait_until 60 systemctl is-active dustlog@100 dustpub@100")
        self.check_rows(100, USB_VALUES, before + 2)
        self.sh("! journalctl -b -u dustpub@100 | grep -q 'from its start'")
        print(f"  rows published once each: {self.published_match()}")

    # 6. The 8250 UART: rows, the line settings dustlog made seen by a second
    # process, which cannot open the port while dustlog holds it.
    def uart(self):
        self.g.run("systemctl start dustlog@2")
        self.sh("wait_until 30 systemctl is-active dustlog@2")
        self.check_rows(2, UART_VALUES, 2)
        settings = self.g.run("stty -F /dev/ttyS1 -a")
        flags = settings.replace(";", " ").split()
        expect("speed 9600 baud" in settings, "stty: " + settings)
        for flag in ("cs8", "-parenb", "-cstopb", "-crtscts", "clocal", "-ixon", "-ixoff"):
            expect(flag in flags, f"stty: no {flag} in {settings}")
        busy = self.g.run("setpriv --reuid=nobody --regid=dialout --clear-groups stty -F /dev/ttyS1 2>&1", check=False)
        expect("Device or resource busy" in busy, "a second open of /dev/ttyS1: " + busy)
        self.g.run("systemctl stop dustlog@2")

    # 9. A sensor behind a USB CDC-ACM device (/dev/ttyACM0, port 200), through
    # the real cdc_acm driver: the guest is its own USB device too, with
    # dummy_hcd (a USB device controller wired to a USB host controller) and
    # g_serial (an ACM function, /dev/ttyGS0 on the device side). The rule
    # file's ttyACM line, filled in as its comment says, starts dustlog@200;
    # rows come with the frames written into the device side. Removing
    # g_serial unplugs the device: dustlog ends with 217 at once and the unit
    # waits to restart; loading it again brings the service back.
    def acm(self):
        # The ttyACM line of the shipped rule file, uncommented and filled in
        # (as its comment says), added to the rules of case 2.
        self.g.run(f"""rules=/etc/udev/rules.d/99-dustlog.rules
grep -q '^SUBSYSTEM=="tty", KERNEL=="ttyACM' $rules ||
  sed -n 's/^# \\(SUBSYSTEM=="tty", KERNEL=="ttyACM.*\\)$/\\1/p' /usr/share/doc/dustlog/99-dustlog.rules |
  sed 's/1234/0525/; s/abcd/a4a7/; s/A1B2C3D4/{ACM_SERIAL}/' >>$rules
udevadm control --reload
grep -q '^SUBSYSTEM=="tty", KERNEL=="ttyACM.*"{ACM_SERIAL}".*dustlog@20%n' $rules""")
        # The sensor on the device side: it waits for /dev/ttyGS0 (which <>
        # would create as a file), makes it raw and silent, writes a frame
        # every FRAME_PERIOD (waiting on a FIFO nobody writes to, as forking
        # sleep ten times a second would take the emulated guest's CPU), and
        # waits again once the device is gone.
        data = "".join(f"\\x{b:02x}" for b in frame(ACM_VALUES))
        self.g.run(f"""cat >/var/tmp/acm-sensor <<'EOF'
exec 2>/dev/null
rm -f /run/acm-tick && mkfifo /run/acm-tick && exec 3<>/run/acm-tick
while :; do
  [ -c /dev/ttyGS0 ] && {{ stty raw -echo && while printf '{data}'; do read -t {FRAME_PERIOD} -u 3; done; }} <>/dev/ttyGS0 >&0
  read -t 0.2 -u 3
done
EOF
modprobe dummy_hcd""")
        rows = int(self.sh("row_count /var/log/dustlog/port-200.log"))
        self.acm_plug()
        self.sh("test \"$(readlink /dev/dustsensor)\" = ttyACM0")
        driver = self.sh("basename \"$(readlink /sys/class/tty/ttyACM0/device/driver)\"")
        expect(driver == "cdc_acm", "the driver of ttyACM0: " + driver)
        self.check_rows(200, ACM_VALUES, rows + 2)
        # The USB device behind ttyACM0 (its interface's parent), whose
        # disconnect the hub driver reports.
        device = self.sh("basename \"$(dirname \"$(readlink -f /sys/class/tty/ttyACM0/device)\")\"")

        # Unplugged, as a sensor pulled out sends nothing more.
        self.g.run("systemctl stop acm-sensor")
        cursor = self.sh("journal_cursor")
        self.g.run("modprobe -r g_serial")
        self.sh("wait_until 10 sh -c 'systemctl show -p ExecMainStatus dustlog@200 | grep -qx ExecMainStatus=217'")
        lines = {"gone": f"usb {device}: USB disconnect",
                 "ended": "dustlog@200.service: Main process exited, code=exited, status=217",
                 "reported": "dustlog\\[[0-9]+\\]: ESynaSerError: Communication error 5: Input/output error"}
        for pattern in lines.values():
            self.sh(f"wait_until 10 journal_has '{pattern}' '{cursor}'")
        gone, ended, reported = (float(self.sh(f"journal_time '{p}' '{cursor}'")) for p in lines.values())
        delay = ended - gone
        say(f"  dustlog@200 reported the error {reported - gone:.3f} s and ended with 217 "
            f"{delay:.3f} s after the device's disconnect")
        # The bound of the USB adapter's unplug, for the same reasons.
        expect(-0.5 < delay < 3.0, f"dustlog@200 ended {delay:.3f} s after the disconnect")
        status = self.sh("unit_status dustlog@200")
        expect("SubState=auto-restart" in status, "dustlog@200 after the unplug: " + status)
        rows = int(self.sh("row_count /var/log/dustlog/port-200.log"))

        say("  plugged back")
        self.acm_plug()
        self.check_rows(200, ACM_VALUES, rows + 2)
        # Left unplugged, for a next run of this case.
        self.g.run("systemctl stop acm-sensor dustlog@200 && modprobe -r g_serial")

    def acm_plug(self):
        # The sensor first, as dustlog gives up after 11 time-outs: 5.5 s on
        # the service's clock.
        self.g.run("systemd-run --quiet --collect --unit=acm-sensor /bin/bash /var/tmp/acm-sensor")
        self.g.run(f"modprobe g_serial iSerialNumber={ACM_SERIAL}")
        # Started by the rule at once, or by the pending retry (30 s) it waits for.
        self.sh("wait_until 90 systemctl is-active dustlog@200")

    # 8. Hardening: systemd-analyze's exposure of both units, both under 2.0.
    def hardening(self):
        figures = []
        for unit in ("dustlog@100.service", "dustpub@100.service"):
            out = self.g.run(f"systemd-analyze security --no-pager {unit} | grep 'Overall exposure level'")
            figure = float(out.split(":")[1].split()[0])
            figures.append(f"{unit} {figure}")
            expect(figure < 2.0, out)
        print("  exposure: " + ", ".join(figures))

    # 7. Removal stops and disables both units and keeps the settings; purge
    # removes the settings; the logs stay.
    def removal(self):
        self.g.run("apt-get remove -y -q dustlog", timeout=300)
        for unit in ("dustlog@100", "dustpub@100"):
            state = self.g.run(f"systemctl is-active {unit}", check=False)
            expect(state.strip() in ("inactive", "unknown"), f"{unit} after apt remove: {state}")
        links = self.g.run("find /etc/systemd/system -name 'dust*@*.service'")
        expect(links == "", "enabled after apt remove: " + links)
        self.g.run("test -f /etc/dustpub/dustpub.conf")
        self.g.run("apt-get purge -y -q dustlog", timeout=300)
        self.g.run("test ! -e /etc/dustpub")
        self.sh("at_least 2 /var/log/dustlog/port-100.log && at_least 2 /var/log/dustlog/port-2.log")

    # 0. The first start on a machine that never had the log directory, from
    # a package purged and installed again; and dustpub@ started while the
    # directory is missing waits for it instead of failing.
    def first_start(self):
        self.g.run("rm -rf /var/log/private/dustlog /var/log/dustlog")
        self.sh("cd /root && apt-get install -y -q --no-install-recommends ./dustlog_*.deb", timeout=300)
        self.g.run("systemctl enable --now dustlog@100 && systemctl is-active dustlog@100")
        self.sh("wait_until 30 grep -q '^dustlog' /var/log/dustlog/port-100.log")
        self.check_rows(100, USB_VALUES, 1)
        status = self.sh("unit_status dustlog@100")
        expect("ExecMainStatus=0" in status and "ActiveState=active" in status, "dustlog@100: " + status)
        # A missing directory (as before this package made it): dustlog@100
        # cannot start, dustpub@100 waits.
        self.g.run("systemctl stop dustlog@100 && rm -rf /var/log/private/dustlog /var/log/dustlog")
        self.g.run("systemctl start --no-block dustpub@100")
        self.sh("wait_until 30 sh -c 'journalctl -b -u dustpub@100 | grep -q \"waiting for the log to appear\"'")
        self.sh("systemctl is-active dustpub@100")
        self.g.run("systemctl stop dustpub@100 dustlog@100; systemd-tmpfiles --create dustlog.conf")


def main():
    image, deb, work = (os.path.abspath(a) for a in sys.argv[1:4])
    # DUSTLOG_VM_CASES: the cases to run, in order, repeats allowed (e.g.
    # "1 2 3 4 4 4"); each needs the ones before it in the full order.
    chosen = [int(n) for n in os.environ.get("DUSTLOG_VM_CASES", "1 2 3 4 5 6 9 8 7 0").split()]
    if USB_CONTROLLER not in USB_CONTROLLERS or not set(chosen) <= set(range(10)):
        print("DUSTLOG_VM_USB is xhci or uhci, DUSTLOG_VM_CASES numbers from 0 to 9", file=sys.stderr)
        return 2
    machine = Machine(image, deb, work)
    figures = []
    status = 1
    try:
        started = time.monotonic()
        machine.start()
        cases = Cases(machine)
        cases.boot()
        figures.append(("boot", time.monotonic() - started))
        print(f"boot: {figures[-1][1]:.1f} s ({machine.accel})", flush=True)
        known = {1: ("install", cases.install), 2: ("USB adapter plugged in", cases.usb_plugged),
                 3: ("dustpub@100", cases.dustpub), 4: ("unplug and replug", cases.unplug_replug),
                 5: ("reboot", cases.reboot), 6: ("8250 UART", cases.uart), 9: ("USB CDC-ACM", cases.acm),
                 8: ("hardening", cases.hardening),
                 7: ("removal", cases.removal), 0: ("first start after purge", cases.first_start)}
        for number in chosen:
            name, case = known[number]
            started = time.monotonic()
            say(f"case {number} ({name}) ...")
            case()
            figures.append((f"case {number}", time.monotonic() - started))
            say(f"case {number} ({name}): passed in {figures[-1][1]:.1f} s")
        status = 0
    except (CaseFailed, OSError) as failure:  # OSError: QEMU's sockets reset
        print(f"FAILED: {failure!r}" if isinstance(failure, OSError) else f"FAILED: {failure}", flush=True)
        time.sleep(1)  # a QEMU that closed its monitor may still be ending
        ended = machine.qemu_ended()
        if ended:
            print(f"QEMU ended: {ended}", flush=True)
            machine.log(f"QEMU ended: {ended}")
        if "did not answer" in str(failure):
            try:
                machine.dump_guest()
            except Exception as error:
                print(f"(no dump of the guest's tasks: {error})")
        try:
            print(machine.guest.run("journalctl -b --no-pager -n 80 -u 'dust*' -u vm-subscriber -u 'prometheus*'; "
                                    "ls -la /run/dustpub/*/ /var/lib/prometheus/node-exporter/; "
                                    "ls -la /var/log/dustlog/; tail -n 20 /var/log/dustlog/*.log", timeout=30,
                                    check=False))
        except Exception as error:  # the guest may be gone
            print(f"(no journal: {error})")
        try:  # QEMU's view of the guest and its USB devices, into the host log
            machine.monitor.execute("query-status")
            machine.monitor.execute("human-monitor-command", **{"command-line": "info usb"})
        except Exception as error:
            print(f"(no answer from the QEMU monitor: {error})")
        console = os.path.join(work, "console.log")
        if os.path.exists(console):
            print("console, last lines:\n" + "".join(open(console, errors="replace").readlines()[-200:]))
    finally:
        machine.stop()
    print("times: " + ", ".join(f"{name} {seconds:.1f} s" for name, seconds in figures))
    print("bytes the guest sent to the sensor: " +
          ", ".join(f"{w.name} {w.received} ({w.connections} connections)" for w in machine.writers))
    return status


if __name__ == "__main__":
    sys.exit(main())
