#!/usr/bin/python3
"""Pictures of the video modes of scripts/run.sh, and the WDR mode's peer: crops of the same region of the
input, our output and the peer's output side by side, as PNG files beside the clips.

The clips are raw NV21 files whose names carry their sizes (NAME_WxH_nv21.yuv); frames are read in the
engines' full-range BT.601 (JPEG's YCbCr) and shown in colour.

Usage: clip_pictures.py stabilise DIR   the temporal mean of the settled frames (a steady clip stays sharp,
                                        a shaking one blurs) and one frame: the shaky clip's central window,
                                        the video stabiliser's output and ZvStab's when it ran
       clip_pictures.py denoise DIR     one frame: clean, noisy, the video denoiser's and hqdn3d's outputs
       clip_pictures.py wdr DIR         runs the peer, scikit-image's CLAHE (equalize_adapthist) on every
                                        frame's luma of the dark clip, prints its time and the luma's mean
                                        and 5th/95th percentiles as videowdr_clip prints ours, and saves one
                                        frame: the lumas of the dark input, our equalised output and CLAHE's,
                                        and the input and ours in colour"""
import glob
import os
import re
import sys
import time

import numpy as np
from PIL import Image, ImageDraw

SETTLE = 9  # the stabiliser's smoother settles in the first frames (stabilise_clip measures from frame 9)


class Clip:
    """A raw NV21 clip read through a memory map."""

    def __init__(self, path):
        m = re.search(r"_(\d+)x(\d+)_nv21\.yuv$", path)
        self.path, self.w, self.h = path, int(m.group(1)), int(m.group(2))
        self.frame_bytes = self.w * self.h * 3 // 2
        self.data = np.memmap(path, dtype=np.uint8, mode="r")
        self.frames = self.data.size // self.frame_bytes

    def luma(self, k):
        start = k * self.frame_bytes
        return np.asarray(self.data[start:start + self.w * self.h]).reshape(self.h, self.w)

    def rgb(self, k):
        """Frame k in colour: full-range BT.601, chroma repeated over its 2x2 block."""
        y = self.luma(k).astype(np.float64)
        start = k * self.frame_bytes + self.w * self.h
        vu = np.asarray(self.data[start:start + self.w * self.h // 2]).reshape(self.h // 2, self.w // 2, 2)
        vu = vu.repeat(2, axis=0).repeat(2, axis=1).astype(np.float64) - 128.0
        cr, cb = vu[..., 0], vu[..., 1]
        rgb = np.stack([y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb], axis=-1)
        return np.clip(np.rint(rgb), 0, 255).astype(np.uint8)


def find(folder, name):
    paths = sorted(glob.glob(os.path.join(folder, f"{name}_*x*_nv21.yuv")))
    return Clip(paths[0]) if paths else None


def window(img, w, h):
    """The central w x h window of an image (the part a stabiliser's cropped output shows)."""
    top, left = (img.shape[0] - h) // 2, (img.shape[1] - w) // 2
    return img[top:top + h, left:left + w]


def save(folder, file, panels, box, zoom=1):
    """Crops `box` (left, top, width, height) of each (label, image) panel, side by side under labels."""
    left, top, bw, bh = box
    label, gap = 22, 6
    sheet = Image.new("RGB", (len(panels) * bw * zoom + (len(panels) - 1) * gap, label + bh * zoom), (40, 40, 40))
    draw = ImageDraw.Draw(sheet)
    for i, (text, img) in enumerate(panels):
        part = Image.fromarray(np.ascontiguousarray(img[top:top + bh, left:left + bw]))
        part = part.convert("RGB").resize((bw * zoom, bh * zoom), Image.NEAREST)
        x = i * (bw * zoom + gap)
        sheet.paste(part, (x, label))
        draw.text((x + 4, 5), text, fill=(255, 255, 255))
    path = os.path.join(folder, file)
    sheet.save(path)
    print(f"picture: {path}")


def stabilise(folder):
    shaky, ours, zv = find(folder, "shaky"), find(folder, "stabilised"), find(folder, "zvstab")
    if shaky is None or ours is None:
        print("pictures: no shaky and stabilised clips in", folder)
        return
    w, h = ours.w, ours.h
    frames = range(SETTLE, min(shaky.frames, ours.frames))
    clips = [("input (shaky), central window", shaky), ("ours: video stabiliser", ours)]
    if zv is not None:
        clips.append(("ours: ZvStab", zv))
    means = [(f"{label}, mean of frames {SETTLE}-{frames[-1]}",
              np.rint(np.mean([window(c.luma(k), w, h) for k in frames], axis=0)).astype(np.uint8))
             for label, c in clips]
    box = (w // 2 - 200, h // 2 - 150, 400, 300)
    save(folder, "stabilise_mean.png", means, box)
    k = frames[len(frames) // 2]
    save(folder, "stabilise_frame.png", [(f"{label}, frame {k}", window(c.rgb(k), w, h)) for label, c in clips],
         (w // 2 - 120, h // 2 - 90, 240, 180), 2)


def denoise(folder):
    clips = [("clean", find(folder, "clean")), ("noisy (sigma 10 luma, 5 chroma)", find(folder, "noisy")),
             ("ours: video denoiser", find(folder, "denoised")), ("ffmpeg hqdn3d", find(folder, "hqdn3d"))]
    clips = [(label, c) for label, c in clips if c is not None]
    if len(clips) < 3:
        print("pictures: the denoise clips are missing in", folder)
        return
    c0 = clips[0][1]
    k = min(c.frames for _, c in clips) // 2
    for name, box in (("denoise_centre.png", (c0.w // 2 - 120, c0.h // 2 - 90, 240, 180)),
                      ("denoise_corner.png", (c0.w // 8, c0.h // 6, 240, 180))):
        save(folder, name, [(f"{label}, frame {k}", c.rgb(k)) for label, c in clips], box, 2)


def percentiles(hist):
    total, c, p5, p95 = hist.sum(), 0.0, -1, -1
    for i in range(256):
        c += hist[i]
        if p5 < 0 and c >= 0.05 * total:
            p5 = i
        if p95 < 0 and c >= 0.95 * total:
            p95 = i
    return (hist * np.arange(256)).sum() / total, p5, p95


def wdr(folder):
    import skimage.exposure

    dark, ours = find(folder, "dark"), find(folder, "equalised")
    if dark is None or ours is None:
        print("pictures: the WDR clips are missing in", folder)
        return
    frames = min(dark.frames, ours.frames)
    hist = np.zeros(256)
    seconds, picture_frame, clahe_picture = 0.0, frames // 2, None
    for k in range(frames):
        y = dark.luma(k)
        t0 = time.perf_counter()
        eq = skimage.exposure.equalize_adapthist(y, clip_limit=0.01)
        seconds += time.perf_counter() - t0
        eq8 = np.clip(np.rint(eq * 255.0), 0, 255).astype(np.uint8)
        hist += np.bincount(eq8.ravel(), minlength=256)
        if k == picture_frame:
            clahe_picture = eq8
    mean, p5, p95 = percentiles(hist)
    print(f"scikit-image CLAHE (equalize_adapthist, clip limit 0.01, 8x8 tiles, luma only): "
          f"{frames / seconds:.1f} frames/s (one thread, float arithmetic)")
    print(f"CLAHE    luma mean {mean:6.1f}  5th percentile {p5:3d}  95th percentile {p95:3d}")
    k, w, h = picture_frame, dark.w, dark.h
    box = (w // 2 - 240, h // 2 - 160, 480, 320)
    # The peer equalises the luma only, so the three are compared on their lumas; ours in colour beside.
    save(folder, "wdr_luma.png",
         [(f"input (dark) luma, frame {k}", dark.luma(k)), ("ours: video WDR, luma", ours.luma(k)),
          ("scikit-image CLAHE, luma", clahe_picture)], box)
    save(folder, "wdr_colour.png", [(f"input (dark), frame {k}", dark.rgb(k)), ("ours: video WDR", ours.rgb(k))],
         box)


def main():
    mode, folder = sys.argv[1], sys.argv[2]
    {"stabilise": stabilise, "denoise": denoise, "wdr": wdr}[mode](folder)


if __name__ == "__main__":
    main()
