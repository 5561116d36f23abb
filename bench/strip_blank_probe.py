#!/usr/bin/env python3
"""Samples the thumbnail strip while a big folder is thumbnailed.

Usage: strip_blank_probe.py BUILD_DIR FOLDER [SECONDS] [DISPLAY]

Starts the window (fresh home and thumbnail cache) on the first photo of
FOLDER on an X display that is already running (with a window manager), takes
a screenshot once a second and calls a sample blank when the strip's area is
one flat colour (no cell, no loading icon, no thumbnail). Prints one line per
sample and the count of blank samples after the first painted one.
Needs ImageMagick's `import` and `convert`.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

build, folder = sys.argv[1], sys.argv[2]
seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 40
display = sys.argv[4] if len(sys.argv) > 4 else os.environ.get("DISPLAY", ":0")
# The strip's area on a 1600x1000 screen with the window maximised.
crop = "1540x110+45+855"

work = tempfile.mkdtemp(prefix="strip-probe-")
env = dict(os.environ, DISPLAY=display, HOME=work, XDG_CACHE_HOME=work + "/cache",
           XDG_CONFIG_HOME=work + "/config")
first = sorted(f for f in os.listdir(folder) if not f.startswith("."))[0]
app = subprocess.Popen([build + "/bin/tavelo", "--no-update-check", os.path.join(folder, first)], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
samples = []
try:
    start = time.time()
    for i in range(seconds):
        time.sleep(max(0.0, start + i + 1 - time.time()))
        shot = os.path.join(work, "s%02d.png" % i)
        subprocess.run(["import", "-display", display, "-window", "root", shot], check=True)
        sd = float(subprocess.run(["convert", shot, "-crop", crop, "+repage", "-format", "%[fx:standard_deviation]",
                                   "info:"], capture_output=True, text=True, check=True).stdout)
        blank = sd < 0.01
        samples.append(blank)
        print("%2d s  %s  (sd %.4f)" % (i + 1, "blank" if blank else "painted", sd), flush=True)
finally:
    app.terminate()
    app.wait(10)
painted = [i for i, b in enumerate(samples) if not b]
after = samples[painted[0]:] if painted else []
print("samples %d, blank %d; first painted at %s s; blank after it: %d of %d" %
      (len(samples), sum(samples), painted[0] + 1 if painted else "never", sum(after), len(after)))
shutil.rmtree(work, ignore_errors=True)
