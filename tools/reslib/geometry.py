# Vector geometry for building residues from internal coordinates.
# Plain tuples of three floats; angles are given in degrees.
import math


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def scale(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def norm(a):
    return math.sqrt(dot(a, a))


def unit(a):
    return scale(a, 1.0 / norm(a))


def dist(a, b):
    return norm(sub(a, b))


def angle(a, b, c):
    """Bond angle a-b-c in degrees."""
    u, v = sub(a, b), sub(c, b)
    cosv = max(-1.0, min(1.0, dot(u, v) / (norm(u) * norm(v))))
    return math.degrees(math.acos(cosv))


def dihedral(p1, p2, p3, p4):
    """Signed torsion angle in degrees, same convention as the program's own."""
    b1, b2, b3 = sub(p2, p1), sub(p3, p2), sub(p4, p3)
    n1, n2 = cross(b1, b2), cross(b2, b3)
    cosv = max(-1.0, min(1.0, dot(n1, n2) / math.sqrt(dot(n1, n1) * dot(n2, n2))))
    t = math.degrees(math.acos(cosv))
    return -t if dot(cross(n1, n2), b2) < 0 else t


def place(a, b, c, bond, ang, tors):
    """Position d with |cd| = bond, angle b-c-d = ang and torsion a-b-c-d = tors."""
    th, ph = math.radians(ang), math.radians(tors)
    bc = unit(sub(c, b))
    n = unit(cross(sub(b, a), bc))
    m = cross(n, bc)
    d2 = (-bond * math.cos(th), bond * math.sin(th) * math.cos(ph), bond * math.sin(th) * math.sin(ph))
    return add(c, add(add(scale(bc, d2[0]), scale(m, d2[1])), scale(n, d2[2])))


def by_angles(x, a, b, bond, ang_a, ang_b, sign):
    """Position bonded to x at the given angles to the bonds x-a and x-b (one of two mirror images)."""
    ua, ub = unit(sub(a, x)), unit(sub(b, x))
    c = dot(ua, ub)
    ca, cb = math.cos(math.radians(ang_a)), math.cos(math.radians(ang_b))
    al = (ca - c * cb) / (1 - c * c)
    be = (cb - c * ca) / (1 - c * c)
    g2 = 1.0 - (al * al + be * be + 2 * al * be * c)
    g = math.sqrt(max(0.0, g2)) * sign
    u = add(add(scale(ua, al), scale(ub, be)), scale(unit(cross(ua, ub)), g))
    return add(x, scale(u, bond))


def opposite(x, neighbours, bond):
    """Position bonded to x pointing away from the sum of its bonds (CH with three heavy neighbours,
    or an in-plane substituent of an sp2 atom with two neighbours)."""
    s = (0.0, 0.0, 0.0)
    for n in neighbours:
        s = add(s, unit(sub(n, x)))
    return add(x, scale(unit(s), -bond))


def methylene(x, n1, n2, bond, hxh=109.5):
    """The two hydrogen positions of a CH2 (or NH2+) group between the heavy atoms n1 and n2."""
    u1, u2 = unit(sub(n1, x)), unit(sub(n2, x))
    b = unit(scale(add(u1, u2), -1.0))
    n = unit(cross(u1, u2))
    h = math.radians(hxh / 2.0)
    return (add(x, scale(add(scale(b, math.cos(h)), scale(n, math.sin(h))), bond)),
            add(x, scale(add(scale(b, math.cos(h)), scale(n, -math.sin(h))), bond)))


def centroid(points):
    s = (0.0, 0.0, 0.0)
    for p in points:
        s = add(s, p)
    return scale(s, 1.0 / len(points))


def chirality(centre, p1, p2, p3, p4):
    """'R' or 'S' for substituents ranked p1 > p2 > p3 > p4 around centre."""
    n = cross(sub(p2, p1), sub(p3, p1))
    return 'R' if dot(n, sub(p4, centre)) > 0 else 'S'


def clockwise_from(viewer, centre, t, h2, h3):
    """True when t -> h2 -> h3 run clockwise as seen from viewer looking at centre."""
    n = cross(sub(h2, t), sub(h3, t))
    return dot(n, sub(centre, viewer)) > 0
