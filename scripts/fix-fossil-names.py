#!/usr/bin/env python3
"""Renames header guards and build-file variables that still carry old folder names.

usage: fix-fossil-names.py [--check]

1. header guards: a guard NORVA_<FOLDER>_<FILE>_H whose folder part names no folder the
   header lies in (an old folder or library name: NORVA_GDIUTILS_, NORVA_PSENGINE_) becomes
   NORVA_<PATH>_H, the header's path from the source root (drawing/drawing.h:
   NORVA_DRAWING_DRAWING_H). Guards naming the header's folder or the end of its path
   (NORVA_BITMAP_ in graphics/bitmap/), guards of the file name alone and guards without
   the NORVA_ prefix are left alone. Every use of the old name in the tree is rewritten.
2. build files: the variables of CMAKE_VARIABLES below, in the build files of their folder.

--check prints what would change and exits 1 when anything would. Run it again after moving
headers between folders.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Build-file variables named after folders or libraries that are gone: folder -> old -> new.
# A folder's variables take its library's name, like the ones already right beside them.
CMAKE_VARIABLES = {
    'drawing': {'NORVA_UDX_TESTS': 'NORVA_DRAWING_TESTS'},
    'drawing/helpers': {'NORVA_UDXUTILS_TESTS': 'NORVA_DRAWHELPERS_TESTS',
                        'udxutils_python': 'drawhelpers_python',
                        'udxutils_cairo': 'drawhelpers_cairo'},
    'drawing/drivers/display': {'NORVA_DISPGLUE_TESTS': 'NORVA_DISPLAY_TESTS',
                                'dispglue_python': 'display_python',
                                'dispglue_cairo': 'display_cairo'},
    'drawing/drivers/postscript': {'NORVA_PSGLUE_TESTS': 'NORVA_PSDRIVER_TESTS',
                                   'psglue_python': 'psdriver_python'},
    'drawing/drivers/prepass': {'NORVA_RESGLUE_TESTS': 'NORVA_PREPASS_TESTS'},
    'drawing/drivers/printer': {'NORVA_PRNGLUE_TESTS': 'NORVA_PRINTER_TESTS',
                                'prnglue_python': 'printer_python'},
    'drawing/drivers/separations': {'NORVA_SEPGLUE_TESTS': 'NORVA_SEPARATIONS_TESTS'},
    'graphics/gdi': {'NORVA_GDIUTILS_TESTS': 'NORVA_GDI_TESTS'},
    'metafile/stream': {'NORVA_MISC_TESTS': 'NORVA_MFSTREAM_TESTS'},
    'metafile/writers': {'NORVA_NMFGLUE_TESTS': 'NORVA_MFWRITERS_TESTS',
                         'nmfglue_numpy_python': 'mfwriters_numpy_python'},
    'print/postscript': {'NORVA_PSENGINE_TESTS': 'NORVA_POSTSCRIPT_TESTS'},
    'ui': {'NORVA_SERVICES_TESTS': 'NORVA_UI_TESTS'},
}

# Folders the script leaves alone.
EXCLUDED = ()

TEXT_EXT = ('.h', '.hpp', '.inl', '.c', '.cpp', '.rc', '.txt', '.cmake', '.py', '.md', '.sh')


def tracked(*patterns):
    out = subprocess.run(['git', 'ls-files', '--', *patterns], cwd=ROOT, check=True,
                         capture_output=True, text=True).stdout
    return [f for f in out.split('\n')
            if f and not f.startswith(EXCLUDED) and os.path.isfile(os.path.join(ROOT, f))]


def token(text):
    return re.sub(r'[^A-Za-z0-9]', '_', text).upper()


def guard_renames():
    renames = {}
    guard = re.compile(r'^#ifndef\s+(\w+)\s*\n#define\s+\1\b', re.M)
    for f in tracked('*.h', '*.hpp', '*.inl'):
        with open(os.path.join(ROOT, f), encoding='latin-1') as fh:
            m = guard.search(fh.read())
        if not m:
            continue
        old = m.group(1)
        new = 'NORVA_' + token(f)
        stem = token(os.path.basename(f))
        if old == new or not old.startswith('NORVA_') or old == 'NORVA_' + stem:
            continue
        folder = token(os.path.dirname(f))
        part = old[len('NORVA_'):-len(stem) - 1] if old.endswith('_' + stem) else None
        if part and (folder == part or folder.endswith('_' + part)):
            continue
        if old in renames and renames[old] != new:
            sys.exit(f'{old} guards two headers; rename them by hand first')
        renames[old] = new
    return renames


def rewrite(path, renames):
    full = os.path.join(ROOT, path)
    with open(full, encoding='latin-1', newline='') as fh:
        text = fh.read()
    pattern = re.compile(r'\b(' + '|'.join(map(re.escape, sorted(renames, key=len, reverse=True))) + r')\b')
    changed = pattern.sub(lambda m: renames[m.group(1)], text)
    if changed == text:
        return False
    with open(full, 'w', encoding='latin-1', newline='') as fh:
        fh.write(changed)
    return True


def main():
    check = '--check' in sys.argv
    work = []
    guards = guard_renames()
    if guards:
        work += [(f, guards) for f in tracked(*('*' + e for e in TEXT_EXT))]
    for folder, names in CMAKE_VARIABLES.items():
        files = [f for f in tracked(folder + '/CMakeLists.txt', folder + '/tests/*.cmake')
                 if os.path.dirname(f) in (folder, folder + '/tests')]
        work += [(f, names) for f in files]
    changed = 0
    for path, renames in work:
        if check:
            with open(os.path.join(ROOT, path), encoding='latin-1') as fh:
                text = fh.read()
            hits = sorted(set(re.findall(r'\b(' + '|'.join(map(re.escape, renames)) + r')\b', text)))
            for h in hits:
                print(f'{path}: {h} -> {renames[h]}')
            changed += bool(hits)
        elif rewrite(path, renames):
            changed += 1
    print(f'fix-fossil-names: {len(guards)} guards, {changed} files {"to change" if check else "changed"}')
    return 1 if check and changed else 0


if __name__ == '__main__':
    sys.exit(main())
