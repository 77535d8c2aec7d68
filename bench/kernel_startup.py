#!/usr/bin/env python3
"""Start-up of the reader from exec to its presentation picture against the
work it cannot avoid, measured in the same run: cp of the data file and
djpeg of the skin's three JPEGs. The two sides are run in turn, each run
from a clean state (no c:\\quenvora.tmp, no copy), so a change in the load
of a shared machine falls on both alike; medians are compared.

Three ratios are printed: wall time as run (each side with its own process
starts: one for the reader, four for cp and djpeg), processor time (user +
system of the children), and wall time less one bare process start per
program (the start of /bin/true, measured in the same run).

    kernel_startup.py WORK_DIR PROBE SKIN_DIR [RUNS]

WORK_DIR holds quenvora.dat; XDG_RUNTIME_DIR must point at a private
directory (drive C: of the reader lives there)."""
import os
import resource
import statistics
import glob
import shutil
import subprocess
import sys
import time

work, probe, skin = sys.argv[1:4]
runs = int(sys.argv[4]) if len(sys.argv) > 4 else 40
warmup = 3
drive_c = os.path.join(os.environ["XDG_RUNTIME_DIR"], "quenvora")
copy = os.path.join(work, "copy.dat")
sides = {
    "kernel": [[probe]],
    "cp + djpeg x3": [["cp", "quenvora.dat", "copy.dat"]]
    + [["djpeg", "-outfile", "/dev/null", os.path.join(skin, name)] for name in ("load.jpg", "presents.jpg", "end.jpg")],
    "process start": [["true"]],
}
wall = {name: [] for name in sides}
cpu = {name: [] for name in sides}
for run in range(warmup + runs):
    for name, commands in sides.items():
        # The run directory (with its c:\\quenvora.tmp) that the probe leaves.
        for leftover in glob.glob(os.path.join(drive_c, "run-*")):
            shutil.rmtree(leftover)
        if os.path.exists(copy):
            os.remove(copy)
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        for command in commands:
            subprocess.run(command, cwd=work, check=True, stdout=subprocess.DEVNULL)
        end = time.perf_counter()
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if run >= warmup:
            wall[name].append(end - start)
            cpu[name].append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)

k, p, s = (statistics.median(wall[name]) for name in sides)
kc, pc = statistics.median(cpu["kernel"]), statistics.median(cpu["cp + djpeg x3"])
print(f"medians of {runs}: kernel {k * 1000:.1f} ms, cp + djpeg x3 {p * 1000:.1f} ms: ratio {k / p:.2f}; "
      f"processor time {kc * 1000:.1f} / {pc * 1000:.1f} ms: {kc / pc:.2f}; "
      f"less process starts ({s * 1000:.2f} ms each): {(k - s) / (p - 4 * s):.2f}")
