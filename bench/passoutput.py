#!/usr/bin/env python3
"""Times the standard output of parallel passes and of one process.

Three passes of a parallel loop print 20,000 lines each, and one process
prints 400,000 lines, to a pipe (read by cat) and to a file. Prints the best
wall and processor time (user + system, the cat included) of REPEATS runs
(default 5) of each program, run in turns, and the ratios; checks that every line of the passes came out whole.
  usage: bench/passoutput.py PROGRAM [REFERENCE]   (REFERENCE: the build before)
"""
import os
import resource
import re
import subprocess
import sys
import tempfile
import time

SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LINE = "a line long enough that the blocks of a stream end inside lines"
MACROS = {
    "passes": f'nproc := 3\ndo i 1 3 parallel\n  do j 1 20000\n    print "pass $i line $j: {LINE}"\n  end do\nend do\nquit\n',
    "one": f'do j 1 400000\n  print "line $j: {LINE}"\nend do\nquit\n',
}


def run(program, macro, pipe, work):
    env = dict(os.environ, TELVALIB=os.path.join(SRC, "lib"), TELVAINIT=os.path.join(work, macro))
    out = os.path.join(work, "out.txt")
    t = time.perf_counter()
    r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
    with open(out, "w") as f:
        if pipe:
            p1 = subprocess.Popen([program], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, env=env)
            p2 = subprocess.Popen(["cat"], stdin=p1.stdout, stdout=f)
            p1.stdout.close()
            p1.wait()
            p2.wait()
        else:
            subprocess.run([program], stdin=subprocess.DEVNULL, stdout=f, env=env, check=False)
    t = time.perf_counter() - t
    r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (r1.ru_utime - r0.ru_utime) + (r1.ru_stime - r0.ru_stime)
    if macro == "passes":
        whole = re.compile(r"pass \d line \d+: " + LINE)
        text = open(out).read().splitlines()
        n = sum(1 for l in text if whole.fullmatch(l))
        torn = sum(1 for l in text if ("pass" in l or "line" in l) and not whole.fullmatch(l) and "- " not in l)
        if n != 60000 or torn:
            print(f"  {program}: {n} whole lines of 60000, {torn} torn")
    return t, cpu


def main():
    programs = sys.argv[1:3]
    if not programs:
        sys.exit(__doc__)
    repeats = int(os.environ.get("REPEATS", "5"))
    with tempfile.TemporaryDirectory() as work:
        for name, text in MACROS.items():
            with open(os.path.join(work, name + ".tlx"), "w") as f:
                f.write(text)
        for macro in MACROS:
            for pipe in (True, False):
                wall = [1e9] * len(programs)
                cpu = [1e9] * len(programs)
                for _ in range(repeats):
                    for k, p in enumerate(programs):
                        w, c = run(p, macro, pipe, work)
                        wall[k], cpu[k] = min(wall[k], w), min(cpu[k], c)
                what = f"{'3 passes x 20,000' if macro == 'passes' else '400,000'} lines to a {'pipe' if pipe else 'file'}"
                line = f"{what}: wall {wall[0]:.3f} s, processor {cpu[0]:.3f} s"
                if len(wall) > 1:
                    line += (f"; before: wall {wall[1]:.3f} s, processor {cpu[1]:.3f} s; "
                             f"ratios {wall[1] / wall[0]:.2f}, {cpu[1] / cpu[0]:.2f}")
                print(line, flush=True)


main()
