#!/usr/bin/python3
"""Writes sample photos of python3-skimage's data set as binary PPM files into the given folder, for the
photo stabiliser's and the night portrait's end-to-end tests (which skip when the files are missing)."""
import os
import sys

from PIL import Image

DATA = "/usr/lib/python3/dist-packages/skimage/data"
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for name in ("astronaut", "coffee"):
    Image.open(os.path.join(DATA, name + ".png")).convert("RGB").save(os.path.join(out, name + ".ppm"))
