"""Builds the open dialog tests' folder tree and maps a drive letter of the Wine prefix
onto it, so that a search through "the whole drive" walks only this tree.

    make_tree.py TREE_DIR DRIVE_LETTER

The tree (names as the tests expect them):
    top.dat  Beta.dat  notes.txt
    m.dat/         a read-only folder whose name matches *.dat; holds inner.dat
    cyc/loop  ->   cyc itself: a link cycle that a subfolder walk must survive
Standard library only.
"""
import os
import shutil
import stat
import sys


def main():
    tree, letter = sys.argv[1], sys.argv[2].lower()
    if os.path.isdir(tree):
        for root, dirs, _ in os.walk(tree):
            for d in dirs:
                path = os.path.join(root, d)
                if not os.path.islink(path):
                    os.chmod(path, 0o755)
        shutil.rmtree(tree)
    os.makedirs(os.path.join(tree, "m.dat"))
    os.makedirs(os.path.join(tree, "cyc"))
    for name in ("top.dat", "Beta.dat", "notes.txt", os.path.join("m.dat", "inner.dat")):
        with open(os.path.join(tree, name), "w") as f:
            f.write(name + "\n")
    os.symlink(".", os.path.join(tree, "cyc", "loop"))
    os.chmod(os.path.join(tree, "m.dat"), 0o555)

    prefix = os.environ.get("WINEPREFIX")
    if not prefix:
        sys.exit("WINEPREFIX is not set")
    link = os.path.join(prefix, "dosdevices", letter + ":")
    if os.path.islink(link) or os.path.exists(link):
        os.remove(link)
    os.symlink(os.path.abspath(tree), link)


if __name__ == "__main__":
    main()
