#!/usr/bin/env python3
"""Ledger of what each help topic says and how it was tried.

For every topic of lib/help/telva there is a file tests/help_tried/TOPIC
whose lines read

  "words as they stand in the topic" -> case NAME; unit Suite.Test; walk FILE

(lines starting with # are comments). This checks both directions: every
topic has its ledger and every ledger its topic; every quoted phrase stands
in its topic (blanks and line breaks count as one blank); every line of the
topic's prose (all but the title, the usage line and the examples) is
covered by a phrase; and every case, unit test, walk or script named exists.
A ledger line "*" -> ... covers the whole topic (lists of topics).
  usage: help_tried.py [TOPIC ...]     (run from anywhere; no topics: all)
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HELP = os.path.join(ROOT, "lib", "help", "telva")
LEDGER = os.path.join(ROOT, "tests", "help_tried")


def prose_lines(text):
    """Indexes of the lines of a topic that make statements."""
    lines = text.splitlines()
    out, example = [], False
    for i, line in enumerate(lines):
        if i == 0 or not line.strip():
            example = example and bool(line.strip())
            continue
        if re.match(r"Examples?:\s*$", line):
            example = True
            continue
        if example or line.startswith("Usage:"):
            continue
        out.append(i)
    return lines, out


def unit_tests():
    names = set()
    udir = os.path.join(ROOT, "tests", "unit")
    for f in os.listdir(udir):
        if f.endswith(".cpp"):
            with open(os.path.join(udir, f), encoding="utf-8", errors="replace") as h:
                for m in re.finditer(r"TEST(?:_F|_P)?\(\s*(\w+)\s*,\s*(\w+)\s*\)", h.read()):
                    names.add(m.group(1) + "." + m.group(2))
    return names


def check_reference(ref, units):
    ref = ref.strip()
    m = re.fullmatch(r"(case|unit|walk|script)\s+(\S+)", ref)
    if not m:
        return "reference %r is none of: case NAME, unit Suite.Test, walk FILE, script PATH" % ref
    kind, name = m.groups()
    if kind == "case" and not os.path.isdir(os.path.join(ROOT, "tests", "cases", name)):
        return "no case %s" % name
    if kind == "unit" and name not in units:
        return "no unit test %s" % name
    if kind == "walk" and not os.path.exists(os.path.join(ROOT, "tests", "walks", name)):
        return "no walk %s" % name
    if kind == "script" and not os.path.exists(os.path.join(ROOT, name)):
        return "no script %s" % name
    return None


def check(topic, units):
    faults = []
    with open(os.path.join(HELP, topic), encoding="utf-8") as f:
        lines, prose = prose_lines(f.read())
    path = os.path.join(LEDGER, topic)
    if not os.path.exists(path):
        return ["%s: no ledger tests/help_tried/%s" % (topic, topic)]
    # The topic as one text with single blanks, and where each line lies in it.
    flat, starts = "", []
    for line in lines:
        starts.append(len(flat))
        flat += " ".join(line.split()) + " "
    covered = [False] * len(flat)
    whole = False
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f.read().splitlines(), 1):
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            m = re.fullmatch(r'\s*"(.+?)"\s*->\s*(.+)', line)
            if not m:
                faults.append('%s:%d: not "phrase" -> references' % (topic, n))
                continue
            phrase, refs = " ".join(m.group(1).split()), m.group(2)
            for ref in refs.split(";"):
                bad = check_reference(ref, units)
                if bad:
                    faults.append("%s:%d: %s" % (topic, n, bad))
            if phrase == "*":
                whole = True
                continue
            at = flat.find(phrase)
            if at < 0:
                faults.append("%s:%d: %r does not stand in the topic" % (topic, n, phrase))
                continue
            while at >= 0:
                for k in range(at, at + len(phrase)):
                    covered[k] = True
                at = flat.find(phrase, at + 1)
    if not whole:
        for i in prose:
            lo, hi = starts[i], starts[i] + len(" ".join(lines[i].split()))
            if not any(covered[lo:hi]):
                faults.append("%s: line %d not tried: %s" % (topic, i + 1, lines[i].strip()))
    return faults


def main():
    topics = sorted(os.listdir(HELP))
    wanted = sys.argv[1:] or topics
    faults = []
    for t in wanted:
        if t not in topics:
            faults.append("%s: no such help topic" % t)
    if not sys.argv[1:] and os.path.isdir(LEDGER):
        for t in sorted(os.listdir(LEDGER)):
            if t not in topics:
                faults.append("ledger %s: no such help topic" % t)
    units = unit_tests()
    for t in wanted:
        if t in topics:
            faults += check(t, units)
    for f in faults:
        print(f)
    print("%d topics, %d faults" % (len(wanted), len(faults)))
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
