#!/usr/bin/python3
"""Trains the two coefficient sets of the learned 2x expander and writes them as little-endian int16 files.

Each set holds 6561 classes (the ternary code of a pixel's eight neighbours) of 100 Q12 taps, index
(r * 5 + c) * 4 + p over the 5 x 5 window (r, c) and the output phase p (top-left, top-right, bottom-left,
bottom-right of the 2x2 block). The default set learns to undo a 2x2 mean; the second set learns to undo a
2x2 mean of a picture blurred by a Gaussian of sigma 1 (one original pixel), so it also deblurs.

Training data: the BT.601 luma of scikit-image's photographs (Debian's python3-skimage), each in its eight
flips and transpositions; the photographs of the quality figure and motorcycle_right are held out. Per
class and phase: least squares of the 2x2 block from the edge-clamped 5 x 5 window, with the taps summing
to 1 and the fixed taps held, ridged toward the pooled filter of the phase so that rare classes take it.

Determinism: the normal equations are integer sums (exact in float64 and kept as int64), every solve is a
Gaussian elimination in a fixed order, and the Q12 rounding repairs the sum at the largest remainders. The
digest printed at the end covers both files; re-running the program reproduces it.

Usage: train_expander_coeffs.py [output directory]   (default: the directory of this program)
"""
import hashlib
import os
import sys
import time

import numpy as np
import skimage.io

DATA = "/usr/lib/python3/dist-packages/skimage/data/"
TRAIN = ["brick.png", "camera.png", "cell.png", "clock_motion.png", "coins.png", "grass.png", "gravel.png",
         "hubble_deep_field.jpg", "ihc.png", "microaneurysms.png", "moon.png", "page.png", "retina.jpg",
         "text.png"]
QUALITY = ["astronaut.png", "coffee.png", "chelsea.png", "motorcycle_left.png", "rocket.jpg"]

NCLASS = 6561
RIDGE_SAMPLES = 20.0
CORNERS = [0, 4, 20, 24]  # window positions r * 5 + c of the four corners

# Class 0 of the default set, phase 0, window rows r = 0..4; phases 1-3 are its mirrors.
CLASS0_DEFAULT = np.array([[0, -15, -121, 22, 0],
                           [-17, 178, 723, -123, 13],
                           [-118, 716, 4043, -680, 112],
                           [19, -113, -689, 44, -10],
                           [0, 7, 118, -13, 0]], dtype=np.int64)
CLASS0_SECOND_CENTRE = np.array([-165, 1000, 3541, -359, 34], dtype=np.int64)

SETS = {  # name: (tap range, blurred input)
    "psf00": ((-5857, 10558), False),
    "psf05": ((-32651, 32163), True),
}


def luma(path):
    a = skimage.io.imread(DATA + path)
    if a.ndim == 3:
        a = a[..., :3].astype(np.int64)
        y = (299 * a[..., 0] + 587 * a[..., 1] + 114 * a[..., 2] + 500) // 1000
    else:
        y = a.astype(np.int64)
    h, w = y.shape
    return y[: h & ~1, : w & ~1]


def gaussian_blur(y):
    """Separable Gaussian of sigma 1 with edge replication, summed in a fixed order."""
    k = np.exp(-np.arange(-4, 5, dtype=np.float64) ** 2 / 2.0)
    k /= k.sum()
    h, w = y.shape
    p = np.pad(y.astype(np.float64), 4, mode="edge")
    t = np.zeros((h + 8, w))
    for i in range(9):
        t += k[i] * p[:, i:i + w]
    out = np.zeros((h, w))
    for i in range(9):
        out += k[i] * t[i:i + h, :]
    return out


def low_resolution(y, blur):
    if blur:
        b = gaussian_blur(y)
        s = b[0::2, 0::2] + b[0::2, 1::2] + b[1::2, 0::2] + b[1::2, 1::2]
        return np.clip(np.floor(s / 4.0 + 0.5), 0, 255).astype(np.int64)
    s = y[0::2, 0::2] + y[0::2, 1::2] + y[1::2, 0::2] + y[1::2, 1::2]
    return (s + 2) >> 2


def windows_and_classes(low):
    h, w = low.shape
    p = np.pad(low, 2, mode="edge")
    feats = [p[r:r + h, c:c + w].ravel() for r in range(5) for c in range(5)]
    c = feats[12]
    cls = np.zeros(h * w, dtype=np.int64)
    for dy, dx in [(-1, -1), (-1, 0), (-1, 1), (0, -1), (0, 1), (1, -1), (1, 0), (1, 1)]:
        n = feats[(dy + 2) * 5 + dx + 2]
        digit = np.where(n > c + 15, 1, np.where(c > n + 15, 2, 0))
        cls = cls * 3 + digit
    return feats, cls


def targets(y):
    return [y[0::2, 0::2].ravel(), y[0::2, 1::2].ravel(), y[1::2, 0::2].ravel(), y[1::2, 1::2].ravel()]


def variants(y):
    for t in (y, y.T):
        for v in (t, t[:, ::-1], t[::-1, :], t[::-1, ::-1]):
            yield np.ascontiguousarray(v)


def accumulate(blur):
    A = np.zeros((NCLASS, 25, 25), dtype=np.int64)
    b = np.zeros((NCLASS, 4, 25), dtype=np.int64)
    count = np.zeros(NCLASS, dtype=np.int64)
    for name in TRAIN:
        for y in variants(luma(name)):
            feats, cls = windows_and_classes(low_resolution(y, blur))
            tg = targets(y)
            ff = [f.astype(np.float64) for f in feats]
            count += np.bincount(cls, minlength=NCLASS)
            for i in range(25):
                for j in range(i, 25):
                    s = np.bincount(cls, weights=ff[i] * ff[j], minlength=NCLASS).astype(np.int64)
                    A[:, i, j] += s
                    if j != i:
                        A[:, j, i] += s
                for p in range(4):
                    b[:, p, i] += np.bincount(cls, weights=ff[i] * tg[p], minlength=NCLASS).astype(np.int64)
    return A, b, count


def eliminate(M, r):
    """Batched Gaussian elimination without pivoting, in a fixed order; M (B, n, n), r (B, n)."""
    M = M.copy()
    r = r.copy()
    n = M.shape[1]
    for k in range(n - 1):
        f = M[:, k + 1:, k] / M[:, k, k][:, None]
        M[:, k + 1:, k:] -= f[:, :, None] * M[:, None, k, k:]
        r[:, k + 1:] -= f * r[:, k:k + 1]
    x = np.zeros_like(r)
    for k in range(n - 1, -1, -1):
        s = r[:, k].copy()
        for j in range(k + 1, n):
            s -= M[:, k, j] * x[:, j]
        x[:, k] = s / M[:, k, k]
    return x


def constrained_solve(A, b, lam, target, free, fixed_q):
    """Minimises |Xw - y|^2 + lam |w - target|^2 with sum w = 1 and the fixed taps held.

    A (B, 25, 25) and b (B, 25) as float64, lam (B,), target (B, 25) real taps, free (B, 25) bool,
    fixed_q (B, 25) Q12 values of the fixed taps. Returns real taps (B, 25)."""
    B = A.shape[0]
    fv = np.where(free, 0.0, fixed_q / 4096.0)
    M = np.zeros((B, 26, 26))
    r = np.zeros((B, 26))
    ff = free.astype(np.float64)
    M[:, :25, :25] = A * ff[:, :, None] * ff[:, None, :]
    M[:, np.arange(25), np.arange(25)] += ff * lam[:, None]
    fixed_rhs = np.zeros((B, 25))
    for j in range(25):
        fixed_rhs += A[:, :, j] * fv[:, j][:, None]
    r[:, :25] = ff * (b - fixed_rhs + lam[:, None] * target)
    # fixed taps: identity rows
    M[:, np.arange(25), np.arange(25)] += 1.0 - ff
    r[:, :25] += (1.0 - ff) * fv
    M[:, :25, 25] = ff
    M[:, 25, :25] = ff
    r[:, 25] = 1.0 - fv.sum(axis=1)
    with np.errstate(divide="ignore", invalid="ignore"):  # fully fixed systems are not used
        x = eliminate(M, r)
    return np.where(free, x[:, :25], fv)


def quantise(w, free, fixed_q):
    q = w * 4096.0
    fl = np.floor(q)
    rem = np.where(free, q - fl, -1.0)
    fl = np.where(free, fl, fixed_q).astype(np.int64)
    deficit = 4096 - fl.sum(axis=1)
    order = np.argsort(-rem, axis=1, kind="stable")
    rank = np.empty_like(order)
    np.put_along_axis(rank, order, np.arange(25)[None, :].repeat(len(q), 0), axis=1)
    return fl + ((rank < deficit[:, None]) & free).astype(np.int64)


def reproduces_constants(taps):
    """taps (25,) Q12: every constant 0..255 comes out unchanged in the vector and the scalar arithmetic."""
    for v in range(256):
        acc = int(((taps * v + 128) >> 8).sum())
        acc = (acc + 32768) % 65536 - 32768
        if min(max((acc + 8) >> 4, 0), 255) != v:
            return False
        s = int(((taps * v + 2) >> 2).sum())
        if min(max((s + 512) >> 10, 0), 255) != v:
            return False
    return True


def bounds_ok(q, lo, hi):
    pos = np.where(q > 0, q, 0).sum(axis=1)
    neg = np.where(q < 0, q, 0).sum(axis=1)
    return (q.min(axis=1) >= lo) & (q.max(axis=1) <= hi) & (pos <= 32767) & (neg >= -32767)


def mirror(phase0, p):
    t = phase0.reshape(5, 5)
    if p & 1:
        t = t[:, ::-1]
    if p & 2:
        t = t[::-1, :]
    return t.ravel()


def train_set(name):
    (lo, hi), blur = SETS[name]
    t0 = time.time()
    A, b, count = accumulate(blur)
    n_total = int(count.sum())
    Af = A.astype(np.float64)
    Apool = A.sum(axis=0).astype(np.float64)
    msq = np.trace(Apool) / (25.0 * n_total)
    out = np.zeros((NCLASS, 4, 25), dtype=np.int64)
    for p in range(4):
        free = np.ones((NCLASS, 25), dtype=bool)
        fixed_q = np.zeros((NCLASS, 25), dtype=np.int64)
        if name == "psf00":
            free[:, CORNERS] = False
            free[0, :] = False
            fixed_q[0] = mirror(CLASS0_DEFAULT.ravel(), p)
        elif p == 0:
            free[0, 10:15] = False
            fixed_q[0, 10:15] = CLASS0_SECOND_CENTRE
        bp = b[:, p, :].astype(np.float64)
        # pooled filter of the phase (no ridge), with the masks of the ordinary classes
        pool = constrained_solve(Apool[None], b[:, p, :].sum(axis=0).astype(np.float64)[None], np.zeros(1),
                                 np.zeros((1, 25)), free[1:2], fixed_q[1:2])
        pool_q = quantise(pool, free[1:2], fixed_q[1:2])
        assert bounds_ok(pool_q, lo, hi).all(), "pooled filter out of bounds"
        target = np.repeat(pool, NCLASS, axis=0)
        lam = np.full(NCLASS, RIDGE_SAMPLES * msq)
        todo = np.ones(NCLASS, dtype=bool)
        for _ in range(40):
            idx = np.nonzero(todo)[0]
            if len(idx) == 0:
                break
            w = constrained_solve(Af[idx], bp[idx], lam[idx], target[idx], free[idx], fixed_q[idx])
            q = quantise(w, free[idx], fixed_q[idx])
            ok = bounds_ok(q, lo, hi)
            if p == 0 or name == "psf05":
                for k in np.nonzero(idx == 0)[0]:
                    ok[k] = ok[k] and reproduces_constants(q[k])
            out[idx[ok], p] = q[ok]
            todo[:] = False
            todo[idx[~ok]] = True
            lam[idx[~ok]] *= 4.0
        if todo.any():
            # the pooled filter itself: always within bounds
            out[todo, p] = pool_q[0]
    # taps (class, phase, position) -> (class, position, phase)
    taps = out.transpose(0, 2, 1).reshape(NCLASS, 100)
    check_set(name, taps)
    print(f"{name}: {n_total} samples, {time.time() - t0:.1f} s", file=sys.stderr)
    return taps


def check_set(name, taps):
    (lo, hi), _ = SETS[name]
    t = taps.reshape(NCLASS, 25, 4)
    for p in range(4):
        q = t[:, :, p]
        assert (q.sum(axis=1) == 4096).all()
        assert bounds_ok(q, lo, hi).all()
        assert reproduces_constants(q[0])
        if name == "psf00":
            assert (q[:, CORNERS] == 0).all()
            assert (q[0] == mirror(CLASS0_DEFAULT.ravel(), p)).all()
    if name == "psf05":
        assert (t[0, 10:15, 0] == CLASS0_SECOND_CENTRE).all()


def expand2(low, taps):
    """The library's vector arithmetic: per term (tap * v + 128) >> 8 in 16 bits, output (acc + 8) >> 4."""
    h, w = low.shape
    feats, cls = windows_and_classes(low)
    t = taps.reshape(NCLASS, 25, 4)[cls]
    acc = np.zeros((h * w, 4), dtype=np.int64)
    for i in range(25):
        acc += (t[:, i, :] * feats[i][:, None] + 128) >> 8
    o = np.clip((acc + 8) >> 4, 0, 255)
    out = np.zeros((2 * h, 2 * w), dtype=np.int64)
    out[0::2, 0::2] = o[:, 0].reshape(h, w)
    out[0::2, 1::2] = o[:, 1].reshape(h, w)
    out[1::2, 0::2] = o[:, 2].reshape(h, w)
    out[1::2, 1::2] = o[:, 3].reshape(h, w)
    return out


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b) ** 2)
    return 10.0 * np.log10(255.0 * 255.0 / mse)


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    t0 = time.time()
    digest = hashlib.sha256()
    sets = {}
    for name in SETS:
        taps = train_set(name)
        data = taps.astype("<i2").tobytes()
        assert len(data) == 1312200
        digest.update(data)
        with open(os.path.join(outdir, name + ".bin"), "wb") as f:
            f.write(data)
        sets[name] = taps
    for name, (_, blur) in SETS.items():
        figs = []
        for photo in QUALITY:
            y = luma(photo)
            figs.append(psnr(expand2(low_resolution(y, blur), sets[name]), y))
        print(f"{name} on {'blurred ' if blur else ''}2x2 means of the five photos: "
              + ", ".join(f"{v:.2f}" for v in figs) + f" dB, mean {np.mean(figs):.2f} dB", file=sys.stderr)
    print(f"trained in {time.time() - t0:.1f} s", file=sys.stderr)
    print(f"sha256 {digest.hexdigest()}  psf00.bin + psf05.bin")


if __name__ == "__main__":
    main()
