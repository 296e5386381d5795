#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Runs every download, read and verify benchmark against the virtual calculator; one table.

Each row: the scenario; the limit computed from that very run; the measured time as median
(min-max, runs); their ratio; the client's processor time (user + system, from wait4) and its
share of the measured time; the client's peak resident memory. The runs of the scenarios
alternate, so that a change in the machine's load falls on all of them alike; a row through the
device agent runs beside the `--classic` row it replaces.

The limit of a `--classic` download: the bytes the calculator's line trace counted both ways at
10 bits a byte, the page-programming time of every page (the page loader programs a page before
it answers it, and the host waits for that answer), the 1 ms and 10 ms pauses of the connection,
where the line stays open after the reset the client's silence and probes after the last page
(which the loader does not answer) and the tenth of a second that closing drains, and for a held
line the delay once per turn (a run of the calculator's bytes the host waits for).

The limit through the device agent, which the line trace is read for as the exchange it is:
- every byte both ways at 10 bits a byte, except the agent's 'Y' answers that travel while the
  host's next write frame is on the line (the line carries both ways at once, and the host keeps
  two write frames on their way): those cost nothing that the host's bytes do not already;
- programming only where nothing else can go on meanwhile: the agent programs a page while it
  receives the next frame, so of a run of write frames only the last page's programming stands
  alone (and a page's programming, its 'Y' and the held line beyond one frame's line time, which
  a slower flash or a longer delay would add per page); the clearing of the non-volatile bit at
  the first 'B' and its setting at the go-ahead are waited for, one flash command each;
- the held line's delay once per turn: every run of the calculator's bytes that the host waits
  for, that is every run but the overlapped 'Y's (a read's 512 page frames are one run);
- the connection's 1 ms and 10 ms pauses, and at the end the drain of a tenth of a second where
  the line stays open: after a read or a comparison the calculator is back in its monitor on
  both channels; after a write's reset only on a pseudo-terminal.
The agent's own work (a CRC-32 of 128 KiB, the sums of the pages) is not in the limit: it counts
against the ratio, and the line below the table gives the CRC-32's time from the trace.

Called by scripts/bench.sh with the build's bin directory.
"""

import argparse
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

BAUD = 115200
PAGES = 512
IMAGE_SIZE = PAGES * 256
# The connection's 1 ms and 10 ms pauses; after the last page of a full image, which the page
# loader never answers, half a second of silence and then a quarter of a second for the answer to
# each probe for lost bytes (two, or one where the page leaves no byte for a second: the client
# then says the page "could not be confirmed"); and the drain when the channel closes, which
# reads until 100/1024 s pass in silence. On the emulator pipe the calculator's reset closes the
# pipe at once, which ends them all; a serial line stays open through them.
PAUSES_S = 0.001 + 0.010
DRAIN_S = 100 / 1024
LAST_PAGE_SILENCE_S = 0.512
PROBE_WAIT_S = 0.256
UNCONFIRMED = b"could not be confirmed"


def classic_last_wait(kind, probes):
    return 0.0 if kind == "pipe" else LAST_PAGE_SILENCE_S + probes * PROBE_WAIT_S + DRAIN_S


# A write through the agent ends with its answer to the go-ahead and the reset: no wait for
# silence, only the drain where the line stays open after the reset.
AGENT_WRITE_LAST_WAIT_S = {"pipe": 0.0, "pty": DRAIN_S}
START_LIMIT_S = 10.0
SESSION_LIMIT_S = 120.0
READ_LIMIT_S = 120.0
# The pages that differ in the "10 pages differ" rows: spread over the flash, the first and the
# last included.
CHANGED_PAGES = (0, 57, 113, 170, 227, 284, 341, 398, 455, 511)

TRACE_LINE = re.compile(r"^\+\s*([0-9.]+)\s*ms\s+(\S+)((?:\s+[0-9A-Fa-f]{2})*)\s*$")
# The arrows of tilmo-sim's trace: from the host, and to it.
FROM_HOST = ">"
TO_HOST = "<"
# An agent frame from the host: A5 5A, the command, its body, a CRC-16 and four zeros.
FRAME_START = (0xA5, 0x5A)
FRAME_BYTES = {ord("W"): 2 + 1 + 4 + 256 + 2 + 4, ord("F"): 2 + 1 + 4 + 2 + 2 + 4}
COMMAND_BYTES = 2 + 1 + 4 + 2 + 4
WRITES = (ord("W"), ord("F"))
AGENT_HELLO = [ord("A"), ord("1")]
REPLY_Y = 0x59
Y_BYTES = 3


class Failure(Exception):
    pass


class Run:
    """One measured run of a scenario."""

    def __init__(self, measured, limit=None, cpu=None, rss_kib=None, extra=None):
        self.measured = measured
        self.limit = limit
        self.cpu = cpu
        self.rss_kib = rss_kib
        self.extra = extra or {}


def wait4(process, timeout):
    """Waits for a child started by Popen; its exit code and rusage."""
    deadline = time.monotonic() + timeout
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid == process.pid:
            process.returncode = os.waitstatus_to_exitcode(status)
            return process.returncode, usage
        if time.monotonic() > deadline:
            process.kill()
            pid, status, usage = os.wait4(process.pid, 0)
            process.returncode = os.waitstatus_to_exitcode(status)
            raise Failure(f"{process.args[0]} did not end within {timeout} s")
        time.sleep(0.002)


def cpu_of(usage):
    return usage.ru_utime + usage.ru_stime


def trace_lines(path):
    """A line trace as (seconds since the line before, arrow, bytes), in order."""
    lines = []
    with open(path, encoding="ascii", errors="replace") as trace:
        for line in trace:
            match = TRACE_LINE.match(line.rstrip("\n"))
            if match:
                lines.append((float(match.group(1)) / 1000, match.group(2),
                              [int(x, 16) for x in match.group(3).split()]))
    if not lines:
        raise Failure(f"no bytes in the line trace {path}")
    return lines


def agent_frames(lines):
    """The commands of the host's agent frames, each with the index of the trace line it starts
    in: the host's bytes after the agent's "A1", cut into frames by their lengths."""
    frames = []
    pending = []
    started = False
    seen = []
    for index, (_, arrow, data) in enumerate(lines):
        if arrow == TO_HOST and not started:
            seen = (seen + data)[-2:]
            started = seen == AGENT_HELLO
            continue
        if arrow != FROM_HOST or not started:
            continue
        pending += [(index, byte) for byte in data]
        while len(pending) >= 3:
            if (pending[0][1], pending[1][1]) != FRAME_START:
                pending.pop(0)
                continue
            length = FRAME_BYTES.get(pending[2][1], COMMAND_BYTES)
            if len(pending) < length:
                break
            frames.append((pending[0][0], pending[2][1]))
            del pending[:length]
    return frames


class TraceCounts:
    """What a line trace holds, for the limit: the bytes from the host and to it; the runs of
    the calculator's bytes the host waits for (turns); for the agent, the bytes of its 'Y'
    answers that travel under the host's write frames, the lengths of the runs of write frames,
    and the commands the host sent. Also the time the entries close, in seconds: those of the
    host's bytes (from the calculator's last bytes to the host's next: the host's turn) and the
    calculator's (from the host's bytes to the calculator's answer, line time included).

    The trace is written as the bytes pass, from both ends, and a host's answer is now and then
    written just before the bytes it answers: behind a held line of `latency_ms`, a line of the
    calculator's bytes that comes that long or longer after the one before it is a turn of its
    own even where no host line lies between them (where the calculator's answer is split by
    the host's line written inside it, it counts twice: one held line too many in the limit)."""

    def __init__(self, lines, latency_ms=0):
        self.from_host = sum(len(d) for _, a, d in lines if a == FROM_HOST)
        self.to_host = sum(len(d) for _, a, d in lines if a == TO_HOST)
        self.host_wait = sum(t for t, a, _ in lines if a == FROM_HOST)
        self.calculator_wait = sum(t for t, a, _ in lines if a == TO_HOST)
        frames = agent_frames(lines)
        self.commands = [chr(command) for _, command in frames]
        starts = {}
        for index, command in frames:
            starts.setdefault(index, []).append(command)
        # Runs: consecutive lines of one arrow; a host run keeps the frames that start in it.
        runs = []
        for index, (delta, arrow, data) in enumerate(lines):
            apart = arrow == TO_HOST and latency_ms > 0 and delta * 1000 >= latency_ms
            if not runs or runs[-1][0] != arrow or apart:
                runs.append([arrow, [], []])
            runs[-1][1] += data
            runs[-1][2] += starts.get(index, [])
        # The frames of the host's runs on either side of each run.
        before, after = [None] * len(runs), [None] * len(runs)
        last = None
        for place, run in enumerate(runs):
            before[place] = last
            last = run[2] if run[0] == FROM_HOST else last
        last = None
        for place in reversed(range(len(runs))):
            after[place] = last
            last = runs[place][2] if runs[place][0] == FROM_HOST else last
        self.turns = 0
        self.overlapped = 0
        only_y = [run[0] == TO_HOST and len(run[1]) % Y_BYTES == 0
                  and all(run[1][i] == REPLY_Y for i in range(0, len(run[1]), Y_BYTES))
                  for run in runs]
        for place, (arrow, data, _) in enumerate(runs):
            if arrow != TO_HOST:
                continue
            # A 'Y' after a write frame, with the next write frame or the next 'Y' behind it:
            # it came while a frame sent ahead was still on the line.
            next_y = place + 1 < len(runs) and only_y[place + 1]
            if (only_y[place] and before[place] and any(c in WRITES for c in before[place])
                    and (next_y or (after[place] and after[place][0] in WRITES))):
                self.overlapped += len(data)
            else:
                self.turns += 1
        self.write_runs = []
        previous = None
        for _, command in frames:
            if command in WRITES:
                if previous in WRITES:
                    self.write_runs[-1] += 1
                else:
                    self.write_runs.append(1)
            previous = command


def trace_counts(path, latency_ms=0):
    return TraceCounts(trace_lines(path), latency_ms)


def agent_crc_time(path):
    """The agent's CRC-32 of the flash, from its line trace: from the host's 'C' frame to the
    first byte of the answer ("K", 0x4b), the frame's line time and the held line included."""
    lines = trace_lines(path)
    check = None
    elapsed = 0.0
    for delta, arrow, data in lines:
        elapsed += delta
        if (arrow == FROM_HOST and len(data) >= 3 and tuple(data[:2]) == FRAME_START
                and data[2] == ord("C")):
            check = elapsed
        elif arrow == TO_HOST and data and data[0] == 0x4B and check is not None:
            return elapsed - check
    raise Failure(f"no CRC report in the line trace {path}")


class Measured:
    """A program started under /usr/bin/time for its peak resident memory: a child's ru_maxrss
    from wait4 also counts the memory of the process it was forked from, before its exec (here
    the bench's own), while time's child starts from time's few pages."""

    def __init__(self, args, work, **popen):
        handle, self.rss_file = tempfile.mkstemp(dir=work, prefix="rss-")
        os.close(handle)
        self.process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", self.rss_file] + args,
                                        **popen)

    def wait(self, timeout):
        """Exit status, rusage (processor time: the program's and time's own few ms) and peak
        resident memory in KiB."""
        status, usage = wait4(self.process, timeout)
        with open(self.rss_file) as rss:
            numbers = re.findall(r"^\d+$", rss.read(), re.M)
        os.unlink(self.rss_file)
        return status, usage, int(numbers[-1]) if numbers else None

    def communicate(self):
        return self.process.communicate()


class Bench:
    def __init__(self, bin_dir, work, nice=None):
        self.bin = bin_dir
        # Every program the bench starts runs at this niceness (negative: ahead of other work
        # on a shared machine; needs the right to raise priority).
        self.start = {}
        if nice is not None:
            self.start["preexec_fn"] = lambda: os.setpriority(os.PRIO_PROCESS, 0, nice)
        self.work = work
        self.runtime = os.path.join(work, "run")
        os.mkdir(self.runtime, 0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, QT_QPA_PLATFORM="offscreen")
        self.image = os.path.join(work, "os.bin")
        generator = random.Random(1234)
        self.image_bytes = bytes(generator.getrandbits(8) for _ in range(IMAGE_SIZE))
        with open(self.image, "wb") as out:
            out.write(self.image_bytes)
        # What a calculator holds when ten pages of the image differ on it.
        self.changed = os.path.join(work, "os-10-pages-changed.bin")
        changed = bytearray(self.image_bytes)
        for page in CHANGED_PAGES:
            changed[page * 256:(page + 1) * 256] = bytes(b ^ 0xFF for b in
                                                         changed[page * 256:(page + 1) * 256])
        with open(self.changed, "wb") as out:
            out.write(changed)
        self.counter = 0
        self.one_port_many = self.client_takes_many_ports()

    def program(self, name):
        return os.path.join(self.bin, name)

    def client_takes_many_ports(self):
        """Whether tilmo-cli flashes several calculators in one download command."""
        result = subprocess.run([self.program("tilmo-cli"), "--help"], capture_output=True,
                                text=True, env=self.env, timeout=30)
        return "--all" in result.stdout + result.stderr

    # The virtual calculator, as a process of its own with its line traced.
    def start_calculator(self, kind, baud=BAUD, page_ms=0, latency_ms=0, flash_in=None):
        self.counter += 1
        tag = f"{self.counter}"
        files = {n: os.path.join(self.work, f"{n}-{tag}") for n in ("flash", "trace", "out", "err")}
        if kind == "pipe":
            port = f"CV{self.counter % 100}"
            where = os.path.join(self.runtime, "tilmo", port)
            args = ["--pipe", port]
        else:
            port = os.path.join(self.work, f"calc-{tag}")
            where = port
            args = ["--pty", port]
        if baud:
            args += ["--baud", str(baud)]
        if page_ms:
            args += ["--page-ms", str(page_ms)]
        if latency_ms:
            args += ["--latency", str(latency_ms)]
        if flash_in:
            args += ["--flash-in", flash_in]
        args += ["--once", "--flash-out", files["flash"], "--trace", files["trace"],
                 "--summary", files["out"]]
        if os.path.lexists(where) and kind == "pipe":
            os.unlink(where)
        process = subprocess.Popen([self.program("tilmo-sim")] + args, env=self.env, **self.start,
                                   stdout=subprocess.DEVNULL, stderr=open(files["err"], "w"))
        deadline = time.monotonic() + START_LIMIT_S
        while not os.path.exists(where):
            if process.poll() is not None or time.monotonic() > deadline:
                raise Failure(f"tilmo-sim {' '.join(args)} did not start: "
                              + open(files["err"]).read())
            time.sleep(0.01)
        return {"process": process, "port": port, "files": files, "baud": baud, "kind": kind,
                "page_ms": page_ms, "latency_ms": latency_ms}

    def finish_calculator(self, calc, how="classic", programmed=PAGES, probes=2):
        """Waits for the session's end; checks it and the flash; the limit of the run, sim CPU
        and the trace's counts. `how`: "classic" (the page loader: every page programmed, the
        reset), "write" (through the agent: `programmed` pages, the reset with non-volatile bit 1
        set), "read" (a read or a comparison through the agent of a calculator whose flash has
        no bit set: nothing programmed, no bit set, the host's close after the agent's reset).
        The flash must be the image in the end. `probes`: the classic client's probes after the
        last page."""
        _, usage = wait4(calc["process"], READ_LIMIT_S if how == "read" else SESSION_LIMIT_S)
        files = calc["files"]
        lines = open(files["out"]).read().split()
        summary = json.loads(lines[-1]) if lines else {}
        bits = summary.get("nvm_bits", 0)
        if how == "read":
            ended_right = (summary.get("ended_by") == "closed"
                           and summary.get("pages_programmed") == 0 and bits == 0)
        elif how == "write":
            ended_right = (summary.get("ended_by") == "reset"
                           and summary.get("pages_programmed") == programmed and bits & 2)
        else:
            ended_right = (summary.get("ended_by") == "reset"
                           and summary.get("pages_programmed") == PAGES)
        if not ended_right:
            raise Failure(f"session ({how}, {programmed} pages): {summary} "
                          + open(files["err"]).read())
        with open(files["flash"], "rb") as flash:
            if flash.read(IMAGE_SIZE) != self.image_bytes:
                raise Failure("the flash differs from the image")
        counts = trace_counts(files["trace"], calc["latency_ms"])
        counts.crc_s = agent_crc_time(files["trace"]) if how == "write" else None
        if how == "classic":
            limit = self.classic_limit(calc, counts, probes)
        else:
            limit = self.agent_limit(calc, counts, how)
        for name in files.values():
            os.unlink(name)
        return limit, cpu_of(usage), counts

    @staticmethod
    def classic_limit(calc, counts, probes):
        limit = PAUSES_S + PAGES * calc["page_ms"] / 1000
        limit += classic_last_wait(calc["kind"], probes)
        if calc["baud"]:
            limit += (counts.from_host + counts.to_host) * 10 / calc["baud"]
        return limit + counts.turns * calc["latency_ms"] / 1000

    @staticmethod
    def agent_limit(calc, counts, how):
        """The module's docstring says what the limit through the agent holds and why."""
        page_s = calc["page_ms"] / 1000
        latency_s = calc["latency_ms"] / 1000
        byte_s = 10 / calc["baud"] if calc["baud"] else 0.0
        limit = PAUSES_S + counts.turns * latency_s
        limit += (counts.from_host + counts.to_host - counts.overlapped) * byte_s
        # A page's programming, its 'Y' and the held line, where they outlast the next frame.
        beyond_frame = max(0.0, page_s + Y_BYTES * byte_s + latency_s
                           - FRAME_BYTES[ord("W")] * byte_s)
        limit += sum(page_s + (n - 1) * beyond_frame for n in counts.write_runs)
        limit += page_s * (("B" in counts.commands) + ("G" in counts.commands))
        if how == "read":
            return limit + DRAIN_S
        return limit + AGENT_WRITE_LAST_WAIT_S[calc["kind"]]

    def client(self, ports, classic=False, extra=()):
        args = [self.program("tilmo-cli"), "download", "--quiet"] + list(extra)
        if classic:
            args.append("--classic")
        for port in ports:
            args += ["--port", port]
        return Measured(args + [self.image], self.work, env=self.env, stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE, **self.start)

    def client_download(self, kind, page_ms=0, latency_ms=0, baud=BAUD, classic=False,
                        flash_in=None, programmed=PAGES, extra=()):
        """A download of the image; through the agent unless `classic`, into a calculator that
        starts with `flash_in` (erased without it), of which `programmed` pages differ."""
        calc = self.start_calculator(kind, baud, page_ms, latency_ms, flash_in)
        start = time.monotonic()
        client = self.client([calc["port"]], classic, extra)
        status, usage, rss = client.wait(SESSION_LIMIT_S)
        took = time.monotonic() - start
        out, err = client.communicate()
        if status != 0 or b"sent in" not in out:
            raise Failure(f"tilmo-cli ended with {status}: {err.decode(errors='replace')}")
        result = (f"verified: CRC-32 0x{zlib.crc32(self.image_bytes):08X} of {PAGES} pages; "
                  f"{programmed} written, {PAGES - programmed} already equal")
        if not classic and result.encode() not in out:
            raise Failure(f"tilmo-cli download did not say \"{result}\": "
                          + out.decode(errors="replace"))
        limit, calc_cpu, counts = self.finish_calculator(
            calc, "classic" if classic else "write", programmed, 1 if UNCONFIRMED in out else 2)
        return Run(took, limit, cpu_of(usage), rss,
                   {"calculator_cpu": calc_cpu, "crc_s": counts.crc_s})

    def client_read(self, kind, latency_ms=0):
        """The whole flash read back from a calculator that holds the image, paced at 115200;
        the file the client writes must be the image."""
        calc = self.start_calculator(kind, latency_ms=latency_ms, flash_in=self.image)
        copy = os.path.join(self.work, f"copy-{self.counter}")
        start = time.monotonic()
        client = Measured([self.program("tilmo-cli"), "read", "--quiet", "--port", calc["port"],
                           copy], self.work, env=self.env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, **self.start)
        status, usage, rss = client.wait(READ_LIMIT_S)
        took = time.monotonic() - start
        out, err = client.communicate()
        if status != 0:
            raise Failure(f"tilmo-cli read ended with {status}: {err.decode(errors='replace')}")
        with open(copy, "rb") as copied:
            if copied.read() != self.image_bytes:
                raise Failure("the copy read back differs from the image")
        os.unlink(copy)
        limit, calc_cpu, counts = self.finish_calculator(calc, "read")
        return Run(took, limit, cpu_of(usage), rss,
                   {"calculator_cpu": calc_cpu, "turns": counts.turns})

    def client_verify(self, kind):
        """`verify` of the image against a calculator that holds it."""
        calc = self.start_calculator(kind, flash_in=self.image)
        start = time.monotonic()
        client = Measured([self.program("tilmo-cli"), "verify", "--quiet", "--port", calc["port"],
                           self.image], self.work, env=self.env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, **self.start)
        status, usage, rss = client.wait(SESSION_LIMIT_S)
        took = time.monotonic() - start
        out, err = client.communicate()
        if status != 0 or b"holds" not in out:
            raise Failure(f"tilmo-cli verify ended with {status}: {out.decode(errors='replace')}"
                          f" {err.decode(errors='replace')}")
        limit, calc_cpu, _ = self.finish_calculator(calc, "read")
        return Run(took, limit, cpu_of(usage), rss, {"calculator_cpu": calc_cpu})

    def dialog_download(self):
        calc = self.start_calculator("pipe")
        process = Measured(
            [self.program("dialog_bench"), "download", calc["port"], self.image], self.work,
            env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **self.start)
        status, _, rss = process.wait(SESSION_LIMIT_S)
        out, err = process.communicate()
        figures = dict(re.findall(r"(\w+)=([0-9.]+)", out.decode()))
        if status != 0 or figures.get("ok") != "1":
            raise Failure(f"dialog_bench: {out.decode()} {err.decode(errors='replace')}")
        limit, _, _ = self.finish_calculator(calc)
        return Run(float(figures["download_s"]), limit, float(figures["cpu_s"]), rss)

    def many_at_once(self, count, classic=False):
        """`count` calculators with an erased flash, each on its own pipe, flashed at once."""
        calcs = [self.start_calculator("pipe") for _ in range(count)]
        start = time.monotonic()
        if self.one_port_many:
            clients = [self.client([c["port"] for c in calcs], classic)]
        else:
            clients = [self.client([c["port"]], classic) for c in calcs]
        usages = []
        for client in clients:
            status, usage, rss = client.wait(SESSION_LIMIT_S)
            out, err = client.communicate()
            if status != 0:
                raise Failure(f"tilmo-cli ended with {status}: {err.decode(errors='replace')}")
            usages.append((usage, rss))
        took = time.monotonic() - start
        finished = [self.finish_calculator(c, "classic" if classic else "write") for c in calcs]
        return Run(took, max(f[0] for f in finished), sum(cpu_of(u) for u, _ in usages),
                   max(r for _, r in usages),
                   {"calculator_cpu": sum(f[1] for f in finished),
                    "load": os.getloadavg()[0]})

    def in_process_unpaced(self):
        process = subprocess.run([self.program("sim_download_bench"), "--runs", "1"],
                                 capture_output=True, text=True, timeout=SESSION_LIMIT_S,
                                 **self.start)
        figures = dict(re.findall(r"(\w+)=([0-9.]+)", process.stdout))
        if process.returncode != 0 or figures.get("ok") != "1":
            raise Failure(f"sim_download_bench: {process.stdout} {process.stderr}")
        # The pages, from the loader's first "C" to the reset: no modelled wait in them.
        return Run(float(figures["pages_s"]), None, float(figures["host_pages_cpu_s"]), None,
                   {"calculator_cpu": float(figures["calculator_cpu_s"]),
                    "host_cpu": float(figures["host_cpu_s"])})

    def round_trips(self):
        """The machine's own cost of 512 page turns between two bare processes, beyond the
        line's time: one run each over a socket pair and over a pseudo-terminal."""
        process = subprocess.run([self.program("round_trip_bench"), "--runs", "1"],
                                 capture_output=True, text=True, timeout=SESSION_LIMIT_S,
                                 **self.start)
        figures = dict(re.findall(r"(\w+)=([0-9.]+)", process.stdout))
        if process.returncode != 0 or figures.get("ok") != "1":
            raise Failure(f"round_trip_bench: {process.stdout} {process.stderr}")
        return float(figures["pipe_s"]), float(figures["pty_s"])

    def refresh(self, count):
        process = Measured([self.program("dialog_bench"), "refresh", str(count)], self.work,
                           env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           **self.start)
        status, _, rss = process.wait(120)
        out, _ = process.communicate()
        if status != 0:
            raise Failure("dialog_bench refresh failed")
        walls = [float(x) for x in re.search(r"refresh_s=(\S+)", out.decode()).group(1).split(",")]
        cpus = [float(x) for x in re.search(r"cpu_s=(\S+)", out.decode()).group(1).split(",")]
        return [Run(w, None, c, rss) for w, c in zip(walls, cpus)]

    def idle(self, seconds):
        process = Measured([self.program("dialog_bench"), "idle", str(seconds)], self.work,
                           env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           **self.start)
        status, _, rss = process.wait(seconds + 60)
        out, _ = process.communicate()
        figures = dict(re.findall(r"(\w+)=([0-9.]+)", out.decode()))
        if status != 0:
            raise Failure("dialog_bench idle failed")
        return Run(float(figures["idle_s"]), None, float(figures["cpu_s"]), rss)


def seconds_text(value):
    if value is None:
        return "-"
    return f"{value:.3f} s" if value >= 0.1 else f"{value * 1000:.2f} ms"


def row(name, runs):
    measured = [r.measured for r in runs]
    median = statistics.median(measured)
    limits = [r.limit for r in runs if r.limit is not None]
    limit = statistics.median(limits) if limits else None
    ratio = f"{median / limit:.3f}" if limit else "-"
    cpus = [r.cpu for r in runs if r.cpu is not None]
    cpu = statistics.median(cpus) if cpus else None
    cpu_text = "-"
    if cpus:
        share = statistics.median([r.cpu / r.measured for r in runs if r.cpu is not None])
        cpu_text = f"{seconds_text(cpu)} ({share * 100:.2f} %)"
    rss = [r.rss_kib for r in runs if r.rss_kib]
    rss_text = f"{max(rss) / 1024:.1f} MiB" if rss else "-"
    spread = (f"{seconds_text(median)} ({seconds_text(min(measured))}-"
              f"{seconds_text(max(measured))}, {len(runs)})")
    return [name, seconds_text(limit), spread, ratio, cpu_text, rss_text]


def print_table(rows):
    header = ["scenario", "limit", "measured: median (min-max, runs)", "ratio",
              "client CPU (share of wall)", "client peak RSS"]
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    line = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for cells in rows:
        print(line(cells))


def read_rounds(runs, read_runs):
    """The rounds (of `runs`) that also read the flash: `read_runs` of them, spread out."""
    count = min(max(read_runs, 0), runs)
    return {round(i * runs / count) for i in range(count)} if count else set()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="the build's bin directory")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--read-runs", type=int, default=2,
                        help="runs of each full read (some 12 s each), at most --runs")
    parser.add_argument("--idle-seconds", type=int, default=60)
    parser.add_argument("--calculators", default="8,32",
                        help="how many calculators at once, one row each (comma-separated)")
    parser.add_argument("--only", action="append",
                        help="only the scenarios whose name holds this text (repeatable)")
    parser.add_argument("--nice", type=int, help="run every program at this niceness")
    args = parser.parse_args()
    counts = [int(n) for n in args.calculators.split(",") if n]

    # The calculators' line traces, flash files and the image live in memory where the machine
    # has it: the disk's writeback of one run's files would otherwise fall into the next run.
    memory = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    work = tempfile.mkdtemp(prefix="tilmo-bench-", dir=memory)
    try:
        bench = Bench(args.bin, work, args.nice)
        one_cli = "one tilmo-cli" if bench.one_port_many else "{count} tilmo-cli"
        many = {(count, classic): (f"{count} at once, pipe, paced ({one_cli.format(count=count)})"
                                   + (", --classic" if classic else ", agent"))
                for count in counts for classic in (True, False)}
        reads = {"pipe": "pipe, 115200, agent full read", "pty": "pty, 115200, agent full read",
                 "latency": "pipe, 115200, latency 16 ms, agent full read"}
        held, changed = bench.image, bench.changed
        write = bench.client_download
        scenarios = [
            ("pipe, 115200, page-ms 0, --classic", lambda: write("pipe", classic=True)),
            ("pipe, 115200, page-ms 0, agent, new image", lambda: write("pipe")),
            ("pty, 115200, page-ms 0, --classic", lambda: write("pty", classic=True)),
            ("pty, 115200, page-ms 0, agent, new image", lambda: write("pty")),
            ("pipe, 115200, page-ms 6, --classic", lambda: write("pipe", 6, classic=True)),
            ("pty, 115200, page-ms 6, --classic", lambda: write("pty", 6, classic=True)),
            ("pipe, 115200, page-ms 6, latency 4 ms, --classic",
             lambda: write("pipe", 6, 4, classic=True)),
            ("pipe, 115200, page-ms 6, latency 4 ms, agent, new image",
             lambda: write("pipe", 6, 4)),
            ("pipe, 115200, --classic, image held",
             lambda: write("pipe", classic=True, flash_in=held)),
            ("pipe, 115200, agent, image held", lambda: write("pipe", flash_in=held, programmed=0)),
            ("pipe, 115200, agent, 10 pages differ",
             lambda: write("pipe", flash_in=changed, programmed=len(CHANGED_PAGES))),
            ("pty, 115200, agent, image held", lambda: write("pty", flash_in=held, programmed=0)),
            ("pty, 115200, agent, 10 pages differ",
             lambda: write("pty", flash_in=changed, programmed=len(CHANGED_PAGES))),
            ("pipe, 115200, verify, image held", lambda: bench.client_verify("pipe")),
            ("pty, 115200, verify, image held", lambda: bench.client_verify("pty")),
            (reads["pipe"], lambda: bench.client_read("pipe")),
            (reads["pty"], lambda: bench.client_read("pty")),
            (reads["latency"], lambda: bench.client_read("pipe", latency_ms=16)),
            ("pipe, unpaced (process), --classic", lambda: write("pipe", baud=0, classic=True)),
            ("pipe, unpaced (process), agent, new image", lambda: write("pipe", baud=0)),
            ("pipe, unpaced, pages only (in-process, classic)", bench.in_process_unpaced),
            ("dialog, pipe, 115200, page-ms 0", bench.dialog_download),
            ("pipe, 115200, latency 1 ms, --classic",
             lambda: write("pipe", latency_ms=1, classic=True)),
            ("pipe, 115200, latency 4 ms, --classic",
             lambda: write("pipe", latency_ms=4, classic=True)),
            ("pipe, 115200, latency 16 ms, --classic",
             lambda: write("pipe", latency_ms=16, classic=True)),
        ] + [(name, lambda count=count, classic=classic: bench.many_at_once(count, classic))
             for (count, classic), name in many.items()]
        if args.only:
            scenarios = [(name, run) for name, run in scenarios
                         if any(part in name for part in args.only)]
        reading = read_rounds(args.runs, args.read_runs)
        floors = {"pipe": [], "pty": []}
        load_before = os.getloadavg()
        started = time.monotonic()
        results = {name: [] for name, _ in scenarios}
        for run in range(args.runs):
            for name, scenario in scenarios:
                if name in reads.values() and run not in reading:
                    continue
                results[name].append(scenario())
            pipe_floor, pty_floor = bench.round_trips()
            floors["pipe"].append(pipe_floor)
            floors["pty"].append(pty_floor)
            print(f"bench: run {run + 1} of {args.runs} done after "
                  f"{time.monotonic() - started:.0f} s", file=sys.stderr, flush=True)
        results = {name: runs for name, runs in results.items() if runs}
        if not args.only:
            refresh_runs = bench.refresh(max(args.runs, 5) * 4)
            idle_run = bench.idle(args.idle_seconds)
        load_after = os.getloadavg()

        rows = [row(name, results[name]) for name, _ in scenarios if name in results]
        if not args.only:
            rows.append(row("one connection-list refresh (dialog)", refresh_runs))
            rows.append(row(f"dialog idle {args.idle_seconds} s", [idle_run]))
        print(f"load average before {load_before[0]:.2f}, after {load_after[0]:.2f} "
              f"({os.cpu_count()} processors); {time.monotonic() - started:.0f} s in all"
              + (f"; programs at niceness {args.nice}" if args.nice is not None else ""))
        print_table(rows)
        print_notes(results, floors, many, reads)
    except Failure as failure:
        print(f"bench: {failure}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


def print_notes(results, floors, many, reads):
    """The lines below the table, each where the rows it needs were run."""
    have = lambda *names: all(name in results for name in names)
    median = lambda name, key=lambda r: r.measured: statistics.median(
        key(r) for r in results[name])
    one_names = {True: "pipe, 115200, page-ms 0, --classic",
                 False: "pipe, 115200, page-ms 0, agent, new image"}
    for (count, classic), name in many.items():
        if not have(name):
            continue
        one_name = one_names[classic]
        calc_cpu = median(name, lambda r: r.extra["calculator_cpu"])
        cpu = median(name, lambda r: r.cpu)
        rss = max(r.rss_kib for r in results[name] if r.rss_kib)
        parts = [f"{name}:"]
        if have(one_name):
            parts.append(f"{median(name) / median(one_name):.3f} of one calculator's time;")
        parts.append(f"client CPU {cpu / count * 1000:.2f} ms a calculator,")
        parts.append(f"peak RSS {rss / 1024:.1f} MiB")
        rss_one = [r.rss_kib for r in results.get(one_name, []) if r.rss_kib]
        if rss_one and count > 1:
            parts.append(f"({(rss - max(rss_one)) / (count - 1):.0f} KiB a calculator beyond "
                         f"one's {max(rss_one) / 1024:.1f} MiB);")
        else:
            parts[-1] += ";"
        parts.append(f"the calculators' processor time {calc_cpu:.2f} s in all, "
                     f"{calc_cpu / median(name) / os.cpu_count() * 100:.0f} % of the machine's "
                     f"{os.cpu_count()} processors over the run; load average "
                     f"{median(name, lambda r: r.extra['load']):.1f} at its end")
        print(" ".join(parts))
    one_name = one_names[True]
    if have(one_name):
        one = median(one_name)
        for latency in (1, 4, 16):
            name = f"pipe, 115200, latency {latency} ms, --classic"
            if have(name):
                print(f"latency {latency} ms, --classic: {(median(name) - one) / latency:.3f} s "
                      f"more per ms")
    for name in ("pipe, unpaced (process), --classic", "pipe, unpaced (process), agent, new image",
                 "pipe, unpaced, pages only (in-process, classic)"):
        if have(name):
            calc = median(name, lambda r: r.extra["calculator_cpu"])
            print(f"{name}: calculator CPU {calc * 1000:.1f} ms")
    if have("pipe, unpaced, pages only (in-process, classic)"):
        host = median("pipe, unpaced, pages only (in-process, classic)",
                      lambda r: r.extra["host_cpu"])
        print(f"pipe, unpaced (in-process, classic): host CPU for the whole download "
              f"{host * 1000:.1f} ms")
    # The agent's own work, beside the ratio rather than in its limit: its CRC-32 of the flash
    # before the go-ahead, and what a write through it costs beyond the classic one.
    for name, classic in (("pipe, 115200, page-ms 0, agent, new image",
                           "pipe, 115200, page-ms 0, --classic"),
                          ("pty, 115200, page-ms 0, agent, new image",
                           "pty, 115200, page-ms 0, --classic"),
                          ("pipe, 115200, page-ms 6, latency 4 ms, agent, new image",
                           "pipe, 115200, page-ms 6, latency 4 ms, --classic")):
        if have(name):
            crc = median(name, lambda r: r.extra["crc_s"])
            more = (f"; {median(name) - median(classic):+.2f} s against --classic"
                    if have(classic) else "")
            print(f"{name}: from the host's 'C' to the agent's 'K' {crc * 1000:.1f} ms, the "
                  f"agent's CRC-32 of 128 KiB on the emulated core with the frame's line time "
                  f"(counted in the measured time, not in the limit){more}")
    channel = {"pipe": "socket pair", "pty": "pseudo-terminal"}
    # What the download takes beyond its limit, beside what two bare processes that do nothing
    # but turn 512 pages over the same kind of channel take beyond the line's time.
    for kind in ("pipe", "pty"):
        name = f"{kind}, 115200, page-ms 0, --classic"
        if have(name):
            excess = statistics.median(r.measured - r.limit for r in results[name])
            floor = statistics.median(floors[kind])
            print(f"{name}: {excess * 1000:.0f} ms beyond the limit; 512 page turns between two "
                  f"bare processes over a {channel[kind]} take {floor * 1000:.0f} ms beyond the "
                  f"line's time on this machine (median of {len(floors[kind])})")
    for name in ("pipe, 115200, page-ms 0, --classic", "pty, 115200, page-ms 0, --classic",
                 "pipe, 115200, page-ms 0, agent, new image",
                 "pty, 115200, page-ms 0, agent, new image"):
        if have(name):
            calc = median(name, lambda r: r.extra["calculator_cpu"])
            share = calc / median(name)
            print(f"{name}: calculator CPU {calc * 1000:.0f} ms ({share * 100:.2f} % of wall)")
    # A read through the agent turns the line a few times only: its excess over the limit is the
    # agent's pace of sending and the start, not the machine's cost of a turn.
    for name in reads.values():
        if have(name):
            excess = statistics.median(r.measured - r.limit for r in results[name])
            calc = median(name, lambda r: r.extra["calculator_cpu"])
            turns = median(name, lambda r: r.extra["turns"])
            print(f"{name}: {excess:.3f} s beyond the limit over {turns:.0f} turns of the line; "
                  f"calculator CPU {calc:.2f} s")


if __name__ == "__main__":
    sys.exit(main())
