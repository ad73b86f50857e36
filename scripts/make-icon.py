#!/usr/bin/env python3
"""Draws the Quorvex icon: a few measured points and the curve fitted through them.

Writes desktop/org.quorvex.Quorvex.svg and, with ImageMagick's convert, the
256x256 desktop/org.quorvex.Quorvex.png from the same shapes. Run it from the
top of the tree after changing the drawing, and commit both files.
"""
import math
import subprocess

NAME = "desktop/org.quorvex.Quorvex"
BACK, FRAME, AXES, CURVE, POINT = "#f4f7fb", "#3a4a5c", "#8a98a8", "#1f9d55", "#24324a"


def model(x):
    # a peak on a slowly falling background
    return 196 - 128 * math.exp(-((x - 132) / 34.0) ** 2) - 0.06 * (x - 28)


curve = [(x, model(x)) for x in range(30, 231, 4)]
noise = [5, -7, 4, -3, 8, -6, 3, -9, 6, -4, 7, -5, 2]
points = [(x, model(x) + noise[i % len(noise)]) for i, x in enumerate(range(40, 232, 15))]

path = "M %.1f %.1f " % curve[0] + " ".join("L %.1f %.1f" % p for p in curve[1:])
circles = "\n".join('    <circle cx="%.1f" cy="%.1f" r="7"/>' % p for p in points)
svg = f"""<?xml version="1.0" encoding="UTF-8"?>
<!-- Quorvex icon: measured points and the curve fitted through them. -->
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <rect x="8" y="8" width="240" height="240" rx="36" ry="36" fill="{BACK}" stroke="{FRAME}" stroke-width="6"/>
  <g stroke="{AXES}" stroke-width="4" stroke-linecap="round">
    <line x1="30" y1="214" x2="228" y2="214"/>
    <line x1="30" y1="214" x2="30" y2="36"/>
  </g>
  <path d="{path}" fill="none" stroke="{CURVE}" stroke-width="9" stroke-linecap="round" stroke-linejoin="round"/>
  <g fill="{POINT}" stroke="{BACK}" stroke-width="2.5">
{circles}
  </g>
</svg>
"""
with open(NAME + ".svg", "w") as f:
    f.write(svg)

draw = [
    "-fill", BACK, "-stroke", FRAME, "-strokewidth", "6",
    "-draw", "roundrectangle 8,8 248,248 36,36",
    "-fill", "none", "-stroke", AXES, "-strokewidth", "4",
    "-draw", "line 30,214 228,214", "-draw", "line 30,214 30,36",
    "-stroke", CURVE, "-strokewidth", "9", "-draw", "stroke-linecap round",
    "-draw", "stroke-linejoin round",
]
# one line per segment: convert would close a path or polyline it strokes
for (x1, y1), (x2, y2) in zip(curve, curve[1:]):
    draw += ["-draw", "line %.1f,%.1f %.1f,%.1f" % (x1, y1, x2, y2)]
draw += ["-fill", POINT, "-stroke", BACK, "-strokewidth", "2.5"]
for x, y in points:
    draw += ["-draw", "circle %.1f,%.1f %.1f,%.1f" % (x, y, x + 7, y)]
subprocess.run(["convert", "-size", "256x256", "xc:none", *draw, "PNG32:" + NAME + ".png"],
               check=True)
