# Checks the probabilities of peak lists written after assign and the weights
# of the upper limits calibrated from them. Arguments: triples PEAKS UPL MAX.
# Per list: every #QU (probability of an assignment line) and #SUP (quality
# of the peak) lies in 0..1, and a written quality is 1 - prod(1 - p) over
# the peak's lines, recomputed here from their #QU values (1 where none is
# written). Per limit file: every weight lies in 0..MAX.
import sys


def peaks(path):
    out = []
    for line in open(path):
        if line.startswith('#') or not line.strip():
            continue
        body, _, tags = line.partition('#')
        words = ('#' + tags).split() if tags else []
        vals = {words[i]: float(words[i + 1]) for i in range(0, len(words) - 1, 2)}
        if len(body.split()) > 2:  # a head line holds the position; a further line only atoms
            out.append([])
        out[-1].append((vals.get('#QU', 1.0), vals.get('#SUP', 0.0)))
    return out


def weights(path):
    w = []
    for line in open(path):
        f = line.split('#')[0].split()
        if len(f) >= 7:
            w.append(float(f[7]) if len(f) > 7 else 1.0)
    return w


args = sys.argv[1:]
for k in range(0, len(args), 3):
    lists = peaks(args[k])
    bad, worst, shown = 0, 0.0, 0
    for p in lists:
        q = 1.0
        for qu, sup in p:
            bad += not (0.0 <= qu <= 1.0 and 0.0 <= sup <= 1.0)
            q *= 1.0 - qu
        if p[0][1] > 0.0:
            shown += 1
            worst = max(worst, abs(p[0][1] - (1.0 - q)))
    print("%s: %d peaks, %d lines, %d values outside 0..1; %d qualities written, off 1-prod(1-p) by at most %.3f" %
          (args[k], len(lists), sum(len(p) for p in lists), bad, shown, worst))
    w, wmax = weights(args[k + 1]), float(args[k + 2])
    print("%s: %d limits, weights %s in 0..%g" % (args[k + 1], len(w), "all" if all(0.0 <= x <= wmax for x in w) else "NOT all", wmax))
