#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Runs every download benchmark against the virtual calculator and prints one table.

Each row: the scenario; the limit computed from that very run (the bytes the calculator's line
trace counted both ways at 10 bits a byte, the page-programming time of every page, the 1 ms
and 10 ms pauses of the connection, the one-second wait after the last page and the tenth of a
second of silence that closing drains where the line stays open after the reset, and for a held
line the delay once per reply); the measured time as median (min-max, runs); their ratio; the
client's processor time (user + system, from wait4) and its share of the measured time; the
client's peak resident memory. The runs of the scenarios alternate, so that a change in the
machine's load falls on all of them alike. A full read of the flash (some 91 s at 115200 baud)
runs in fewer rounds than the downloads (--read-runs), spread over them.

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

BAUD = 115200
PAGES = 512
IMAGE_SIZE = PAGES * 256
# The connection's 1 ms and 10 ms pauses; the one-second wait for a reply after the last page of
# a full image, which the loader never sends; and the drain when the channel closes, which reads
# until 100/1024 s pass in silence. On the emulator pipe the calculator's reset closes the pipe
# at once, which ends both; a serial line stays open through them.
PAUSES_S = 0.001 + 0.010
DRAIN_S = 100 / 1024
LAST_WAIT_S = {"pipe": 0.0, "pty": 1.0 + DRAIN_S}
# The verifying loader answers its last page and confirms the go-ahead: no wait for silence, only
# the drain where the line stays open after the reset.
VERIFY_LAST_WAIT_S = {"pipe": 0.0, "pty": DRAIN_S}
START_LIMIT_S = 10.0
SESSION_LIMIT_S = 120.0
# A read of the whole flash: every page twice, a command ("wXXXXXXXX,4#", 12 bytes) per word,
# each answered by the word's 4 bytes before the next goes out. The calculator stays in its
# monitor, so the client's drain at close waits out its tenth of a second on every channel.
READ_WORDS = 2 * PAGES * 256 // 4
WORD_LINE_S = 16 * 10 / BAUD
READ_LIMIT_S = 400.0

TRACE_LINE = re.compile(r"^\+\s*[0-9.]+\s*ms\s+(\S+)((?:\s+[0-9A-Fa-f]{2})*)\s*$")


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


class TraceCounts:
    """What a line trace holds: bytes from the host and to it, the writes to the host, and the
    time the entries close, in seconds: those of the host's bytes (from the calculator's last
    bytes to the host's next: the host's turn) and the calculator's (from the host's bytes to
    the calculator's answer, line time included)."""

    def __init__(self, from_host, to_host, replies, host_wait, calculator_wait):
        self.from_host = from_host
        self.to_host = to_host
        self.replies = replies
        self.host_wait = host_wait
        self.calculator_wait = calculator_wait


def trace_counts(path):
    """The TraceCounts of a line trace.

    The image, and the read commands, go from the host to the calculator: the arrow with the
    most bytes behind it is the host's, whichever way the trace draws it.
    """
    totals = {}
    lines = {}
    waits = {}
    with open(path, encoding="ascii", errors="replace") as trace:
        for line in trace:
            match = TRACE_LINE.match(line.rstrip("\n"))
            if not match:
                continue
            arrow = match.group(1)
            totals[arrow] = totals.get(arrow, 0) + len(match.group(2).split())
            lines[arrow] = lines.get(arrow, 0) + 1
            delta = re.match(r"^\+\s*([0-9.]+)", line)
            waits[arrow] = waits.get(arrow, 0.0) + float(delta.group(1)) / 1000
    if not totals:
        raise Failure(f"no bytes in the line trace {path}")
    host = max(totals, key=totals.get)
    others = [arrow for arrow in totals if arrow != host]
    return TraceCounts(totals[host], sum(totals[a] for a in others),
                       sum(lines[a] for a in others), waits[host],
                       sum(waits[a] for a in others))


def crc_time(path):
    """The calculator's CRC-32 of its flash, from its line trace: the time between its answer to
    the last page and the first byte of its report ("K", 0x4b)."""
    last_answer = None
    elapsed = 0.0
    with open(path, encoding="ascii", errors="replace") as trace:
        for line in trace:
            match = TRACE_LINE.match(line.rstrip("\n"))
            if not match:
                continue
            delta = re.match(r"^\+\s*([0-9.]+)", line)
            elapsed += float(delta.group(1)) / 1000
            data = match.group(2).split()
            if match.group(1) == "<" and data and data[0].lower() == "4b" and last_answer is not None:
                return elapsed - last_answer
            if match.group(1) == "<" and data and data[-1].lower() == "59":
                last_answer = elapsed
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
        args += ["--once", "--flash-out", files["flash"], "--trace", files["trace"]]
        if os.path.lexists(where) and kind == "pipe":
            os.unlink(where)
        process = subprocess.Popen([self.program("tilmo-sim")] + args, env=self.env, **self.start,
                                   stdout=open(files["out"], "w"), stderr=open(files["err"], "w"))
        deadline = time.monotonic() + START_LIMIT_S
        while not os.path.exists(where):
            if process.poll() is not None or time.monotonic() > deadline:
                raise Failure(f"tilmo-sim {' '.join(args)} did not start: "
                              + open(files["err"]).read())
            time.sleep(0.01)
        return {"process": process, "port": port, "files": files, "baud": baud, "kind": kind,
                "page_ms": page_ms, "latency_ms": latency_ms}

    def finish_calculator(self, calc, reading=False, verify=False):
        """Waits for the session's end; checks the flash; the limit of the run, sim CPU and the
        trace's counts. A download must end in the reset with every page programmed; a read in
        the host's close, with the flash untouched."""
        _, usage = wait4(calc["process"], READ_LIMIT_S if reading else SESSION_LIMIT_S)
        files = calc["files"]
        lines = open(files["out"]).read().split()
        summary = json.loads(lines[-1]) if lines else {}
        if reading:
            ended_right = (summary.get("ended_by") == "closed"
                           and summary.get("pages_programmed") == 0)
        else:
            ended_right = (summary.get("ended_by") == "reset"
                           and summary.get("pages_programmed") == PAGES)
        if not ended_right:
            raise Failure(f"session: {summary} {open(files['err']).read()}")
        with open(files["flash"], "rb") as flash:
            if flash.read(IMAGE_SIZE) != self.image_bytes:
                raise Failure("the flash differs from the image")
        counts = trace_counts(files["trace"])
        counts.crc_s = crc_time(files["trace"]) if verify else None
        limit = PAUSES_S + PAGES * calc["page_ms"] / 1000
        if reading:
            limit += DRAIN_S
        else:
            limit += (VERIFY_LAST_WAIT_S if verify else LAST_WAIT_S)[calc["kind"]]
        if calc["baud"]:
            limit += (counts.from_host + counts.to_host) * 10 / calc["baud"]
        limit += counts.replies * calc["latency_ms"] / 1000
        for name in files.values():
            os.unlink(name)
        counts.flash_reads = summary.get("flash_reads", 0)
        return limit, cpu_of(usage), counts

    def client(self, ports, verify=False):
        args = [self.program("tilmo-cli"), "download", "--quiet"] + (["--verify"] if verify else [])
        for port in ports:
            args += ["--port", port]
        return Measured(args + [self.image], self.work, env=self.env, stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE, **self.start)

    def client_download(self, kind, page_ms=0, latency_ms=0, baud=BAUD, verify=False):
        calc = self.start_calculator(kind, baud, page_ms, latency_ms)
        start = time.monotonic()
        client = self.client([calc["port"]], verify)
        status, usage, rss = client.wait(SESSION_LIMIT_S)
        took = time.monotonic() - start
        out, err = client.communicate()
        if status != 0 or b"sent in" not in out:
            raise Failure(f"tilmo-cli ended with {status}: {err.decode(errors='replace')}")
        if verify and b"verified: CRC-32" not in out:
            raise Failure(f"tilmo-cli --verify did not verify: {out.decode(errors='replace')}")
        limit, calc_cpu, counts = self.finish_calculator(calc, verify=verify)
        return Run(took, limit, cpu_of(usage), rss,
                   {"calculator_cpu": calc_cpu, "crc_s": counts.crc_s})

    def client_read(self, kind):
        """The whole flash read back from a calculator that holds the image, paced at 115200;
        the file the client writes must be the image."""
        calc = self.start_calculator(kind, flash_in=self.image)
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
        limit, calc_cpu, counts = self.finish_calculator(calc, reading=True)
        return Run(took, limit, cpu_of(usage), rss,
                   {"calculator_cpu": calc_cpu, "host_wait": counts.host_wait,
                    "calculator_wait": counts.calculator_wait, "words": counts.flash_reads})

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

    def many_at_once(self, count):
        calcs = [self.start_calculator("pipe") for _ in range(count)]
        start = time.monotonic()
        if self.one_port_many:
            clients = [self.client([c["port"] for c in calcs])]
        else:
            clients = [self.client([c["port"]]) for c in calcs]
        usages = []
        for client in clients:
            status, usage, rss = client.wait(SESSION_LIMIT_S)
            out, err = client.communicate()
            if status != 0:
                raise Failure(f"tilmo-cli ended with {status}: {err.decode(errors='replace')}")
            usages.append((usage, rss))
        took = time.monotonic() - start
        finished = [self.finish_calculator(c) for c in calcs]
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
                        help="runs of each full read (some 91 s each), at most --runs")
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
        many = {count: (f"{count} at once, pipe, paced (one tilmo-cli)" if bench.one_port_many
                        else f"{count} at once, pipe, paced ({count} tilmo-cli)")
                for count in counts}
        reads = {kind: f"{kind}, 115200, paced full read" for kind in ("pipe", "pty")}
        scenarios = [
            ("pipe, 115200, page-ms 0", lambda: bench.client_download("pipe")),
            ("pipe, 115200, page-ms 6", lambda: bench.client_download("pipe", page_ms=6)),
            ("pty, 115200, page-ms 0", lambda: bench.client_download("pty")),
            ("pty, 115200, page-ms 6", lambda: bench.client_download("pty", page_ms=6)),
            ("pipe, 115200, page-ms 0, --verify",
             lambda: bench.client_download("pipe", verify=True)),
            ("pty, 115200, page-ms 0, --verify",
             lambda: bench.client_download("pty", verify=True)),
            ("pipe, unpaced (process)", lambda: bench.client_download("pipe", baud=0)),
            ("pipe, unpaced, pages only (in-process)", bench.in_process_unpaced),
            ("dialog, pipe, 115200, page-ms 0", bench.dialog_download),
            ("pipe, 115200, latency 1 ms", lambda: bench.client_download("pipe", latency_ms=1)),
            ("pipe, 115200, latency 4 ms", lambda: bench.client_download("pipe", latency_ms=4)),
            ("pipe, 115200, latency 16 ms", lambda: bench.client_download("pipe", latency_ms=16)),
            (reads["pipe"], lambda: bench.client_read("pipe")),
            (reads["pty"], lambda: bench.client_read("pty")),
        ] + [(many[count], lambda count=count: bench.many_at_once(count)) for count in counts]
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
    one_name = "pipe, 115200, page-ms 0"
    for count, name in many.items():
        if not have(name):
            continue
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
    if have(one_name):
        one = median(one_name)
        for latency in (1, 4, 16):
            name = f"pipe, 115200, latency {latency} ms"
            if have(name):
                print(f"latency {latency} ms: {(median(name) - one) / latency:.3f} s more per ms")
    for name in ("pipe, unpaced (process)", "pipe, unpaced, pages only (in-process)"):
        if have(name):
            calc = median(name, lambda r: r.extra["calculator_cpu"])
            print(f"{name}: calculator CPU {calc * 1000:.1f} ms")
    if have("pipe, unpaced, pages only (in-process)"):
        host = median("pipe, unpaced, pages only (in-process)", lambda r: r.extra["host_cpu"])
        print(f"pipe, unpaced (in-process): host CPU for the whole download {host * 1000:.1f} ms")
    # The verifying loader's own work, beside the ratio rather than in its limit: the calculator's
    # CRC-32 of the flash, and what a verified download costs beyond a plain one.
    for kind in ("pipe", "pty"):
        name = f"{kind}, 115200, page-ms 0, --verify"
        if have(name):
            crc = median(name, lambda r: r.extra["crc_s"])
            plain = f"{kind}, 115200, page-ms 0"
            more = (f"; {median(name) - median(plain):+.2f} s against the plain download"
                    if have(plain) else "")
            print(f"{name}: the calculator's CRC-32 of 128 KiB took {crc * 1000:.1f} ms on the "
                  f"emulated core (counted in the measured time, not in the limit){more}")
    channel = {"pipe": "socket pair", "pty": "pseudo-terminal"}
    # What the download takes beyond its limit, beside what two bare processes that do nothing
    # but turn 512 pages over the same kind of channel take beyond the line's time.
    for kind in ("pipe", "pty"):
        name = f"{kind}, 115200, page-ms 0"
        if have(name):
            excess = statistics.median(r.measured - r.limit for r in results[name])
            floor = statistics.median(floors[kind])
            print(f"{name}: {excess * 1000:.0f} ms beyond the limit; 512 page turns between two "
                  f"bare processes over a {channel[kind]} take {floor * 1000:.0f} ms beyond the "
                  f"line's time on this machine (median of {len(floors[kind])})")
    for name in ("pipe, 115200, page-ms 0", "pty, 115200, page-ms 0"):
        if have(name):
            calc = median(name, lambda r: r.extra["calculator_cpu"])
            share = calc / median(name)
            print(f"{name}: calculator CPU {calc * 1000:.0f} ms ({share * 100:.2f} % of wall)")
    # A read turns the line once a word: its excess, a word at a time, is split by the
    # calculator's trace into the calculator's side (command to the reply's last byte, against
    # the line's 16 byte times) and the host's (that byte to the next command), and set beside
    # the bare processes' cost of a turn.
    for kind, name in reads.items():
        if not have(name):
            continue
        words = median(name, lambda r: r.extra["words"])
        excess = statistics.median(r.measured - r.limit for r in results[name])
        calc_side = median(name, lambda r: r.extra["calculator_wait"]) / words
        host_side = median(name, lambda r: r.extra["host_wait"]) / words
        cpu = median(name, lambda r: r.cpu) / words
        calc = median(name, lambda r: r.extra["calculator_cpu"])
        floor = statistics.median(floors[kind]) / PAGES
        print(f"{name}: {words:.0f} words, {excess:.2f} s beyond the limit "
              f"({excess / words * 1e6:.0f} us a word); per word the calculator's side "
              f"{calc_side * 1000:.3f} ms (the line's {WORD_LINE_S * 1000:.3f} ms), the host's "
              f"{host_side * 1000:.3f} ms; client CPU {cpu * 1e6:.0f} us a word; calculator CPU "
              f"{calc:.2f} s; a bare turn over a {channel[kind]} costs {floor * 1e6:.0f} us "
              f"beyond the line here, {floor * words:.2f} s for as many turns")


if __name__ == "__main__":
    sys.exit(main())
