"""Packs glyph rectangles into a fixed sheet: a skyline packer that places each rectangle as low and as far
left as it can, with a gap around every rectangle so that filtering never bleeds one glyph into another."""


# Orders to try, largest first by one measure or another; the first that fits wins. Ties are broken by the
# place in the list, so the result is always the same.
ORDERS = [
    lambda w, h: (-h, -w),
    lambda w, h: (-max(w, h), -w * h),
    lambda w, h: (-w * h, -h),
    lambda w, h: (-w, -h),
]


def pack(sizes, sheet_w, sheet_h, gap):
    """Places rectangles (w, h) given in a list; returns their (x, y) in the same order, or None if they do
    not all fit."""
    for measure in ORDERS:
        order = sorted(range(len(sizes)), key=lambda i: measure(*sizes[i]) + (i,))
        placed = _pack_in_order(sizes, order, sheet_w, sheet_h, gap)
        if placed is not None:
            return placed
    return None


def _pack_in_order(sizes, order, sheet_w, sheet_h, gap):
    # The skyline: segments (x, width, top); each rectangle carries its gap on the right and below, and the
    # sheet border gets one gap on the left and on top.
    skyline = [[gap, sheet_w - gap, gap]]
    placed = [None] * len(sizes)
    for i in order:
        w, h = sizes[i][0] + gap, sizes[i][1] + gap
        best = None
        for s in range(len(skyline)):
            x = skyline[s][0]
            if x + w > sheet_w:
                break
            # The rectangle rests on the highest segment it spans.
            top, span, k = 0, 0, s
            while span < w:
                top = max(top, skyline[k][2])
                span += skyline[k][1]
                k += 1
            if top + h > sheet_h:
                continue
            if best is None or (top, x) < (best[0], best[1]):
                best = (top, x, s)
        if best is None:
            return None
        top, x, s = best
        placed[i] = (x, top)
        _raise(skyline, x, w, top + h)
    return placed


def _raise(skyline, x, w, new_top):
    """Sets the skyline to new_top over [x, x + w) and merges equal neighbours."""
    out = []
    for sx, sw, st in skyline:
        end = sx + sw
        if end <= x or sx >= x + w:
            out.append([sx, sw, st])
            continue
        if sx < x:
            out.append([sx, x - sx, st])
        if end > x + w:
            out.append([x + w, end - (x + w), st])
    out.append([x, w, new_top])
    out.sort()
    merged = []
    for seg in out:
        if merged and merged[-1][2] == seg[2] and merged[-1][0] + merged[-1][1] == seg[0]:
            merged[-1][1] += seg[1]
        else:
            merged.append(seg)
    skyline[:] = merged
