#!/usr/bin/env python3
"""The pictures of tx3view as real engines draw them.

  render_test.py svg  TX3VIEW   rsvg-convert renders the fixture's SVG; pixels
                                where the fixture puts lines, the circle, the
                                face, the rotated sub-part and the symbol cell
                                are drawn, and the background where it puts nothing
  render_test.py html TX3VIEW   headless Chromium takes a screenshot of the
                                --html page; every one of the four views holds
                                drawn pixels, and the browser reported no error
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def read_png(path):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    width = height = channels = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG form"
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        filt = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if filt == 1:
                line[i] = (line[i] + a) & 255
            elif filt == 2:
                line[i] = (line[i] + b) & 255
            elif filt == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([composite(line[i:i + channels]) for i in range(0, stride, channels)])
        prev = line
    return width, height, rows


def composite(px):
    """The pixel over a white background."""
    if len(px) == 3:
        return tuple(px)
    alpha = px[3] / 255
    return tuple(round(v * alpha + 255 * (1 - alpha)) for v in px[:3])


def near(rows, x, y, test, reach=1):
    return any(test(rows[y + dy][x + dx]) for dy in range(-reach, reach + 1) for dx in range(-reach, reach + 1))


# A line of one pixel on a pixel edge covers two pixels by half: the tests
# accept half the colour.
def dark(p):
    return sum(p) < 600 and max(p) - min(p) < 40


def red(p):
    return p[0] > 200 and p[0] - p[1] > 60 and p[0] - p[2] > 60


def bluish(p):
    return p[2] > 200 and p[0] < 230 and p[2] - p[0] > 40


def white(p):
    return min(p) >= 250


def check_svg(tx3view, work):
    svg = os.path.join(work, "fix.svg")
    png = os.path.join(work, "fix.png")
    subprocess.run([tx3view, os.path.join(HERE, "FIX.TX3"), "--width", "632", "-o", svg], check=True)
    subprocess.run(["rsvg-convert", svg, "-o", png], check=True)
    width, height, rows = read_png(png)
    assert (width, height) == (632, 632), (width, height)

    # At width 632 the fixture is drawn at one pixel per unit: x + 91, 416 - y.
    def at(x, y):
        return 91 + x, 416 - y

    checks = [
        ("square corner (0, 0)", at(0, 0), dark),
        ("square corner (100, 0)", at(100, 0), dark),
        ("square corner (100, 100)", at(100, 100), dark),
        ("square corner (0, 100)", at(0, 100), dark),
        ("circle at angle 0", at(340, 50), red),
        ("circle at angle 90", at(300, 90), red),
        ("circle at angle 180", at(260, 50), red),
        ("inside the face", at(200, 183), bluish),
        ("sub-part, turned by 90 degrees", at(450, 350), red),
        ("sub-part's far corner", at(410, 400), red),
        ("symbol cell corner", at(0, -200), dark),
        ("the point", at(450, 50), lambda p: not white(p)),
    ]
    background = [
        ("where the sub-part would be unturned", at(500, 300)),
        ("inside the square", at(50, 50)),
        ("inside the circle", at(300, 50)),
        ("between the parts", at(400, 150)),
        ("left of the drawing", (40, 300)),
    ]
    failed = [name for name, (x, y), test in checks if not near(rows, x, y, test)]
    failed += [name + " (background)" for name, (x, y) in background if not near(rows, x, y, white, 0)]
    return failed


def check_html(tx3view, work):
    page = os.path.join(work, "fix.html")
    shot = os.path.join(work, "shot.png")
    profile = os.path.join(work, "profile")
    os.mkdir(profile)
    subprocess.run([tx3view, os.path.join(HERE, "FIX.TX3"), "--html", page], check=True)
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    assert browser, "chromium is not installed"
    args = [browser, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile, "--enable-logging=stderr", "--log-level=0",
            "--hide-scrollbars", "--window-size=1200,1400", "--screenshot=" + shot, "file://" + page]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    run = subprocess.run(args, capture_output=True, text=True, timeout=120)
    failed = []
    if run.returncode != 0 or not os.path.exists(shot):
        return ["chromium failed (status %d): %s" % (run.returncode, run.stderr[-2000:])]
    # At log level 0 the page's console messages and errors come out as
    # "INFO:CONSOLE" lines; the browser's own complaints about the machine
    # (no D-Bus, no GPU) are not the page's.
    for line in run.stderr.splitlines():
        if ":CONSOLE" in line or "Uncaught" in line or "Not allowed to load" in line:
            failed.append("browser reported: " + line)
    width, height, rows = read_png(shot)
    # Four views of 600 x 600 in two columns, each with a 24-pixel caption below.
    for index, name in enumerate(["top", "front", "side", "iso"]):
        x0, y0 = (index % 2) * 600, (index // 2) * 624
        drawn = sum(1 for y in range(y0, y0 + 600, 2) for x in range(x0, x0 + 600, 2) if not white(rows[y][x]))
        if drawn < 50:
            failed.append("the %s view is empty (%d drawn pixels)" % (name, drawn))
    return failed


def main():
    mode, tx3view = sys.argv[1], os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as work:
        failed = check_svg(tx3view, work) if mode == "svg" else check_html(tx3view, work)
    for f in failed:
        print("render_test %s: %s" % (mode, f), file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
