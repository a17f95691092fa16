# Residue types of the standard library, built atom by atom from internal coordinates.
# Bond lengths and angles are standard values for peptides (Engh-Huber style averages).
import geometry as g

# Backbone values shared by every amino-acid type; atoms 1-3 (CA, C, O of the preceding
# residue) and the trailing N of the next residue use them, so consecutive residues fit.
B_CA_C, B_C_O, B_C_N, B_N_CA, B_N_H = 1.525, 1.231, 1.329, 1.458, 1.010
A_CA_C_O, A_CA_C_N, A_C_N_CA, A_N_CA_C = 120.8, 116.2, 121.7, 111.2
B_CA_CB, A_N_CA_CB, A_C_CA_CB = 1.530, 110.5, 110.1
B_CH, B_CH_ARO, B_NH, B_OH, B_SH = 1.090, 1.080, 1.010, 0.960, 1.330
TETRA = 109.5

# Library conformation (only the look of the file depends on it: the molecule build turns
# every torsion to its own start value).
PHI0, PSI0, OMEGA0 = -60.0, -45.0, 180.0


class Residue:
    """One residue type: positions by atom name, atom types, bonds, pseudo-atoms, torsions.
    Atoms of the neighbours are named '-CA', '-C', '-O' and '+N'."""

    def __init__(self, name):
        self.name = name
        self.pos = {}
        self.type = {}
        self.order = []          # own atoms in file order
        self.bonds = []
        self.pseudo = {}         # atom -> pseudo-atom
        self.torsions = []       # (name, (a1, a2, a3, a4), last moved atom or None)
        self._gamma = None       # heavy atom after CB, for naming HB2/HB3

    def add(self, name, atype, pos, own=True):
        self.pos[name] = pos
        self.type[name] = atype
        if own:
            self.order.append(name)

    def bond(self, *pairs):
        for a, b in pairs:
            self.bonds.append((a, b))

    def pseudo_atom(self, name, members):
        """Pseudo-atom at the centroid of its members (pseudo-atoms count by their own positions)."""
        self.add(name, 'PSEUD', g.centroid([self.pos[m] for m in members]))
        for m in members:
            self.pseudo[m] = name

    def reorder(self, names):
        """Fix the file order of the own atoms (every own atom exactly once)."""
        assert sorted(names) == sorted(self.order), (self.name, set(names) ^ set(self.order))
        self.order = list(names)


def name_pair(r, x, viewer, t, ha, hb, n2, n3):
    """Give the two positions ha, hb the IUPAC numbers n2/n3: seen from the atom nearer the
    backbone (viewer) towards x, the remaining substituent t and then n2, n3 run clockwise."""
    if g.clockwise_from(r.pos[viewer], r.pos[x], r.pos[t], ha, hb):
        return {n2: ha, n3: hb}
    return {n2: hb, n3: ha}


def ch2(r, x, viewer, t, n1, n2, names, atype='H_ALI', bond=B_CH):
    """Two methylene protons on x (bonded heavy atoms n1, n2) named by the IUPAC rule."""
    ha, hb = g.methylene(r.pos[x], r.pos[n1], r.pos[n2], bond)
    named = name_pair(r, x, viewer, t, ha, hb, names[0], names[1])
    for nm in names:
        r.add(nm, atype, named[nm])
        r.bond((x, nm))


def methyl(r, z, y, x, names, start=180.0, atype='H_ALI', bond=B_CH):
    """Three staggered protons on x, the first anti to z about the y-x bond."""
    for k, nm in enumerate(names):
        r.add(nm, atype, g.place(r.pos[z], r.pos[y], r.pos[x], bond, TETRA, start + 120.0 * k))
        r.bond((x, nm))


def backbone(r, proline=False, glycine=False, c_n_ca=A_C_N_CA, n_ca=B_N_CA, n_ca_cb=A_N_CA_CB):
    p = r.pos
    r.add('-CA', 'C_ALI', (0.0, 0.0, 0.0), own=False)
    r.add('-C', 'C_BYL', (B_CA_C, 0.0, 0.0), own=False)
    p_ref = (B_CA_C + 1.0, 1.0, 0.0)   # helper point fixing the plane of the preceding peptide
    r.add('-O', 'O_BYL', g.place(p_ref, p['-CA'], p['-C'], B_C_O, A_CA_C_O, 0.0), own=False)
    r.add('N', 'N_AMO' if proline else 'N_AMI', g.place(p['-O'], p['-CA'], p['-C'], B_C_N, A_CA_C_N, 180.0))
    r.pos['CA'] = g.place(p['-CA'], p['-C'], p['N'], n_ca, c_n_ca, OMEGA0)
    if not proline:
        r.add('H', 'H_AMI', g.opposite(p['N'], [p['-C'], p['CA']], B_N_H))
    r.add('CA', 'C_ALI', p['CA'])
    r.pos['C'] = g.place(p['-C'], p['N'], p['CA'], B_CA_C, A_N_CA_C, PHI0)
    if not glycine:
        for sign in (1.0, -1.0):
            cb = g.by_angles(p['CA'], p['N'], p['C'], B_CA_CB, n_ca_cb, A_C_CA_CB, sign)
            ha = g.opposite(p['CA'], [p['N'], p['C'], cb], B_CH)
            if g.chirality(p['CA'], p['N'], p['C'], cb, ha) == 'S':    # L configuration
                break
        r.add('HA', 'H_ALI', ha)
        r.add('CB', 'C_ALI', cb)
        r.bond(('CA', 'HA'), ('CA', 'CB'))
    r.bond(('-CA', '-C'), ('-C', '-O'), ('-C', 'N'), ('N', 'CA'), ('CA', 'C'))
    if not proline:
        r.bond(('N', 'H'))


def backbone_end(r):
    p = r.pos
    r.add('C', 'C_BYL', p['C'])
    r.add('O', 'O_BYL', g.place(p['N'], p['CA'], p['C'], B_C_O, A_CA_C_O, PSI0 + 180.0))
    r.add('+N', 'N_AMI', g.place(p['N'], p['CA'], p['C'], B_C_N, A_CA_C_N, PSI0), own=False)
    r.bond(('C', 'O'), ('C', '+N'))


def torsions(r, chis):
    """OMEGA, PHI, the side-chain angles (name, atoms) moving up to the last side-chain atom, PSI."""
    r.torsions.append(('OMEGA', ('-CA', '-C', 'N', 'CA'), None))
    r.torsions.append(('PHI', ('-C', 'N', 'CA', 'C'), None))
    last = r.order[r.order.index('C') - 1]
    for name, atoms in chis:
        r.torsions.append((name, atoms, last))
    r.torsions.append(('PSI', ('N', 'CA', 'C', '+N'), None))


def finish(r, chis, order_side):
    """Backbone end, file order N H CA HA <side chain> C O, torsions."""
    backbone_end(r)
    head = ['N', 'H', 'CA', 'HA'] if 'H' in r.pos else ['N', 'CA', 'HA']
    r.reorder(head + order_side + ['C', 'O'])
    torsions(r, chis)
    return r


def heavy(r, name, atype, z, y, x, bond, ang, tors):
    r.add(name, atype, g.place(r.pos[z], r.pos[y], r.pos[x], bond, ang, tors))
    r.bond((x, name))


def qb(r):
    ch2(r, 'CB', 'CA', r._gamma, 'CA', r._gamma, ('HB2', 'HB3'))
    r.pseudo_atom('QB', ['HB2', 'HB3'])


# ---------------------------------------------------------------- residue types

def ala():
    r = Residue('ALA')
    backbone(r)
    methyl(r, 'N', 'CA', 'CB', ('HB1', 'HB2', 'HB3'))
    r.pseudo_atom('QB', ['HB1', 'HB2', 'HB3'])
    return finish(r, [], ['CB', 'HB1', 'HB2', 'HB3', 'QB'])


def gly():
    r = Residue('GLY')
    backbone(r, glycine=True, n_ca=1.451)
    ch2(r, 'CA', 'N', 'C', 'N', 'C', ('HA2', 'HA3'))
    r.pseudo_atom('QA', ['HA2', 'HA3'])
    backbone_end(r)
    r.reorder(['N', 'H', 'CA', 'HA2', 'HA3', 'QA', 'C', 'O'])
    torsions(r, [])
    return r


def ser():
    r = Residue('SER')
    backbone(r)
    heavy(r, 'OG', 'O_HYD', 'N', 'CA', 'CB', 1.417, 111.1, 60.0)
    r._gamma = 'OG'
    qb(r)
    heavy(r, 'HG', 'H_OXY', 'CA', 'CB', 'OG', B_OH, TETRA, 180.0)
    return finish(r, [('CHI1', ('N', 'CA', 'CB', 'OG'))], ['CB', 'HB2', 'HB3', 'QB', 'OG', 'HG'])


def cys(name='CYS', thiol=True):
    r = Residue(name)
    backbone(r)
    heavy(r, 'SG', 'S_RED' if thiol else 'S_OXY', 'N', 'CA', 'CB', 1.808, 114.4, -60.0)
    r._gamma = 'SG'
    qb(r)
    side = ['CB', 'HB2', 'HB3', 'QB', 'SG']
    if thiol:
        heavy(r, 'HG', 'H_SUL', 'CA', 'CB', 'SG', B_SH, 96.0, 180.0)
        side.append('HG')
    return finish(r, [('CHI1', ('N', 'CA', 'CB', 'SG'))], side)


def cyss():
    return cys('CYSS', thiol=False)


def val():
    r = Residue('VAL')
    backbone(r)
    p = r.pos
    cg = [g.place(p['N'], p['CA'], p['CB'], 1.521, 110.5, t) for t in (180.0, -60.0)]
    hb = g.opposite(p['CB'], [p['CA']] + cg, B_CH)
    # IUPAC: seen from CA, HB -> CG1 -> CG2 clockwise (CG1 is the pro-R methyl)
    if not g.clockwise_from(p['CA'], p['CB'], hb, cg[0], cg[1]):
        cg.reverse()
    r.add('HB', 'H_ALI', hb)
    r.add('CG1', 'C_ALI', cg[0])
    r.add('CG2', 'C_ALI', cg[1])
    r.bond(('CB', 'HB'), ('CB', 'CG1'), ('CB', 'CG2'))
    methyl(r, 'CA', 'CB', 'CG1', ('HG11', 'HG12', 'HG13'))
    methyl(r, 'CA', 'CB', 'CG2', ('HG21', 'HG22', 'HG23'))
    r.pseudo_atom('QG1', ['HG11', 'HG12', 'HG13'])
    r.pseudo_atom('QG2', ['HG21', 'HG22', 'HG23'])
    r.pseudo_atom('QQG', ['QG1', 'QG2'])
    return finish(r, [('CHI1', ('N', 'CA', 'CB', 'CG1'))],
                  ['CB', 'HB', 'CG1', 'HG11', 'HG12', 'HG13', 'QG1', 'CG2', 'HG21', 'HG22', 'HG23', 'QG2', 'QQG'])


def thr():
    r = Residue('THR')
    backbone(r)
    p = r.pos
    og1 = g.place(p['N'], p['CA'], p['CB'], 1.433, 109.6, 60.0)
    for t in (-60.0, 180.0):
        cg2 = g.place(p['N'], p['CA'], p['CB'], 1.521, 111.5, t)
        hb = g.opposite(p['CB'], [p['CA'], og1, cg2], B_CH)
        if g.chirality(p['CB'], og1, p['CA'], cg2, hb) == 'R':      # (2S,3R)
            break
    r.add('HB', 'H_ALI', hb)
    r.add('OG1', 'O_HYD', og1)
    r.add('CG2', 'C_ALI', cg2)
    r.bond(('CB', 'HB'), ('CB', 'OG1'), ('CB', 'CG2'))
    heavy(r, 'HG1', 'H_OXY', 'CA', 'CB', 'OG1', B_OH, TETRA, 180.0)
    methyl(r, 'CA', 'CB', 'CG2', ('HG21', 'HG22', 'HG23'))
    r.pseudo_atom('QG2', ['HG21', 'HG22', 'HG23'])
    return finish(r, [('CHI1', ('N', 'CA', 'CB', 'OG1'))],
                  ['CB', 'HB', 'OG1', 'HG1', 'CG2', 'HG21', 'HG22', 'HG23', 'QG2'])


def ile():
    r = Residue('ILE')
    backbone(r)
    p = r.pos
    cg1 = g.place(p['N'], p['CA'], p['CB'], 1.530, 110.4, -60.0)
    for t in (60.0, 180.0):
        cg2 = g.place(p['N'], p['CA'], p['CB'], 1.521, 110.5, t)
        hb = g.opposite(p['CB'], [p['CA'], cg1, cg2], B_CH)
        if g.chirality(p['CB'], p['CA'], cg1, cg2, hb) == 'S':      # (2S,3S)
            break
    r.add('HB', 'H_ALI', hb)
    r.add('CG1', 'C_ALI', cg1)
    r.add('CG2', 'C_ALI', cg2)
    r.bond(('CB', 'HB'), ('CB', 'CG1'), ('CB', 'CG2'))
    methyl(r, 'CA', 'CB', 'CG2', ('HG21', 'HG22', 'HG23'))
    r.pseudo_atom('QG2', ['HG21', 'HG22', 'HG23'])
    heavy(r, 'CD1', 'C_ALI', 'CA', 'CB', 'CG1', 1.513, 113.8, 170.0)
    ch2(r, 'CG1', 'CB', 'CD1', 'CB', 'CD1', ('HG12', 'HG13'))
    r.pseudo_atom('QG1', ['HG12', 'HG13'])
    methyl(r, 'CB', 'CG1', 'CD1', ('HD11', 'HD12', 'HD13'))
    r.pseudo_atom('QD1', ['HD11', 'HD12', 'HD13'])
    return finish(r, [('CHI1', ('N', 'CA', 'CB', 'CG1')), ('CHI2', ('CA', 'CB', 'CG1', 'CD1'))],
                  ['CB', 'HB', 'CG2', 'HG21', 'HG22', 'HG23', 'QG2', 'CG1', 'HG12', 'HG13', 'QG1',
                   'CD1', 'HD11', 'HD12', 'HD13', 'QD1'])


def leu():
    r = Residue('LEU')
    backbone(r)
    heavy(r, 'CG', 'C_ALI', 'N', 'CA', 'CB', 1.530, 116.3, -60.0)
    r._gamma = 'CG'
    qb(r)
    p = r.pos
    cd = [g.place(p['CA'], p['CB'], p['CG'], 1.521, 110.7, t) for t in (175.0, -65.0)]
    hg = g.opposite(p['CG'], [p['CB']] + cd, B_CH)
    # IUPAC: seen from CB, HG -> CD1 -> CD2 clockwise (CD1 is the pro-R methyl)
    if not g.clockwise_from(p['CB'], p['CG'], hg, cd[0], cd[1]):
        cd.reverse()
    r.add('HG', 'H_ALI', hg)
    r.add('CD1', 'C_ALI', cd[0])
    r.add('CD2', 'C_ALI', cd[1])
    r.bond(('CG', 'HG'), ('CG', 'CD1'), ('CG', 'CD2'))
    methyl(r, 'CB', 'CG', 'CD1', ('HD11', 'HD12', 'HD13'))
    methyl(r, 'CB', 'CG', 'CD2', ('HD21', 'HD22', 'HD23'))
    r.pseudo_atom('QD1', ['HD11', 'HD12', 'HD13'])
    r.pseudo_atom('QD2', ['HD21', 'HD22', 'HD23'])
    r.pseudo_atom('QQD', ['QD1', 'QD2'])
    return finish(r, [('CHI1', ('N', 'CA', 'CB', 'CG')), ('CHI2', ('CA', 'CB', 'CG', 'CD1'))],
                  ['CB', 'HB2', 'HB3', 'QB', 'CG', 'HG', 'CD1', 'HD11', 'HD12', 'HD13', 'QD1',
                   'CD2', 'HD21', 'HD22', 'HD23', 'QD2', 'QQD'])


def chain_ch2(r, atoms, letters):
    """Methylene protons on a linear chain: atoms[i] carries H<letters[i]>2/3, seen from atoms[i-1]."""
    for i in range(1, len(atoms) - 1):
        x, l = atoms[i], letters[i]
        ch2(r, x, atoms[i - 1], atoms[i + 1], atoms[i - 1], atoms[i + 1], ('H%s2' % l, 'H%s3' % l))
        r.pseudo_atom('Q%s' % l, ['H%s2' % l, 'H%s3' % l])


def lys():
    r = Residue('LYS')
    backbone(r)
    heavy(r, 'CG', 'C_ALI', 'N', 'CA', 'CB', 1.520, 114.1, -60.0)
    heavy(r, 'CD', 'C_ALI', 'CA', 'CB', 'CG', 1.520, 111.3, 180.0)
    heavy(r, 'CE', 'C_ALI', 'CB', 'CG', 'CD', 1.520, 111.3, 180.0)
    heavy(r, 'NZ', 'N_SID', 'CG', 'CD', 'CE', 1.489, 111.9, 180.0)
    chain_ch2(r, ['CA', 'CB', 'CG', 'CD', 'CE', 'NZ'], ['A', 'B', 'G', 'D', 'E', 'Z'])
    methyl(r, 'CD', 'CE', 'NZ', ('HZ1', 'HZ2', 'HZ3'), atype='H_AMI', bond=B_NH)
    r.pseudo_atom('QZ', ['HZ1', 'HZ2', 'HZ3'])
    return finish(r, [('CHI1', ('N', 'CA', 'CB', 'CG')), ('CHI2', ('CA', 'CB', 'CG', 'CD')),
                      ('CHI3', ('CB', 'CG', 'CD', 'CE')), ('CHI4', ('CG', 'CD', 'CE', 'NZ'))],
                  ['CB', 'HB2', 'HB3', 'QB', 'CG', 'HG2', 'HG3', 'QG', 'CD', 'HD2', 'HD3', 'QD',
                   'CE', 'HE2', 'HE3', 'QE', 'NZ', 'HZ1', 'HZ2', 'HZ3', 'QZ'])


def arg():
    r = Residue('ARG')
    backbone(r)
    heavy(r, 'CG', 'C_ALI', 'N', 'CA', 'CB', 1.520, 114.1, -60.0)
    heavy(r, 'CD', 'C_ALI', 'CA', 'CB', 'CG', 1.520, 111.3, 180.0)
    heavy(r, 'NE', 'N_SID', 'CB', 'CG', 'CD', 1.460, 112.0, 180.0)
    heavy(r, 'CZ', 'C_VIN', 'CG', 'CD', 'NE', 1.329, 124.2, 180.0)
    heavy(r, 'NH1', 'N_SID', 'CD', 'NE', 'CZ', 1.326, 120.0, 0.0)     # NH1 cis to CD
    heavy(r, 'NH2', 'N_SID', 'CD', 'NE', 'CZ', 1.326, 120.0, 180.0)
    chain_ch2(r, ['CA', 'CB', 'CG', 'CD', 'NE'], ['A', 'B', 'G', 'D', 'E'])
    r.add('HE', 'H_AMI', g.opposite(r.pos['NE'], [r.pos['CD'], r.pos['CZ']], B_NH))
    r.bond(('NE', 'HE'))
    for nh, h1, h2 in (('NH1', 'HH11', 'HH12'), ('NH2', 'HH21', 'HH22')):
        heavy(r, h1, 'H_AMI', 'NE', 'CZ', nh, B_NH, 120.0, 0.0)        # HHx1 cis to NE
        heavy(r, h2, 'H_AMI', 'NE', 'CZ', nh, B_NH, 120.0, 180.0)
    r.pseudo_atom('QH1', ['HH11', 'HH12'])
    r.pseudo_atom('QH2', ['HH21', 'HH22'])
    r.pseudo_atom('QQH', ['QH1', 'QH2'])
    return finish(r, [('CHI1', ('N', 'CA', 'CB', 'CG')), ('CHI2', ('CA', 'CB', 'CG', 'CD')),
                      ('CHI3', ('CB', 'CG', 'CD', 'NE')), ('CHI4', ('CG', 'CD', 'NE', 'CZ'))],
                  ['CB', 'HB2', 'HB3', 'QB', 'CG', 'HG2', 'HG3', 'QG', 'CD', 'HD2', 'HD3', 'QD',
                   'NE', 'HE', 'CZ', 'NH1', 'HH11', 'HH12', 'QH1', 'NH2', 'HH21', 'HH22', 'QH2', 'QQH'])


def met():
    r = Residue('MET')
    backbone(r)
    heavy(r, 'CG', 'C_ALI', 'N', 'CA', 'CB', 1.520, 114.1, -60.0)
    heavy(r, 'SD', 'S_RED', 'CA', 'CB', 'CG', 1.803, 112.7, 180.0)
    heavy(r, 'CE', 'C_ALI', 'CB', 'CG', 'SD', 1.791, 100.9, 70.0)
    chain_ch2(r, ['CA', 'CB', 'CG', 'SD'], ['A', 'B', 'G', 'D'])
    methyl(r, 'CG', 'SD', 'CE', ('HE1', 'HE2', 'HE3'))
    r.pseudo_atom('QE', ['HE1', 'HE2', 'HE3'])
    return finish(r, [('CHI1', ('N', 'CA', 'CB', 'CG')), ('CHI2', ('CA', 'CB', 'CG', 'SD')),
                      ('CHI3', ('CB', 'CG', 'SD', 'CE'))],
                  ['CB', 'HB2', 'HB3', 'QB', 'CG', 'HG2', 'HG3', 'QG', 'SD', 'CE', 'HE1', 'HE2', 'HE3', 'QE'])


def carboxyl(r, z, y, x, o1, o2, atype, xo, yxo, tors):
    """Planar carboxylate or amide end group on x: o1 at torsion tors, o2 in the same plane."""
    heavy(r, o1, atype[0], z, y, x, xo[0], yxo[0], tors)
    heavy(r, o2, atype[1], z, y, x, xo[1], yxo[1], tors + 180.0)


def asp():
    r = Residue('ASP')
    backbone(r)
    heavy(r, 'CG', 'C_BYL', 'N', 'CA', 'CB', 1.516, 112.6, -60.0)
    carboxyl(r, 'CA', 'CB', 'CG', 'OD1', 'OD2', ('O_CAR', 'O_CAR'), (1.249, 1.249), (118.4, 118.4), -20.0)
    r._gamma = 'CG'
    qb(r)
    return finish(r, [('CHI1', ('N', 'CA', 'CB', 'CG')), ('CHI2', ('CA', 'CB', 'CG', 'OD1'))],
                  ['CB', 'HB2', 'HB3', 'QB', 'CG', 'OD1', 'OD2'])


def asn():
    r = Residue('ASN')
    backbone(r)
    heavy(r, 'CG', 'C_BYL', 'N', 'CA', 'CB', 1.516, 112.6, -60.0)
    carboxyl(r, 'CA', 'CB', 'CG', 'OD1', 'ND2', ('O_BYL', 'N_SID'), (1.231, 1.328), (120.8, 116.4), -20.0)
    r._gamma = 'CG'
    qb(r)
    heavy(r, 'HD21', 'H_AMI', 'OD1', 'CG', 'ND2', B_NH, 120.0, 0.0)    # HD21 cis to OD1
    heavy(r, 'HD22', 'H_AMI', 'OD1', 'CG', 'ND2', B_NH, 120.0, 180.0)
    r.pseudo_atom('QD2', ['HD21', 'HD22'])
    return finish(r, [('CHI1', ('N', 'CA', 'CB', 'CG')), ('CHI2', ('CA', 'CB', 'CG', 'OD1'))],
                  ['CB', 'HB2', 'HB3', 'QB', 'CG', 'OD1', 'ND2', 'HD21', 'HD22', 'QD2'])


def glu():
    r = Residue('GLU')
    backbone(r)
    heavy(r, 'CG', 'C_ALI', 'N', 'CA', 'CB', 1.520, 114.1, -60.0)
    heavy(r, 'CD', 'C_BYL', 'CA', 'CB', 'CG', 1.516, 112.6, 180.0)
    carboxyl(r, 'CB', 'CG', 'CD', 'OE1', 'OE2', ('O_CAR', 'O_CAR'), (1.249, 1.249), (118.4, 118.4), 0.0)
    chain_ch2(r, ['CA', 'CB', 'CG', 'CD'], ['A', 'B', 'G', 'D'])
    return finish(r, [('CHI1', ('N', 'CA', 'CB', 'CG')), ('CHI2', ('CA', 'CB', 'CG', 'CD')),
                      ('CHI3', ('CB', 'CG', 'CD', 'OE1'))],
                  ['CB', 'HB2', 'HB3', 'QB', 'CG', 'HG2', 'HG3', 'QG', 'CD', 'OE1', 'OE2'])


def gln():
    r = Residue('GLN')
    backbone(r)
    heavy(r, 'CG', 'C_ALI', 'N', 'CA', 'CB', 1.520, 114.1, -60.0)
    heavy(r, 'CD', 'C_BYL', 'CA', 'CB', 'CG', 1.516, 112.6, 180.0)
    carboxyl(r, 'CB', 'CG', 'CD', 'OE1', 'NE2', ('O_BYL', 'N_SID'), (1.231, 1.328), (120.8, 116.4), 0.0)
    chain_ch2(r, ['CA', 'CB', 'CG', 'CD'], ['A', 'B', 'G', 'D'])
    heavy(r, 'HE21', 'H_AMI', 'OE1', 'CD', 'NE2', B_NH, 120.0, 0.0)    # HE21 cis to OE1
    heavy(r, 'HE22', 'H_AMI', 'OE1', 'CD', 'NE2', B_NH, 120.0, 180.0)
    r.pseudo_atom('QE2', ['HE21', 'HE22'])
    return finish(r, [('CHI1', ('N', 'CA', 'CB', 'CG')), ('CHI2', ('CA', 'CB', 'CG', 'CD')),
                      ('CHI3', ('CB', 'CG', 'CD', 'OE1'))],
                  ['CB', 'HB2', 'HB3', 'QB', 'CG', 'HG2', 'HG3', 'QG', 'CD', 'OE1', 'NE2', 'HE21', 'HE22', 'QE2'])


def ring_h(r, x, n1, n2, name, atype, bond=B_CH_ARO):
    r.add(name, atype, g.opposite(r.pos[x], [r.pos[n1], r.pos[n2]], bond))
    r.bond((x, name))


def benzyl(r, chi2, para_o=False):
    """Phenyl ring of PHE and TYR (regular hexagon of 1.39 A) on CB."""
    heavy(r, 'CG', 'C_ARO', 'N', 'CA', 'CB', 1.502, 113.8, -60.0)
    r._gamma = 'CG'
    qb(r)
    heavy(r, 'CD1', 'C_ARO', 'CA', 'CB', 'CG', 1.390, 120.0, chi2)
    heavy(r, 'CD2', 'C_ARO', 'CA', 'CB', 'CG', 1.390, 120.0, chi2 + 180.0)
    heavy(r, 'CE1', 'C_ARO', 'CB', 'CG', 'CD1', 1.390, 120.0, 180.0)
    heavy(r, 'CE2', 'C_ARO', 'CB', 'CG', 'CD2', 1.390, 120.0, 180.0)
    heavy(r, 'CZ', 'C_ARO', 'CG', 'CD1', 'CE1', 1.390, 120.0, 0.0)
    r.bond(('CE2', 'CZ'))
    ring_h(r, 'CD1', 'CG', 'CE1', 'HD1', 'H_ARO')
    ring_h(r, 'CD2', 'CG', 'CE2', 'HD2', 'H_ARO')
    ring_h(r, 'CE1', 'CD1', 'CZ', 'HE1', 'H_ARO')
    ring_h(r, 'CE2', 'CD2', 'CZ', 'HE2', 'H_ARO')
    r.pseudo_atom('QD', ['HD1', 'HD2'])
    r.pseudo_atom('QE', ['HE1', 'HE2'])
    if para_o:
        heavy(r, 'OH', 'O_HYD', 'CD1', 'CE1', 'CZ', 1.376, 120.0, 180.0)
        heavy(r, 'HH', 'H_OXY', 'CE1', 'CZ', 'OH', B_OH, TETRA, 0.0)
        r.pseudo_atom('QR', ['QD', 'QE'])
    else:
        ring_h(r, 'CZ', 'CE1', 'CE2', 'HZ', 'H_ARO')
        members = ['HD1', 'HD2', 'HE1', 'HE2', 'HZ']
        r.add('QR', 'PSEUD', g.centroid([r.pos[m] for m in members]))
        r.pseudo.update({'QD': 'QR', 'QE': 'QR', 'HZ': 'QR'})


def phe():
    r = Residue('PHE')
    backbone(r)
    benzyl(r, 90.0)
    return finish(r, [('CHI1', ('N', 'CA', 'CB', 'CG')), ('CHI2', ('CA', 'CB', 'CG', 'CD1'))],
                  ['CB', 'HB2', 'HB3', 'QB', 'CG', 'CD1', 'HD1', 'CD2', 'HD2', 'QD',
                   'CE1', 'HE1', 'CE2', 'HE2', 'QE', 'CZ', 'HZ', 'QR'])


def tyr():
    r = Residue('TYR')
    backbone(r)
    benzyl(r, 90.0, para_o=True)
    return finish(r, [('CHI1', ('N', 'CA', 'CB', 'CG')), ('CHI2', ('CA', 'CB', 'CG', 'CD1'))],
                  ['CB', 'HB2', 'HB3', 'QB', 'CG', 'CD1', 'HD1', 'CD2', 'HD2', 'QD',
                   'CE1', 'HE1', 'CE2', 'HE2', 'QE', 'CZ', 'OH', 'HH', 'QR'])


def his():
    """Imidazolium ring (both ring nitrogens protonated)."""
    r = Residue('HIS')
    backbone(r)
    heavy(r, 'CG', 'C_ARO', 'N', 'CA', 'CB', 1.497, 113.6, -60.0)
    r._gamma = 'CG'
    qb(r)
    heavy(r, 'ND1', 'N_SID', 'CA', 'CB', 'CG', 1.380, 122.7, -90.0)
    heavy(r, 'CE1', 'C_ARO', 'CB', 'CG', 'ND1', 1.321, 109.3, 180.0)
    heavy(r, 'NE2', 'N_SID', 'CG', 'ND1', 'CE1', 1.321, 108.4, 0.0)
    heavy(r, 'CD2', 'C_ARO', 'ND1', 'CE1', 'NE2', 1.374, 109.0, 0.0)
    r.bond(('CG', 'CD2'))
    ring_h(r, 'ND1', 'CG', 'CE1', 'HD1', 'H_AMI', B_NH)
    ring_h(r, 'CD2', 'CG', 'NE2', 'HD2', 'H_ARO')
    ring_h(r, 'CE1', 'ND1', 'NE2', 'HE1', 'H_ARO')
    ring_h(r, 'NE2', 'CE1', 'CD2', 'HE2', 'H_AMI', B_NH)
    return finish(r, [('CHI1', ('N', 'CA', 'CB', 'CG')), ('CHI2', ('CA', 'CB', 'CG', 'ND1'))],
                  ['CB', 'HB2', 'HB3', 'QB', 'CG', 'ND1', 'HD1', 'CD2', 'HD2', 'CE1', 'HE1', 'NE2', 'HE2'])


def trp():
    """Indole: benzene ring of 1.39 A fused to the pyrrole ring, walked bond by bond."""
    r = Residue('TRP')
    backbone(r)
    heavy(r, 'CG', 'C_ARO', 'N', 'CA', 'CB', 1.498, 113.6, -60.0)
    r._gamma = 'CG'
    qb(r)
    heavy(r, 'CD1', 'C_ARO', 'CA', 'CB', 'CG', 1.365, 126.9, 90.0)
    heavy(r, 'NE1', 'N_SID', 'CB', 'CG', 'CD1', 1.374, 110.2, 180.0)
    heavy(r, 'CE2', 'C_ARO', 'CG', 'CD1', 'NE1', 1.370, 108.9, 0.0)
    heavy(r, 'CD2', 'C_ARO', 'CD1', 'NE1', 'CE2', 1.409, 107.3, 0.0)
    r.bond(('CG', 'CD2'))
    heavy(r, 'CZ2', 'C_ARO', 'CD1', 'NE1', 'CE2', 1.394, 130.1, 180.0)
    heavy(r, 'CH2', 'C_ARO', 'NE1', 'CE2', 'CZ2', 1.368, 117.5, 180.0)
    heavy(r, 'CZ3', 'C_ARO', 'CE2', 'CZ2', 'CH2', 1.400, 121.5, 0.0)
    heavy(r, 'CE3', 'C_ARO', 'CZ2', 'CH2', 'CZ3', 1.382, 121.1, 0.0)
    r.bond(('CE3', 'CD2'))
    ring_h(r, 'CD1', 'CG', 'NE1', 'HD1', 'H_ARO')
    ring_h(r, 'NE1', 'CD1', 'CE2', 'HE1', 'H_AMI', B_NH)
    ring_h(r, 'CZ2', 'CE2', 'CH2', 'HZ2', 'H_ARO')
    ring_h(r, 'CH2', 'CZ2', 'CZ3', 'HH2', 'H_ARO')
    ring_h(r, 'CZ3', 'CH2', 'CE3', 'HZ3', 'H_ARO')
    ring_h(r, 'CE3', 'CZ3', 'CD2', 'HE3', 'H_ARO')
    return finish(r, [('CHI1', ('N', 'CA', 'CB', 'CG')), ('CHI2', ('CA', 'CB', 'CG', 'CD1'))],
                  ['CB', 'HB2', 'HB3', 'QB', 'CG', 'CD1', 'HD1', 'NE1', 'HE1', 'CE2', 'CZ2', 'HZ2',
                   'CH2', 'HH2', 'CZ3', 'HZ3', 'CE3', 'HE3', 'CD2'])


def pro():
    """Pyrrolidine ring closed by the CG-CD bond; CD hangs on N before CA."""
    r = Residue('PRO')
    backbone(r, proline=True, c_n_ca=122.6, n_ca=1.466, n_ca_cb=103.0)
    p = r.pos
    r.add('CD', 'C_ALI', g.place(p['-C'], p['CA'], p['N'], 1.473, 112.0, 180.0))
    r.bond(('N', 'CD'))
    # CG closes the ring: choose chi1 (C-gamma endo pucker) so that CG-CD is 1.503 A
    best = None
    for k in range(0, 900):
        chi1 = k * 0.1
        cg = g.place(p['N'], p['CA'], p['CB'], 1.495, 104.5, chi1)
        err = abs(g.dist(cg, p['CD']) - 1.503)
        if best is None or err < best[0]:
            best = (err, cg)
    assert best[0] < 0.01, best
    r.add('CG', 'C_ALI', best[1])
    r.bond(('CB', 'CG'), ('CG', 'CD'))
    ch2(r, 'CD', 'CG', 'N', 'CG', 'N', ('HD2', 'HD3'))
    r.pseudo_atom('QD', ['HD2', 'HD3'])
    r._gamma = 'CG'
    qb(r)
    ch2(r, 'CG', 'CB', 'CD', 'CB', 'CD', ('HG2', 'HG3'))
    r.pseudo_atom('QG', ['HG2', 'HG3'])
    backbone_end(r)
    r.reorder(['N', 'CD', 'HD2', 'HD3', 'QD', 'CA', 'HA', 'CB', 'HB2', 'HB3', 'QB',
               'CG', 'HG2', 'HG3', 'QG', 'C', 'O'])
    torsions(r, [('CHI1', ('N', 'CA', 'CB', 'CG'))])
    return r


def after_chain_end(name, link, link_type):
    """A residue that follows the last residue of a chain: the overlap atoms -CA, -C and -O of
    that residue, and its own first atom `link` (of type `link_type`) where a next residue's N
    would stand."""
    r = Residue(name)
    p = r.pos
    r.add('-CA', 'C_ALI', (0.0, 0.0, 0.0), own=False)
    r.add('-C', 'C_BYL', (B_CA_C, 0.0, 0.0), own=False)
    p_ref = (B_CA_C + 1.0, 1.0, 0.0)
    r.add('-O', 'O_BYL', g.place(p_ref, p['-CA'], p['-C'], B_C_O, A_CA_C_O, 0.0), own=False)
    r.add(link, link_type, g.place(p['-O'], p['-CA'], p['-C'], B_C_N, A_CA_C_N, 180.0))
    return r


def ori():
    """Frame of orientation restraints: origin A0 and axis ends AX, AY, AZ at 1 A, with the link
    atom AL where the next residue's N would be. It follows the last residue of a chain. Three
    free angles about mutually perpendicular axes (C-AL, O-A0, A0-AX) turn the frame into any
    orientation; the frame is bonded to nothing, so no bond angle depends on them."""
    r = after_chain_end('ORI', 'AL', 'X_LNK')
    p = r.pos
    u1 = g.unit(g.sub(p['AL'], p['-C']))
    v = g.unit(g.cross(u1, g.sub(p['-O'], p['-C'])))      # perpendicular to C-AL and to the peptide plane
    a0 = g.add(p['-O'], g.scale(v, 2.5))
    ex = g.unit(g.cross(v, u1))                             # perpendicular to O-A0
    ey = v
    ez = g.cross(ex, ey)
    r.add('A0', 'X_ORI', a0)
    r.add('AX', 'X_AXS', g.add(a0, ex))
    r.add('AY', 'X_AXS', g.add(a0, ey))
    r.add('AZ', 'X_AXS', g.add(a0, ez))
    r.bond(('-CA', '-C'), ('-C', '-O'), ('-C', 'AL'), ('A0', 'AX'), ('A0', 'AY'), ('A0', 'AZ'))
    r.torsions = [('ORI1', ('-CA', '-C', 'AL', 'A0'), None),
                  ('ORI2', ('-C', '-O', 'A0', 'AX'), None),
                  ('ORI3', ('AL', 'A0', 'AX', 'AY'), None)]
    return r


# Linker between chains: the arm length of its two long bonds (A).
LINK_ARM = 15.0
LINK_STEP = 1.5


def lnk():
    """Linker residue LNK, joining the end of one chain to the start of the next without a peptide
    bond. Its atoms are no chemical elements: no steric radius, no restraint, left out of PDB files.
    L1 stands where the next residue's N would be; an arm of two long bonds (L2-L3, L4-L5) with an
    elbow about L3-L4 reaches any point up to about 2 LINK_ARM from L2; the torsions about the short
    bonds around it (and the psi before it, the phi after it) turn the next chain into any orientation.
    Every bond angle of the arm is 90 degrees, so that the axes of consecutive torsions are at right
    angles. The tail LCA, LC, LO stands as CA, C and O of an amino acid: the next residue hangs on it
    with the geometry of a peptide bond (the build takes the next residue's overlap atoms as the
    linker's last three)."""
    r = after_chain_end('LNK', 'L1', 'X_LIN')
    p = r.pos
    chain = [('L2', LINK_STEP), ('L3', LINK_ARM), ('L4', LINK_STEP), ('L5', LINK_ARM), ('L6', LINK_STEP),
             ('LCA', LINK_STEP)]
    prev = ['-CA', '-C', 'L1']
    for name, length in chain:
        r.add(name, 'X_LIN', g.place(p[prev[-3]], p[prev[-2]], p[prev[-1]], length, 90.0, 180.0))
        r.bond((prev[-1], name))
        prev.append(name)
    r.add('LC', 'X_LIN', g.place(p['L5'], p['L6'], p['LCA'], B_CA_C, 90.0, 180.0))
    r.add('LO', 'X_LIN', g.place(p['L6'], p['LCA'], p['LC'], B_C_O, A_CA_C_O, 0.0))
    r.add('+N', 'N_AMI', g.place(p['L6'], p['LCA'], p['LC'], B_C_N, A_CA_C_N, 180.0), own=False)
    r.bond(('-CA', '-C'), ('-C', '-O'), ('-C', 'L1'), ('LCA', 'LC'), ('LC', 'LO'), ('LC', '+N'))
    names = ['-CA', '-C', 'L1', 'L2', 'L3', 'L4', 'L5', 'L6', 'LCA', 'LC']
    r.torsions = [('LK%d' % (k + 1), tuple(names[k:k + 4]), None) for k in range(7)]
    return r


def all_residues():
    """The residue types in library order (the amino-acid letters ARNDCCQEGHILKMFPSTWYV, then ORI
    and LNK)."""
    return [ala(), arg(), asn(), asp(), cys(), cyss(), gln(), glu(), gly(), his(), ile(), leu(),
            lys(), met(), phe(), pro(), ser(), thr(), trp(), tyr(), val(), ori(), lnk()]
