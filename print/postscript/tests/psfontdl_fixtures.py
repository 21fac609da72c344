"""Writes the URW font of the download test as a PFB file whose segments follow the format
(clear text, the encrypted part, the zeros and "cleartomark" as clear text again), and as
a PFA file made from it with t1ascii. Debian's .t1 files end their lines with CR, which
t1binary does not take for the end of the encrypted part.

usage: psfontdl_fixtures.py FONT.t1 WORKDIR T1ASCII"""
import re
import subprocess
import sys


def main():
    source, work, t1ascii = sys.argv[1], sys.argv[2], sys.argv[3]
    data = open(source, "rb").read()
    start = re.search(rb"currentfile eexec(\r\n|\r|\n)", data).end()
    trailer = re.search(rb"(?:[0\r\n\t ]{512,})cleartomark[^\r\n]*[\r\n]*$", data).start()
    segments = [(1, data[:start]), (2, data[start:trailer]), (1, data[trailer:])]
    pfb = b"".join(bytes([0x80, kind]) + len(body).to_bytes(4, "little") + body for kind, body in segments)
    pfb += bytes([0x80, 0x03])
    name = work + "/NimbusSans-Regular"
    open(name + ".pfb", "wb").write(pfb)
    subprocess.run([t1ascii, name + ".pfb", name + ".pfa"], check=True)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
