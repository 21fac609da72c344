#!/usr/bin/env python3
"""check-folds.py against a unit the compiler folds: a virtual member and a free function of
the same body and parameters past the object are named; the pair kept apart by no_icf is
not.

usage: check_folds_test.py COMPILER"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
UNIT = r'''
struct Device { virtual int Text(int size, int count); virtual int Wide(int size, int count); };
int Device::Text(int, int) { return 0; }
int EntryText(Device *, int, int) { return 0; }
int Device::Wide(int size, int count) { return size * 3 + count; }
__attribute__((no_icf)) int EntryWide(Device *, int size, int count) { return size * 3 + count; }
'''


def main():
    with tempfile.TemporaryDirectory() as tmp:
        source, unit = os.path.join(tmp, 'unit.cpp'), os.path.join(tmp, 'unit.obj')
        with open(source, 'w') as f:
            f.write(UNIT)
        subprocess.run([sys.argv[1], '-O2', '-std=c++17', '-c', source, '-o', unit], check=True)
        run = subprocess.run([sys.executable, os.path.join(HERE, 'check-folds.py'), unit], capture_output=True,
                             text=True)
    lines = [l for l in run.stdout.splitlines() if 'folded into one' in l]
    expected = ['Device::Text(int, int) | EntryText(Device*, int, int)']
    got = [l.split('folded into one: ')[1] for l in lines]
    if run.returncode != 1 or got != expected:
        print(f'expected exit 1 naming {expected}; got exit {run.returncode}:\n{run.stdout}{run.stderr}')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
