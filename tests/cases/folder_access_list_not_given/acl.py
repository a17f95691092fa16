# acl.py folder DIR: gives the folder a default access list (owner rw, user
#   12345 rwx, group r, mask rwx, others none), which files made in it inherit.
# acl.py plain FILE...: writes "old" into each file, mode 640, and gives the
#   files named note*.txt a user's note; no file gets an access list.
# acl.py show FILE...: per file its attributes, mode and first line.
import os
import struct
import sys

DEFAULT = [(0x01, 6, 0xFFFFFFFF), (0x02, 7, 12345), (0x04, 4, 0xFFFFFFFF), (0x10, 7, 0xFFFFFFFF), (0x20, 0, 0xFFFFFFFF)]

if sys.argv[1] == "folder":
    os.setxattr(sys.argv[2], "system.posix_acl_default",
                struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *e) for e in DEFAULT))
elif sys.argv[1] == "plain":
    for f in sys.argv[2:]:
        with open(f, "w") as out:
            out.write("old\n")
        for a in os.listxattr(f):
            os.removexattr(f, a)
        os.chmod(f, 0o640)
        if os.path.basename(f).startswith("note"):
            os.setxattr(f, "user.note", b"keep me")
else:
    for f in sys.argv[2:]:
        with open(f, errors="replace") as inp:
            first = (inp.read().splitlines() or [""])[0].strip()
        mode = "" if os.path.basename(f).startswith("fresh") else " mode=%o" % (os.stat(f).st_mode & 0o7777)
        print(f, "attributes=" + (",".join(sorted(os.listxattr(f))) or "none") + mode, "text=" + first[:20])
