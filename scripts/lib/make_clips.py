#!/usr/bin/python3
"""Makes the clips of `scripts/run.sh denoise` and `scripts/run.sh wdr` from a photo of the image-data
package: a 1280x720 NV21 clip with a slow pan and a small shake, clean and with Gaussian noise (sigma 10
on luma, 5 on chroma, fixed seed), and a darkened copy of the clean clip.

Usage: make_clips.py OUTDIR FRAMES [NAME ...]   (NAME: clean, noisy or dark; default all three)"""
import os
import sys

import numpy as np
import skimage.io

W, H = 1280, 720


def bilinear(img, x0, y0, scale):
    """The window of W x H output pixels whose top-left maps to (x0, y0) of img, sampled bilinearly."""
    xs = x0 + np.arange(W) / scale
    ys = y0 + np.arange(H) / scale
    xi = np.clip(np.floor(xs).astype(int), 0, img.shape[1] - 2)
    yi = np.clip(np.floor(ys).astype(int), 0, img.shape[0] - 2)
    fx = (xs - xi)[None, :, None]
    fy = (ys - yi)[:, None, None]
    a = img[yi][:, xi]
    b = img[yi][:, xi + 1]
    c = img[yi + 1][:, xi]
    d = img[yi + 1][:, xi + 1]
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy


def to_nv21(rgb):
    r, g, b = rgb[..., 0], rgb[..., 1], rgb[..., 2]
    y = 0.299 * r + 0.587 * g + 0.114 * b
    u = -0.168736 * r - 0.331264 * g + 0.5 * b + 128.0
    v = 0.5 * r - 0.418688 * g - 0.081312 * b + 128.0
    # Chroma of each 2x2 block, as V, U pairs.
    u2 = u.reshape(H // 2, 2, W // 2, 2).mean(axis=(1, 3))
    v2 = v.reshape(H // 2, 2, W // 2, 2).mean(axis=(1, 3))
    vu = np.stack([v2, u2], axis=-1).reshape(H // 2, W)
    return y, vu


def main():
    out, frames = sys.argv[1], int(sys.argv[2])
    names = sys.argv[3:] or ["clean", "noisy", "dark"]
    os.makedirs(out, exist_ok=True)
    photo = skimage.io.imread("/usr/lib/python3/dist-packages/skimage/data/motorcycle_left.png").astype(np.float64)
    photo = photo[..., :3]
    scale = 1.9  # 741 x 500 up to a window of 1280 x 720 with room to pan
    rng = np.random.default_rng(20140620)
    shake = rng.normal(0.0, 0.6, size=(frames, 2))
    files = {n: open(os.path.join(out, f"{n}_1280x720_nv21.yuv"), "wb") for n in names}
    noise = np.random.default_rng(10)
    for i in range(frames):
        x0 = 4.0 + 0.25 * i + shake[i, 0]
        y0 = 6.0 + 0.08 * i + shake[i, 1]
        y, vu = to_nv21(bilinear(photo, x0, y0, scale))
        if "clean" in files:
            clean_y, clean_vu = np.clip(np.rint(y), 0, 255), np.clip(np.rint(vu), 0, 255)
            files["clean"].write(clean_y.astype(np.uint8).tobytes() + clean_vu.astype(np.uint8).tobytes())
        if "noisy" in files:
            ny = np.clip(np.rint(y + noise.normal(0.0, 10.0, y.shape)), 0, 255)
            nvu = np.clip(np.rint(vu + noise.normal(0.0, 5.0, vu.shape)), 0, 255)
            files["noisy"].write(ny.astype(np.uint8).tobytes() + nvu.astype(np.uint8).tobytes())
        if "dark" in files:
            # Darkened: luma through a curve that crushes the shadows, chroma pulled toward grey.
            dy = np.clip(np.rint(255.0 * (y / 255.0) ** 2.2 * 0.8), 0, 255)
            dvu = np.clip(np.rint(128.0 + (vu - 128.0) * 0.6), 0, 255)
            files["dark"].write(dy.astype(np.uint8).tobytes() + dvu.astype(np.uint8).tobytes())
    for f in files.values():
        f.close()


if __name__ == "__main__":
    main()
