# attrs.py set FILE...: writes "old" into each file and gives it a note and
#   an access list (owner rw, user 12345 rw, group r, mask rw, others r).
# attrs.py show FILE...: per file its attributes, the access list's entries
#   and the first and last line of its text.
import os
import struct
import sys

ACL = [(0x01, 6, 0xFFFFFFFF), (0x02, 6, 12345), (0x04, 4, 0xFFFFFFFF), (0x10, 6, 0xFFFFFFFF), (0x20, 4, 0xFFFFFFFF)]
KEY = "system.posix_acl_access"

if sys.argv[1] == "set":
    for f in sys.argv[2:]:
        with open(f, "w") as out:
            out.write("old\n")
        os.setxattr(f, "user.note", b"keep me")
        os.setxattr(f, KEY, struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *e) for e in ACL))
else:
    for f in sys.argv[2:]:
        names = sorted(os.listxattr(f))
        note = os.getxattr(f, "user.note").decode() if "user.note" in names else "-"
        acl = "-"
        if KEY in names:
            raw = os.getxattr(f, KEY)
            acl = " ".join("%x:%o:%s" % (t, p, "" if i == 0xFFFFFFFF else i)
                           for t, p, i in struct.iter_unpack("<HHI", raw[4:]))
        with open(f, errors="replace") as inp:
            lines = [l.strip() for l in inp.read().splitlines()] or [""]
        print(f, "note=" + note, "acl=" + acl, "text=" + lines[0][:20] + " ... " + lines[-1][:20])
