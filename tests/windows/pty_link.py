# SPDX-License-Identifier: GPL-2.0-or-later
"""Two pseudo-terminals joined back to back, as a null-modem cable joins two serial ports:
what one side's program writes, the other side's reads. Prints both terminals' paths on one
line, then carries bytes until its standard input closes."""
import os
import pty
import select
import sys
import tty

masters = []
names = []
for _ in range(2):
    master, slave = pty.openpty()
    tty.setraw(slave)
    masters.append(master)
    names.append(os.ttyname(slave))
    # The terminal side stays open here too, so that a program closing it is no hang-up.
print(" ".join(names), flush=True)
while True:
    ready, _, _ = select.select(masters + [sys.stdin], [], [], 1.0)
    if sys.stdin in ready and not os.read(sys.stdin.fileno(), 1):
        break
    for i, master in enumerate(masters):
        if master in ready:
            try:
                data = os.read(master, 4096)
            except OSError:
                continue
            os.write(masters[1 - i], data)
