#!/usr/bin/env python3
"""Checks that no unit's member function and free function were folded into one.

usage: check-folds.py BUILD_DIR | OBJECT...

The compiler's identical code folding merges functions whose bodies and parameters match.
On this target it takes a member function (the object in ECX, the callee pops the
arguments) and a free function whose first parameter is the object (the caller pops) for
a match and makes one an alias of the other: whoever calls the alias by its own
convention leaves the stack wrong. A batch of sources (cmake/NorvaBatches.cmake) puts
more functions side by side, so more can pair up. Two names of one address whose
parameter counts differ are such a pair; the way out is __attribute__((no_icf)) on the
free function.

Reads the objects the build files name (or the objects given). Exits 1 naming every pair.
"""
import collections
import concurrent.futures
import os
import re
import subprocess
import sys

OBJDUMP = 'i686-w64-mingw32-objdump'
# A function symbol defined in a section of the object: section number, value, name.
SYMBOL = re.compile(r'\(sec\s+(\d+)\)\(fl 0x00\)\(ty\s+20\)\(scl\s+\d+\) \(nx \d\) 0x([0-9a-f]+) (\S+)')


def parameter_count(demangled):
    """The number of parameters in a demangled function name, or None."""
    start = demangled.find('(')
    if start < 0:
        return None
    depth, inside = 0, ''
    for ch in demangled[start + 1:]:
        if ch in '(<[':
            depth += 1
        elif ch in ')>]':
            if depth == 0:
                break
            depth -= 1
        inside += ch
    inside = inside.strip()
    if inside in ('', 'void'):
        return 0
    depth, count = 0, 1
    for ch in inside:
        if ch in '(<[':
            depth += 1
        elif ch in ')>]':
            depth -= 1
        elif ch == ',' and depth == 0:
            count += 1
    return count


def folds(path):
    """The groups of differing names that share one address in the object."""
    table = subprocess.run([OBJDUMP, '-t', path], capture_output=True, text=True, check=True).stdout
    groups = collections.defaultdict(set)
    for section, value, name in SYMBOL.findall(table):
        if section != '0':
            groups[(section, value)].add(name)
    shared = [sorted(g) for g in groups.values() if len(g) > 1]
    if not shared:
        return []
    names = [n for g in shared for n in g]
    demangled = subprocess.run(['c++filt', '-_'], input='\n'.join(names), capture_output=True, text=True,
                               check=True).stdout.split('\n')
    plain = dict(zip(names, demangled))
    found = []
    for g in shared:
        readable = sorted({plain[n] for n in g})
        if len({parameter_count(r) for r in readable}) > 1:
            found.append(readable)
    return found


def build_objects(build_dir):
    """The objects the build files make, those already made."""
    targets = subprocess.run(['ninja', '-C', build_dir, '-t', 'targets', 'all'], capture_output=True, text=True,
                             check=True).stdout
    objects = []
    for line in targets.splitlines():
        path, _, rule = line.partition(': ')
        if path.endswith('.obj') and rule.startswith('CXX_COMPILER'):
            full = os.path.join(build_dir, path)
            if os.path.exists(full):
                objects.append(full)
    return objects


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    objects = build_objects(argv[1]) if os.path.isdir(argv[1]) else argv[1:]
    faults = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for path, found in zip(objects, pool.map(folds, objects)):
            for names in found:
                faults += 1
                print(f'{path}: folded into one: ' + ' | '.join(names))
    print(f'check-folds: {len(objects)} objects, {faults} folded pairs')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
