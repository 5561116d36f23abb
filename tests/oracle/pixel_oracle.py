#!/usr/bin/env python3
"""Second, independent implementation of the colour and tone adjustments in
plain Python (doubles, round half to even), used to produce the expected bytes
that tests/core/pixel_oracle_test.cpp compares against. Run it to regenerate
tests/fixtures/pixel_oracle.bin."""
import math
import struct
import sys

W = H = 32


def image():
    px = []
    for y in range(H):
        for x in range(W):
            if (x + y) % 5 == 0:
                v = (x * 8 + y) % 256
                px.append([v, v, v])
            elif (x * y) % 7 == 1:
                px.append([255 * (x & 1), 255 * (y & 1), 255 * ((x + y) & 1)])
            else:
                px.append([(x * 37 + y * 11) % 256, (x * 5 + y * 53 + 17) % 256, (x * x + y * 7) % 256])
    return px  # [r, g, b]


def rnd(v):  # Round: half to even
    return int(round(v))


def clamp(v):
    return 0 if v < 0 else (255 if v > 255 else v)


def trunc(v):
    return int(v)  # toward zero


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def rgb2hsl(R, G, B):
    r, g, b = R / 255.0, G / 255.0, B / 255.0
    mx, mn = max(r, g, b), min(r, g, b)
    l = (mx + mn) / 2
    if mx == mn:
        return 0.0, 0.0, l
    d = mx - mn
    s = d / (mx + mn) if l < 0.5 else d / (2 - mx - mn)
    if r == mx:
        h = (g - b) / d
    elif g == mx:
        h = 2 + (b - r) / d
    else:
        h = 4 + (r - g) / d
    h = h / 6
    if h < 0:
        h = h + 1
    return h, s, l


def hsl2rgb(h, s, l):
    if h < 0:
        h = h + 1
    elif h > 1:
        h = h - 1
    s = min(max(s, 0.0), 1.0)
    l = min(max(l, 0.0), 1.0)
    if s == 0:
        v = clamp(rnd(l * 255))
        return [v, v, v]
    q = l * (1 + s) if l <= 0.5 else l + s - l * s
    p = 2 * l - q

    def f(t):
        if t < 0:
            t = t + 1
        elif t > 1:
            t = t - 1
        if 6 * t < 1:
            return p + (q - p) * (6 * t)
        if 2 * t < 1:
            return q
        if 3 * t < 2:
            return p + (q - p) * (2.0 / 3.0 - t) * 6
        return p
    return [clamp(rnd(f(h + 1.0 / 3.0) * 255)), clamp(rnd(f(h) * 255)), clamp(rnd(f(h - 1.0 / 3.0) * 255))]


def table_all(px, t):
    return [[t[c] for c in p] for p in px]


def exposure(px, E):
    t = []
    for i in range(256):
        v = trunc(i * (1 + E / 100.0))
        t.append(max(v, 0) if E < 0 else min(v, 255))
    return table_all(px, t)


def contrast3(px, K, M=0):
    if K == 0:
        return px
    K = max(-255, min(255, K))
    M = max(-100, min(100, M))
    s = K + 100
    f = 1.0 / (5.0 - s / 25.0) if K < 0 else K / 50.0 + 1.0
    p = M + 100
    t = [clamp(trunc((i - p) * f + p)) for i in range(256)]
    return table_all(px, t)


def tone(px, kind, lo, hi, A):
    if lo == 100 or hi == 0 or hi <= lo or A == 0 or abs(hi - lo) <= 1:
        return px
    d = hi - lo
    mid = trunc(lo + d / 2.0)
    step = (A / 2.0) / (mid - lo) if kind == 3 else (A / 2.0) / d
    c = [float(i) for i in range(101)]
    s = 0.0
    if kind == 1:
        for i in range(lo, hi + 1):
            s += step
            c[i] += s
    elif kind == 2:
        for i in range(hi, lo - 1, -1):
            s += step
            c[i] += s
    else:
        for i in range(lo, mid + 1):
            s += step
            c[i] += s
        for i in range(mid + 1, hi + 1):
            s -= step
            c[i] += s
    c = [max(v, 0.0) if A < 0 else min(v, 100.0) for v in c]
    out = []
    for r, g, b in px:
        h, s_, l = rgb2hsl(r, g, b)
        out.append(hsl2rgb(h, s_, c[trunc(l * 100)] / 100))
    return out


def gamma(px, G):
    t = [clamp(rnd(math.pow(i / 255.0, 1 / G) * 255)) for i in range(256)]
    return table_all(px, t)


def by_range(px, rng, R, G, B):
    def w(i):
        if rng == 1:
            return (255 - i) / 255.0
        if rng == 2:
            return i / 128.0 if i < 128 else (256 - i) / 128.0
        return i / 255.0
    tr = [clamp(i + rnd(R * w(i))) for i in range(256)]
    tg = [clamp(i + rnd(G * w(i))) for i in range(256)]
    tb = [clamp(i + rnd(B * w(i))) for i in range(256)]
    return [[tr[r], tg[g], tb[b]] for r, g, b in px]


def saturation(px, A):
    k = (A + 100) / 100.0
    out = []
    for R, G, B in px:
        Y = 0.3 * R + 0.59 * G + 0.11 * B
        out.append([clamp(rnd((0.7 * R - 0.59 * G - 0.11 * B) * k + Y)),
                    clamp(rnd((-0.3 * R + 0.41 * G - 0.11 * B) * k + Y)),
                    clamp(rnd((-0.3 * R - 0.59 * G + 0.89 * B) * k + Y))])
    return out


def band(h, mn, mx):
    if (mn < mx and mn / 360.0 <= h <= mx / 360.0) or (mn > mx and (h >= mn / 360.0 or h <= mx / 360.0)):
        return 'in', 1.0
    lo, hi = max(mn - 20, 0), min(mx + 20, 359)
    if lo / 360.0 < h < mn / 360.0:
        return 'f', (h - lo / 360.0) / (mn / 360.0 - lo / 360.0)
    if mx / 360.0 < h < hi / 360.0:
        return 'f', (hi / 360.0 - h) / (hi / 360.0 - mx / 360.0)
    return 'out', 0.0


def hslvar(px, H_, S_, L_, mn, mx):
    dH, dS0, dL = H_ / 360.0, S_ / 100.0, L_ / 100.0
    out = []
    for R, G, B in px:
        dS = 0.0 if (dH == 0 and R == G == B) else dS0
        h, s, l = rgb2hsl(R, G, B)
        if mn == 0 and mx == 0:
            out.append(hsl2rgb(h + dH, s + dS, l + dL))
            continue
        w = 2 * l if l <= 0.5 else 2 * (1 - l)
        a = s if dL > 0 else (1 - s if dL < 0 else 1.0)
        kind, f = band(h, mn, mx)
        if kind == 'in':
            out.append(hsl2rgb(h + dH, s + dS, l + dL * w * a))
        elif kind == 'f':
            out.append(hsl2rgb(h + dH * f, s + dS * f, l + dL * f * w * a))
        else:
            out.append([R, G, B])
    return out


def colorize(px, hue, sat, factor):
    def hsv(hh, S, V):
        if hh < 0:
            hh += 360
        elif hh > 359:
            hh -= 360
        S = max(0, min(99, S))
        V = max(0, min(99, V))
        if S == 0:
            c = (V, V, V)
        else:
            f = hh % 60
            sector = hh // 60
            p = V - S * V // 99
            q = V - S * V * f // 5940
            t = V - S * V * (60 - f) // 5940
            c = [(V, t, p), (q, V, p), (p, V, t), (p, q, V), (t, p, V), (V, p, q)][sector]
        # the triple is blue, green, red (the pixel's byte order)
        return [rnd(x / 99 * 255) for x in reversed(c)]
    out = []
    for R, G, B in px:
        gray = (21 * R + 71 * G + 8 * B) >> 8
        out.append(hsv(hue, sat, trunc(gray * factor)))
    return out


def levels(px, Sh, Mid, Hi, OSh, OHi, ch):
    if Hi == Sh:
        return px
    m = Mid / 255.0
    x = 1.0
    if Mid < 128:
        x = min((1 - 2 * m) * 9 + 1, 9.99)
    elif Mid > 128:
        x = max(1 - (2 * m - 1), 0.01)
    g = 1 / x
    t = []
    for i in range(256):
        v = (i - Sh) / (Hi - Sh) * 255
        if Mid != 128:
            v = math.pow(max(0.0, v) / 255, g) * 255
        t.append(clamp(rnd(v / 255 * (OHi - OSh) + OSh)))
    out = []
    for r, g_, b in px:
        out.append([t[r] if ch in (0, 1) else r, t[g_] if ch in (0, 2) else g_, t[b] if ch in (0, 3) else b])
    return out


def spline_table(points, last):
    n = len(points)
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    h = [f32(xs[i + 1] - xs[i]) for i in range(n - 1)]
    diag = [0.0] * n
    rhs = [0.0] * n
    P = [0.0] * n
    for i in range(1, n - 1):
        diag[i] = f32(2 * (xs[i + 1] - xs[i - 1]))
        rhs[i] = f32(6 * ((ys[i + 1] - ys[i]) / h[i] - (ys[i] - ys[i - 1]) / h[i - 1]))
    for i in range(2, n - 1):
        rhs[i] = f32(rhs[i] - rhs[i - 1] * h[i - 1] / diag[i - 1])
        diag[i] = f32(diag[i] - h[i - 1] ** 2 / diag[i - 1])
    for i in range(n - 2, 0, -1):
        P[i] = f32((rhs[i] - h[i] * P[i + 1]) / diag[i])
    t = list(range(256))
    for i in range(1, n):
        a = i - 1
        for x in range(xs[a], xs[i] + 1):
            tt = f32((x - xs[a]) / h[a])
            s = f32(1 - tt)
            S = f32(tt * ys[a + 1] + s * ys[a] + h[a] ** 2 * ((tt ** 3 - tt) * P[a + 1] + (s ** 3 - s) * P[a]) / 6)
            t[x] = clamp(trunc(S))
            last = t[x]
    for x in range(0, xs[0]):
        t[x] = ys[0]
    for x in range(xs[-1] + 1, 256):
        t[x] = last
    return t, last


def curve(px, text):
    tables = [list(range(256)) for _ in range(4)]
    last = 255
    for k, group in enumerate(text.strip().split('|')):
        items = [int(v) for v in group.split(',')]
        pts = [(items[2 * j], items[2 * j + 1]) for j in range(len(items) // 2)]
        tables[k], last = spline_table(pts, last)
    m = tables[0]
    return [[m[tables[1][r]], m[tables[2][g]], m[tables[3][b]]] for r, g, b in px]


def gray_balance(px, amounts):
    bands = [(335, 25, False), (85, 155, False), (215, 265, False), (45, 75, False), (165, 195, False), (285, 315, True)]
    for A, (mn, mx, desat) in zip(amounts, bands):
        t = A / 100.0
        out = []
        for R, G, B in px:
            h, s, l = rgb2hsl(R, G, B)
            w = 2 * l if l <= 0.5 else 2 * (1 - l)
            u = s if t > 0 else (1 - s if t < 0 else 1.0)
            if desat:
                s = 0.0
            kind, f = band(h, mn, mx)
            if kind == 'in':
                l = l + t * w * u
            elif kind == 'f':
                l = l + t * f * w * u
            out.append(hsl2rgb(h, s, l))
        px = out
    return px


def replace_color(px, H_, S_, L_, color, F):
    th, ts, tl = rgb2hsl(*color)
    r = F / 100.0
    out = []
    for R, G, B in px:
        h, s, l = rgb2hsl(R, G, B)
        if th - r < h < th + r and ts - r < s < ts + r and tl - r < l < tl + r:
            a = (h - (th - r)) / r if h <= th else (th + r - h) / r
            b = (l - (tl - r)) / r if l <= tl else (tl + r - l) / r
            out.append(hsl2rgb(h + H_ / 360.0 * a * b, s + S_ / 100.0 * a * b, l + L_ / 100.0 * a * b))
        else:
            out.append([R, G, B])
    return out


def cases():
    def bce(px):
        px = exposure(px, 12)
        px = contrast3(px, 25)
        px = tone(px, 1, 0, 100, -30)
        px = tone(px, 2, 0, 100, 40)
        px = tone(px, 3, 0, 100, 15)
        return gamma(px, 1.3)

    def tts(px):
        T, N = 15, -9
        px = by_range(px, 3, T, rnd(T / 2), -rnd(T / 2))
        px = by_range(px, 3, rnd(N / 2), -rnd(N / 2), N)
        return saturation(px, 20)
    # The order and the values match the records built by the test.
    return [
        bce,
        tts,
        lambda px: by_range(px, 2, 10, -5, 3),
        lambda px: [[clamp(r + 7), clamp(g - 300), clamp(b + 300)] for r, g, b in px],
        lambda px: hslvar(px, 10, 15, -5, 0, 0),
        lambda px: hslvar(px, 30, -20, 10, 330, 30),
        lambda px: colorize(px, 181, 50, 102 / 100.0),
        lambda px: levels(px, 8, 120, 247, 3, 250, 0),
        lambda px: levels(px, 200, 40, 30, 0, 255, 2),
        lambda px: curve(px, "0,0,64,50,192,210,255,255|0,5,255,250"),
        lambda px: gray_balance(px, [30, 0, -20, 10, 0, 5]),
        lambda px: replace_color(px, 40, 10, 5, (200, 60, 40), 30),
    ]


def main():
    out = bytearray()
    for case in cases():
        for r, g, b in case(image()):
            out += bytes([b, g, r])
    with open(sys.argv[1] if len(sys.argv) > 1 else 'pixel_oracle.bin', 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
