#!/usr/bin/env python3
"""Write every quoted #include from the source root ("graphics/colour/clrcolor.h").

Header names are unique across the tree, so a bare or relative include is rewritten to the
one file of that name. Run it after moving files or after adding includes written the old
way; it changes nothing in a tree that is already in form. An include from outside a
library of a header its face lists becomes the face (scripts/check-deps.py FACES), once.
Exits 1 if an include names no file in the tree (or a name that is not unique), listing
them.
"""
import os
import re
import importlib.util
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = ('.c', '.cpp', '.h', '.hpp', '.inl', '.rc', '.rc2')
INCLUDE = re.compile(r'^(\s*#\s*include\s+")([^"]+)(")', re.M)


def tree_files():
    out = subprocess.run(['git', 'ls-files', '--cached', '--others', '--exclude-standard'],
                         cwd=ROOT, capture_output=True, text=True, check=True).stdout
    # A file in a merge conflict is listed once per stage.
    return sorted({f for f in out.splitlines() if os.path.isfile(os.path.join(ROOT, f))})


def load_check_deps():
    found = importlib.util.spec_from_file_location('check_deps', os.path.join(ROOT, 'scripts', 'check-deps.py'))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def face_members(deps):
    """Header -> the face that lists it."""
    members = {}
    for face in filter(None, deps.FACES.values()):
        with open(os.path.join(ROOT, face), encoding='utf-8') as fh:
            for name in INCLUDE.findall(fh.read()):
                if deps.library_of(name[1]) == deps.library_of(face):
                    members[name[1]] = face
    return members


def to_faces(f, text, deps, members):
    """Outside includes of listed headers name the face instead, each face once."""
    seen = set()
    out = []
    for line in text.splitlines(keepends=True):
        m = INCLUDE.match(line)
        if m:
            name = m.group(2)
            face = members.get(name)
            if face and deps.library_of(f) != deps.library_of(name):
                line = line.replace(f'"{name}"', f'"{face}"')
                name = face
            if name in seen and name in deps.FACES.values():
                continue
            seen.add(name)
        out.append(line)
    return ''.join(out)


def main():
    files = tree_files()
    by_name = {}
    for f in files:
        by_name.setdefault(os.path.basename(f), []).append(f)
    present = set(files)
    deps = load_check_deps()
    members = face_members(deps)
    problems = []
    changed = 0
    for f in files:
        if not f.endswith(SOURCES):
            continue
        path = os.path.join(ROOT, f)
        with open(path, encoding='utf-8', errors='surrogateescape', newline='') as fh:
            text = fh.read()

        def fix(m):
            name = m.group(2)
            if name in present:
                return m.group(0)
            owners = by_name.get(os.path.basename(name), [])
            if len(owners) == 1:
                return m.group(1) + owners[0] + m.group(3)
            local = os.path.normpath(os.path.join(os.path.dirname(f), name))
            if local in present:
                return m.group(1) + local + m.group(3)
            problems.append(f'{f}: "{name}" ({len(owners)} files of that name)')
            return m.group(0)

        new = to_faces(f, INCLUDE.sub(fix, text), deps, members)
        if new != text:
            with open(path, 'w', encoding='utf-8', errors='surrogateescape', newline='') as fh:
                fh.write(new)
            changed += 1
    print(f'fix-includes: {changed} files rewritten')
    for p in problems:
        print('unresolved include:', p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
