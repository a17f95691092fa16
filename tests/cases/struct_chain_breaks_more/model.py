import sys
# model.py FILE K OUT : writes model K (1-based) of FILE as a single-model file
k=int(sys.argv[2]); cur=0; out=[]
for l in open(sys.argv[1]):
    if l.startswith("MODEL"): cur+=1; continue
    if l.startswith("ENDMDL"): continue
    if cur==k and (l.startswith("ATOM") or l.startswith("HETATM") or l.startswith("TER")): out.append(l)
open(sys.argv[3],"w").writelines(out+["END\n"])
