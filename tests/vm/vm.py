#!/usr/bin/env python3
"""Boots Debian's kernel under qemu (TCG) with the host's root shared read-only,
runs one scenario as root inside and returns its exit status.

  vm.py --cache DIR --source DIR [--env NAME=VALUE]... [--timeout S] SCENARIO

The scenario (bash, run in the guest) declares its devices in comment lines:
  # vm-device: usb|sd|sata|nvme|virtio ID SIZE [readonly] [bad-read=SECTOR,...]
  #            [bad-write=SECTOR,...] [model=TEXT] [serial=TEXT]
  #            [random]        (the image filled with pseudo-random bytes)
  #            [format=vfat|exfat]   (a file system made on the host, no table)
  #            [bps=N] [iops=N]      (a slow medium: qemu's throttle filter)
  #            [bps-read=N] [bps-write=N] [iops-read=N] [iops-write=N]  (each way its own limit)
  #            [unplugged]           (only its drive: the guest plugs it in by QMP)
  #            [wrap=SIZE] [limbo=SIZE]  (a counterfeit: the image is the fault file
  #                                   system's, tests/faultfs, that keeps only SIZE
  #                                   bytes, wrapping or losing what goes past)
  # vm-timeout: SECONDS        (the limit of the whole run, boot included)
Every image is a sparse file made here and unlinked before qemu starts (qemu
reads it through an inherited descriptor), so that nothing is left behind
even when this process is killed; qemu dies with it (PR_SET_PDEATHSIG).
The guest asks for hot-plug with lines "@@VM-QMP <json>" on its console.
Exit status: the scenario's (0 passed, 1 failed), 77 skipped, 1 when the VM
does not boot, hangs or qemu stops before the scenario ends.
"""
import argparse
import ctypes
import json
import os
import queue
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import uuid

SKIP = 77
SIZE_UNITS = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}


class Skip(Exception):
    pass


def say(text):
    print(text, flush=True)


def parse_size(text):
    unit = SIZE_UNITS.get(text[-1:].upper())
    return int(text[:-1]) * unit if unit else int(text)


def parse_scenario(path):
    devices, timeout = [], None
    with open(path, encoding="utf-8") as scenario:
        for line in scenario:
            words = line.split()
            if len(words) >= 2 and words[0] == "#" and words[1] == "vm-device:":
                kind, ident, size = words[2:5]
                options = {"readonly": False}
                for word in words[5:]:
                    key, _, value = word.partition("=")
                    options[key] = value if value else True
                devices.append((kind, ident, parse_size(size), options))
            elif len(words) == 3 and words[:2] == ["#", "vm-timeout:"]:
                timeout = int(words[2])
    return devices, timeout


def blockdev(ident, descriptor, options):
    """The node qemu's device reads: raw over the image, through blkdebug
    when sectors must fail (raw raises the read_aio/write_aio events)."""
    image = {"driver": "file", "filename": f"/dev/fd/{descriptor}"}
    rules = []
    for key, event in (("bad-read", "read_aio"), ("bad-write", "write_aio")):
        if key in options:
            for sector in str(options[key]).split(","):
                rules.append({"event": event, "sector": int(sector), "errno": 5, "once": False})
    if rules:
        image = {"driver": "blkdebug", "inject-error": rules, "image": image}
    node = {"driver": "raw", "node-name": f"{ident}-drv", "file": image}
    if options["readonly"]:
        node["read-only"] = True
    args = []
    throttles = {"bps": "bps-total", "iops": "iops-total", "bps-read": "bps-read", "bps-write": "bps-write",
                 "iops-read": "iops-read", "iops-write": "iops-write"}
    if any(key in options for key in throttles):
        limits = "".join(f",x-{limit}={options[key]}" for key, limit in throttles.items() if key in options)
        args += ["-object", f"throttle-group,id={ident}-group{limits}"]
        node["node-name"] = f"{ident}-raw"
        node = {"driver": "throttle", "node-name": f"{ident}-drv", "throttle-group": f"{ident}-group", "file": node}
    return args + ["-blockdev", json.dumps(node)]


def prepare_image(path, descriptor, size, options):
    if options.get("random"):
        for offset in range(0, size, 1 << 20):
            os.pwrite(descriptor, os.urandom(min(1 << 20, size - offset)), offset)
    if options.get("format"):
        tool = {"vfat": ["mkfs.vfat", "-F", "32", "-n", "VMSTICK"], "exfat": ["mkfs.exfat", "-L", "VMSTICK"]}
        search = os.environ.get("PATH", "") + ":/usr/sbin:/sbin"
        program = shutil.which(tool[options["format"]][0], path=search)
        if not program:
            raise Skip(f"{tool[options['format']][0]} absent (paquets dosfstools, exfatprogs)")
        subprocess.run([program] + tool[options["format"]][1:] + [path], check=True,
                       stdout=subprocess.DEVNULL)


class FakeMedium:
    """A counterfeit's image, served on the host by the fault file system
    (faultfs --image) over a medium that keeps fewer bytes than it claims.
    The daemon gets SIGTERM, and unmounts, when this process dies."""

    def __init__(self, daemon, name, ident, size, options):
        if not daemon or not os.path.exists(daemon):
            raise Skip("le démon du système de fichiers défaillant (faultfs) manque")
        if not os.access("/dev/fuse", os.R_OK | os.W_OK) or os.geteuid() != 0:
            raise Skip("un faux périphérique demande root et /dev/fuse (système de fichiers FUSE)")
        self.state = tempfile.mkdtemp(prefix=f"{name}-{ident}-")
        self.drive = os.path.join(self.state, "drive")
        os.mkdir(self.drive)
        medium = f"size {size}\n" + "".join(
            f"{key} {parse_size(options[key])}\n" for key in ("wrap", "limbo") if key in options)
        with open(os.path.join(self.state, "medium"), "w", encoding="utf-8") as out:
            out.write(medium)
        open(os.path.join(self.state, "control"), "w").close()
        log = open(os.path.join(self.state, "daemon.log"), "w")
        self.daemon = subprocess.Popen([daemon, "--image", self.state, self.drive], stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=log, preexec_fn=lambda: die_with_parent(signal.SIGTERM))
        log.close()
        deadline = time.monotonic() + 30
        while not os.path.ismount(self.drive):
            if self.daemon.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError("faultfs n'a pas monté l'image : "
                                   + open(os.path.join(self.state, "daemon.log")).read())
            time.sleep(0.05)
        self.image = os.path.join(self.drive, "image")

    def close(self):
        if os.path.ismount(self.drive):
            subprocess.run(["umount", "-l", self.drive], check=False)
        try:
            self.daemon.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.daemon.kill()
            self.daemon.wait()
        shutil.rmtree(self.state, ignore_errors=True)


def device_args(kind, ident, options, controllers):
    serial = options.get("serial", f"VM-{ident.upper()}")
    drive = f"{ident}-drv"
    args = []
    if kind == "usb":
        if "xhci" not in controllers:
            controllers.add("xhci")
            args += ["-device", "qemu-xhci,id=xhci"]
        args += ["-device", f"usb-storage,bus=xhci.0,id={ident},drive={drive},removable=on,serial={serial}"]
    elif kind == "sd":
        args += ["-device", f"sdhci-pci,id={ident}-reader", "-device", f"sd-card,id={ident},drive={drive}"]
    elif kind == "sata":
        if "ahci" not in controllers:
            controllers.add("ahci")
            args += ["-device", "ahci,id=ahci"]
        model = options.get("model", "QEMU SATA DISK")
        args += ["-device", f"ide-hd,bus=ahci.{len([c for c in controllers if c.startswith('sata')])},"
                 f"id={ident},drive={drive},serial={serial},model={model}"]
        controllers.add("sata-" + ident)
    elif kind == "nvme":
        args += ["-device", f"nvme,id={ident},drive={drive},serial={serial}"]
    elif kind == "virtio":
        args += ["-device", f"virtio-blk-pci,id={ident},drive={drive},serial={serial}"]
    else:
        raise ValueError(f"unknown device kind {kind}")
    return args


def die_with_parent(signum=signal.SIGKILL):
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signum)  # PR_SET_PDEATHSIG


class Qmp:
    def __init__(self, name):
        self.name = name
        self.sock = None
        self.file = None

    def command(self, text):
        if self.sock is None:
            self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.sock.settimeout(30)
            self.sock.connect("\0" + self.name)
            self.file = self.sock.makefile("rw", encoding="utf-8")
            self.file.readline()  # greeting
            self.send('{"execute":"qmp_capabilities"}')
        return self.send(text)

    def send(self, text):
        self.file.write(text + "\n")
        self.file.flush()
        while True:
            reply = json.loads(self.file.readline())
            if "return" in reply or "error" in reply:
                return reply

    def close(self):
        if self.sock:
            self.sock.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cache", required=True)
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE, exported in the guest")
    parser.add_argument("--source", required=True)
    parser.add_argument("--timeout", type=int, default=300)
    parser.add_argument("--kernel", help="another kernel image (tests of the harness)")
    parser.add_argument("--faultfs", help="the fault file system's daemon, for counterfeit drives")
    parser.add_argument("scenario")
    args = parser.parse_args()

    ready = os.path.join(args.cache, "ready")
    if not os.path.exists(ready):
        reason_file = os.path.join(args.cache, "skip-reason")
        reason = open(reason_file, encoding="utf-8").read().strip() if os.path.exists(reason_file) \
            else "noyau de la VM non préparé (tests/vm/prepare.sh)"
        say(f"SKIP: {reason}")
        return SKIP
    scenario, source = (os.path.abspath(p) for p in (args.scenario, args.source))
    words = [scenario, source] + args.env
    if any(any(c.isspace() for c in word) for word in words) or any("=" not in e for e in args.env):
        say("ÉCHEC : un chemin contient une espace, que la ligne du noyau ne peut pas porter")
        return 1
    devices, timeout = parse_scenario(scenario)
    timeout = timeout or args.timeout

    name = f"disktest-vm-{uuid.uuid4().hex[:12]}"
    say(f"VM {name}: {os.path.basename(scenario)}, limite {timeout} s")
    descriptors, command, fakes = [], [], []
    try:
        return run(args, name, scenario, source, devices, timeout, descriptors, command, fakes)
    finally:
        for fake in fakes:
            fake.close()


def run(args, name, scenario, source, devices, timeout, descriptors, command, fakes):
    controllers = set()
    with tempfile.TemporaryDirectory(prefix=name + "-") as folder:
        for kind, ident, size, options in devices:
            if "wrap" in options or "limbo" in options:
                fakes.append(FakeMedium(args.faultfs, name, ident, size, options))
                image = fakes[-1].image
                descriptor = os.open(image, os.O_RDWR | os.O_CLOEXEC)
                prepare_image(image, descriptor, size, options)
            else:
                image = os.path.join(folder, ident + ".img")
                descriptor = os.open(image, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o600)
                os.ftruncate(descriptor, size)
                prepare_image(image, descriptor, size, options)
                os.unlink(image)
            descriptors.append(descriptor)
            command += blockdev(ident, descriptor, options)
            if not options.get("unplugged"):
                command += device_args(kind, ident, options, controllers)
            elif kind == "usb" and "xhci" not in controllers:
                controllers.add("xhci")
                command += ["-device", "qemu-xhci,id=xhci"]
    # The temporary folder is gone here: the images live on through their descriptors.

    kernel = args.kernel or os.path.join(args.cache, "vmlinuz")
    modules = os.path.join(args.cache, "tree", "lib", "modules")
    append = (f"console=ttyS0 quiet loglevel=3 panic=-1 vm.run={source}/tests/vm/guest/run.sh "
              f"vm.scenario={scenario} vm.source={source} "
              + " ".join(f"vm.env.{e}" for e in args.env))
    command = [
        "qemu-system-x86_64", "-name", name, "-nodefaults", "-no-user-config", "-display", "none",
        "-no-reboot", "-accel", "tcg,thread=multi", "-cpu", "max", "-smp", "2", "-m", "1024",
        "-kernel", kernel, "-initrd", os.path.join(args.cache, "initramfs.gz"), "-append", append,
        "-serial", "stdio",
        "-chardev", f"socket,id=qmp,path={name},abstract=on,server=on,wait=off",
        "-mon", "chardev=qmp,mode=control",
        "-virtfs", "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap",
        "-virtfs", f"local,path={modules},mount_tag=modules,security_model=none,readonly=on,multidevs=remap",
    ] + command
    if os.environ.get("VM_VERBOSE"):
        say(" ".join(shlex.quote(word) for word in command))

    start = time.monotonic()
    qemu = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, pass_fds=descriptors, preexec_fn=die_with_parent)
    for descriptor in descriptors:
        os.close(descriptor)

    def stop(signum, _frame):
        qemu.kill()
        qemu.wait()
        sys.exit(128 + signum)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    lines = queue.Queue()

    def read_console():
        for raw in qemu.stdout:
            lines.put(raw.decode("utf-8", "replace").rstrip("\r\n"))
        lines.put(None)

    reader = threading.Thread(target=read_console, daemon=True)
    reader.start()
    qmp = Qmp(name)
    booted, status, failure = False, None, None
    repeated, repeats = None, 0  # qemu's own complaints come once per request
    try:
        while True:
            left = timeout - (time.monotonic() - start)
            if left <= 0:
                failure = (f"ÉCHEC : la VM n'a pas fini en {timeout} s "
                           + ("(le scénario ne s'est pas terminé)" if booted else "(elle n'a pas démarré)"))
                break
            try:
                line = lines.get(timeout=min(left, 1.0))
            except queue.Empty:
                continue
            if line is None:
                break
            if line == repeated:
                repeats += 1
                continue
            if repeats:
                say(f"vm| (la ligne précédente {repeats} fois de plus)")
            repeated, repeats = (line if line.startswith("qemu-system") else None), 0
            say(f"vm| {line}")
            marker = line.find("@@VM-")
            if marker < 0:
                continue
            word, _, rest = line[marker:].partition(" ")
            if word == "@@VM-BOOTED":
                booted = True
                say(f"-- démarrée en {time.monotonic() - start:.0f} s")
            elif word == "@@VM-QMP":
                try:
                    reply = qmp.command(rest)
                except (OSError, ValueError) as error:
                    reply = {"error": str(error)}
                say(f"-- QMP {rest} -> {json.dumps(reply)}")
            elif word == "@@VM-EXIT":
                status = int(rest.split()[0])
                break
            elif word == "@@VM-BOOT-FAILED":
                failure = f"ÉCHEC : la VM n'a pas démarré : {rest}"
                break
    finally:
        qmp.close()
        if status is not None:
            try:
                qemu.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        if qemu.poll() is None:
            qemu.kill()
        qemu.wait()
        reader.join(timeout=5)
    elapsed = time.monotonic() - start
    if status is None:
        say(failure or f"ÉCHEC : qemu s'est arrêté (code {qemu.returncode}) avant la fin du scénario")
        return 1
    say(f"-- scénario fini en {elapsed:.0f} s, code {status}")
    if status == SKIP:
        return SKIP
    return 0 if status == 0 else 1


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Skip as reason:
        say(f"SKIP: {reason}")
        sys.exit(SKIP)
