#!/usr/bin/env python3
"""tx3info and tx3view over the corpus.

  corpus_test.py TARNEX TX3CHECK TX3INFO TX3VIEW [CORPUS]

Every drawing of the corpus and of examples/ is converted, without modifiers
and with "--extended". Where the run writes TX3 files: tx3check finds them
clean, the totals of "tx3info --json" equal the counts of the section headers
in the files (per file and for the run), and tx3view draws the part DATABASE
as an SVG that an XML parser reads.
"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
HEADER = re.compile(rb"^\*\*\*\* (POINTS|SUBPAR|LINES|CIRCLE|PLANES|CURVES) *(-?\d+)\r?$", re.M)
SKIPPED = 77  # the exit status ctest takes for a skipped test
KEYS = {b"POINTS": "points", b"LINES": "lines", b"CIRCLE": "circles", b"PLANES": "faces", b"CURVES": "curves",
        b"SUBPAR": "references"}


def header_counts(path):
    counts = dict.fromkeys(KEYS.values(), 0)
    with open(path, "rb") as f:
        for keyword, count in HEADER.findall(f.read()):
            counts[KEYS[keyword]] += int(count)
    return counts


def info_counts(total):
    refs = total["references"]
    return {"points": total["points"], "lines": total["lines"], "circles": total["circles"] + total["arcs"],
            "faces": total["faces"], "curves": total["curves"],
            "references": refs["parts"] + refs["symbols"] + refs["missing"]}


def output_files(folder):
    names = [os.path.basename(p) for p in glob.glob(os.path.join(folder, "OUT*.TX3"))]
    return sorted(names, key=lambda n: int(n[3:-4] or 0))


def check_drawing(tools, drawing, modifiers, work):
    tarnex, tx3check, tx3info, tx3view = tools
    folder = tempfile.mkdtemp(dir=work)
    shutil.copy(drawing, folder)
    name = os.path.basename(drawing)
    subprocess.run([tarnex] + modifiers + [name, "OUT"], cwd=folder, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    files = output_files(folder)
    if not files:
        return [], False
    faults = []
    where = "%s %s" % (name, " ".join(modifiers))
    check = subprocess.run([tx3check] + files, cwd=folder, capture_output=True, text=True)
    if check.returncode != 0:
        faults.append("%s: tx3check: %s" % (where, check.stderr.strip()[:500]))
    info = subprocess.run([tx3info, "--json"] + files + ["--dxf", name], cwd=folder, capture_output=True, text=True)
    if info.returncode != 0:
        faults.append("%s: tx3info status %d: %s" % (where, info.returncode, info.stderr.strip()))
    else:
        report = json.loads(info.stdout)
        run_total = dict.fromkeys(KEYS.values(), 0)
        for entry, file_name in zip(report["files"], files):
            expected = header_counts(os.path.join(folder, file_name))
            for k, v in expected.items():
                run_total[k] += v
            if info_counts(entry["total"]) != expected:
                faults.append("%s: %s: tx3info %s, section headers %s" %
                              (where, file_name, info_counts(entry["total"]), expected))
        if info_counts(report["total"]) != run_total:
            faults.append("%s: run: tx3info %s, section headers %s" % (where, info_counts(report["total"]), run_total))
        if len(report["files"]) != len(files):
            faults.append("%s: tx3info reports %d files of %d" % (where, len(report["files"]), len(files)))
    view = subprocess.run([tx3view, "OUT.TX3", "-o", "view.svg"], cwd=folder, capture_output=True, text=True)
    if view.returncode != 0:
        faults.append("%s: tx3view status %d: %s" % (where, view.returncode, view.stderr.strip()))
    else:
        try:
            root = ElementTree.parse(os.path.join(folder, "view.svg")).getroot()
            if root.tag != "{http://www.w3.org/2000/svg}svg":
                faults.append("%s: tx3view wrote <%s>, not an SVG" % (where, root.tag))
        except ElementTree.ParseError as e:
            faults.append("%s: tx3view's SVG is not well-formed: %s" % (where, e))
    shutil.rmtree(folder)
    return faults, True


def main():
    tools = [os.path.abspath(t) for t in sys.argv[1:5]]
    corpus = sys.argv[5] if len(sys.argv) > 5 else os.environ.get(
        "TARNEX_CORPUS", os.path.join(ROOT, "..", "shared", "corpus"))
    if not os.path.isdir(corpus):
        # A missing corpus is a visible skip, and a failure under CI.
        print("corpus_test: corpus folder %s not found (set TARNEX_CORPUS)" % corpus, file=sys.stderr)
        return 1 if os.environ.get("CI") else SKIPPED
    drawings = sorted(glob.glob(os.path.join(corpus, "*.dxf"))) + sorted(glob.glob(os.path.join(ROOT, "examples", "*.dxf")))
    faults, converted = [], 0
    with tempfile.TemporaryDirectory() as work:
        for drawing in drawings:
            for modifiers in ([], ["--extended"]):
                found, wrote = check_drawing(tools, drawing, modifiers, work)
                faults += found
                converted += wrote
    for f in faults:
        print("corpus_test: " + f, file=sys.stderr)
    print("corpus_test: %d runs of %d drawings wrote TX3 files" % (converted, len(drawings)))
    return 1 if faults or converted == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
