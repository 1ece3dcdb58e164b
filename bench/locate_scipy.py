#!/usr/bin/python3
"""The lab's locating steps in NumPy/SciPy, on the frames of a TIFF stack read page by page with
tifffile (Debian python3-tifffile), as the program reads the same file: Gaussian
smoothing less the mean over a (2·diameter + 1)² box (edges continued by their end samples),
negative values set to 0; local maxima over the disc of the diameter; the centroid in the disc,
moved while it lies more than 0.6 px away; the minimum mass; of beads closer than the
separation the brightest; the centroid again with a rim-weighted disc at the sub-pixel position.
Usage: locate_scipy.py FILE.tif. Prints
  scipy frames/s: B (C beads per frame)"""

import sys
import time

import numpy as np
import tifffile
from scipy import ndimage
from scipy.spatial import cKDTree

DIAMETER = 11
MIN_MASS = 600.0
NOISE_SIZE = 1.0


def locate(image, diameter=DIAMETER, min_mass=MIN_MASS, noise_size=NOISE_SIZE):
    radius = diameter // 2
    image = image.astype(np.float32)
    smooth = ndimage.gaussian_filter(image, noise_size, truncate=4.0, mode="nearest")
    background = ndimage.uniform_filter(image, 2 * diameter + 1, mode="nearest")
    band = np.maximum(smooth - background, 0)

    dy, dx = np.mgrid[-radius:radius + 1, -radius:radius + 1]
    disc = dx * dx + dy * dy <= radius * radius
    dilated = ndimage.maximum_filter(band, footprint=disc, mode="constant", cval=0)
    peaks = (band == dilated) & (band > 0)
    peaks[:radius, :] = False
    peaks[-radius:, :] = False
    peaks[:, :radius] = False
    peaks[:, -radius:] = False
    ys, xs = np.nonzero(peaks)
    height, width = band.shape

    # Centroids of all candidates at once, the disc moved to the nearest pixel while needed.
    offx, offy = dx[disc], dy[disc]
    x = xs.copy()
    y = ys.copy()
    mass = np.zeros(len(x))
    cx = np.zeros(len(x))
    cy = np.zeros(len(x))
    moving = np.arange(len(x))
    for shift in range(11):
        if len(moving) == 0:
            break
        values = band[y[moving, None] + offy[None, :], x[moving, None] + offx[None, :]].astype(np.float64)
        total = values.sum(axis=1)
        safe = np.where(total > 0, total, 1)
        ox = (values * offx).sum(axis=1) / safe
        oy = (values * offy).sum(axis=1) / safe
        mass[moving], cx[moving], cy[moving] = total, ox, oy
        far = (np.abs(ox) > 0.6) | (np.abs(oy) > 0.6)
        if shift == 10:
            break
        nx = np.clip(x[moving] + np.rint(ox).astype(int), radius, width - 1 - radius)
        ny = np.clip(y[moving] + np.rint(oy).astype(int), radius, height - 1 - radius)
        far &= (nx != x[moving]) | (ny != y[moving])
        x[moving], y[moving] = np.where(far, nx, x[moving]), np.where(far, ny, y[moving])
        moving = moving[far]
    fx, fy = x + cx, y + cy

    keep = mass >= min_mass
    fx, fy, mass, x, y = fx[keep], fy[keep], mass[keep], x[keep], y[keep]

    # Of beads closer than the separation the brightest stays.
    separation = diameter + 1
    order = np.argsort(-mass, kind="stable")
    dropped = np.zeros(len(fx), bool)
    tree = cKDTree(np.column_stack([fx, fy]))
    for i in order:
        if dropped[i]:
            continue
        for j in tree.query_ball_point([fx[i], fy[i]], separation - 1e-9):
            if j != i and mass[j] <= mass[i]:
                dropped[j] = True
    fx, fy, mass = fx[~dropped], fy[~dropped], mass[~dropped]

    # The centroid with a rim-weighted disc at the sub-pixel position.
    ix, iy = np.rint(fx).astype(int), np.rint(fy).astype(int)
    ox, oy = fx - ix, fy - iy
    wy, wx = np.mgrid[-radius - 1:radius + 2, -radius - 1:radius + 2]
    wx, wy = wx.ravel(), wy.ravel()
    px = np.clip(ix[:, None] + wx[None, :], 0, width - 1)
    py = np.clip(iy[:, None] + wy[None, :], 0, height - 1)
    inside = (ix[:, None] + wx[None, :] == px) & (iy[:, None] + wy[None, :] == py)
    values = band[py, px].astype(np.float64) * inside
    for _ in range(3):
        distance = np.hypot(wx[None, :] - ox[:, None], wy[None, :] - oy[:, None])
        weighted = values * np.clip(radius + 0.5 - distance, 0, 1)
        total = weighted.sum(axis=1)
        ok = total > 0
        ox = np.where(ok, (weighted * wx).sum(axis=1) / np.where(ok, total, 1), ox)
        oy = np.where(ok, (weighted * wy).sum(axis=1) / np.where(ok, total, 1), oy)
    return ix + ox, iy + oy, mass


def main():
    path = sys.argv[1]
    frames = 0
    beads = 0
    start = time.perf_counter()
    with tifffile.TiffFile(path) as stack:
        for page in stack.pages:
            x, _, _ = locate(page.asarray())
            frames += 1
            beads += len(x)
    seconds = time.perf_counter() - start
    print(f"scipy frames/s: {frames / seconds:.4g} ({beads / max(frames, 1):.1f} beads per frame)")


if __name__ == "__main__":
    main()
