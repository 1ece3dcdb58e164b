#!/usr/bin/python3
"""The lab program's model in NumPy, vectorised over the particles, for comparison.

The same walk as the engine: per particle a SplitMix64 stream of re-seeds, the platform's
32-bit generator drawing a whole degree and then one of eight step lengths round the mean
step, the replay of the mirrored step after a wall, and the four walls of the 300 x 300 field
on rounded positions. Float64 throughout (the engine keeps the 80-bit results). The paths are
kept per frame, in chunks of moves, as the engine hands them over.

Usage: walk_numpy.py [particles] [moves]  (default 1000 x 10000); prints "numpy moves/s: B".
"""
import math
import sys
import time

import numpy as np

GOLDEN = np.uint64(0x9E3779B97F4A7C15)
MULTIPLIER = np.uint64(134775813)
MASK32 = np.uint64(0xFFFFFFFF)
SIZE = 300.0
CHUNK = 1000


def mix(z):
    """SplitMix64's finaliser on an array of uint64."""
    z = (z ^ (z >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
    z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
    return z ^ (z >> np.uint64(31))


def walk(particles, moves, seed=1, temperature=500, radius=0.35, viscosity=1e-3, interval=5, scale=5):
    """Walks the particles; returns the sum of the squared step lengths and their count."""
    mean_step = math.sqrt(temperature * 1.38e-23 * interval / (math.pi * viscosity * radius * 1e-6)) \
        * scale / 3.5e-7
    pixel_radius = 1e-6 * radius * scale / 3.5e-7
    low = round(mean_step - 4)
    span = np.uint64(round(mean_step + 4) - low)
    right_limit = np.rint(SIZE - pixel_radius)
    left_limit = np.rint(pixel_radius)
    angles = np.arange(360) * math.pi / 180
    cos_table, sin_table = np.cos(angles), np.sin(angles)

    with np.errstate(over="ignore"):
        index = np.arange(particles, dtype=np.uint64)
        state = mix(np.uint64(seed) ^ mix(index + GOLDEN))
        x = np.full(particles, SIZE / 2)
        y = np.full(particles, SIZE / 2)
        vx = np.zeros(particles)
        vy = np.zeros(particles)
        bounced = np.zeros(particles, dtype=bool)
        xs = np.empty((CHUNK + 1, particles))
        ys = np.empty((CHUNK + 1, particles))
        steps = np.empty((CHUNK, particles))
        square_sum = 0.0
        count = 0
        xs[0], ys[0] = x, y
        for start in range(0, moves, CHUNK):
            for n in range(min(CHUNK, moves - start)):
                fresh = ~bounced
                # Every particle draws; a replay keeps its stream where it was.
                state = np.where(fresh, state + GOLDEN, state)
                generator = mix(state) & MASK32
                generator = (generator * MULTIPLIER + np.uint64(1)) & MASK32
                degrees = ((np.uint64(360) * generator) >> np.uint64(32)).astype(np.intp)
                generator = (generator * MULTIPLIER + np.uint64(1)) & MASK32
                length = (low + ((span * generator) >> np.uint64(32)).astype(np.int64)).astype(np.float64)
                c, s = cos_table[degrees], sin_table[degrees]
                x = np.where(fresh, c * length + x, interval * vx + x)
                y = np.where(fresh, s * length + y, interval * vy + y)
                vx = np.where(fresh, c * (length / interval), vx)
                vy = np.where(fresh, s * (length / interval), vy)
                steps[n] = np.where(fresh, length, np.nan)
                bounced = np.zeros(particles, dtype=bool)
                for position, velocity, set_down in ((x, vx, SIZE - pixel_radius), (x, vx, pixel_radius),
                                                     (y, vy, SIZE - pixel_radius), (y, vy, pixel_radius)):
                    rounded = np.rint(position)
                    hit = rounded > right_limit if set_down > SIZE / 2 else rounded < left_limit
                    position[hit] = set_down
                    velocity[hit] = -velocity[hit]
                    bounced |= hit
                xs[n + 1], ys[n + 1] = x, y
            done = steps[:min(CHUNK, moves - start)]
            recorded = done[~np.isnan(done)]
            square_sum += float(np.sum(recorded * recorded))
            count += recorded.size
            xs[0], ys[0] = xs[CHUNK], ys[CHUNK]
    return square_sum, count


def main():
    particles = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    moves = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    start = time.perf_counter()
    square_sum, count = walk(particles, moves)
    seconds = time.perf_counter() - start
    print(f"numpy: {count} step lengths, <L^2> = {square_sum / count:.6g} px^2")
    print(f"numpy moves/s: {particles * moves / seconds:.4g}")


if __name__ == "__main__":
    main()
