#!/usr/bin/env python3
"""check-deps.py's window-kit rule over a small configured tree: a library below the window
kit that links into it, directly or through another library, is named with its chain; the
class library's core and the libraries of the kit and above are not. The kit is known by
folder, whatever its libraries are called.

usage: check_deps_test.py [CMAKE]"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# folder: (library, its links)
TREE = {
    'base': ('norva_base', []),
    'classlib/core': ('norva_clscore', ['norva_base']),
    'classlib': ('norva_classlib', ['norva_clscore']),
    'ui/framework': ('norva_framework', ['norva_classlib']),
    'fills/ui': ('norva_panels', ['norva_framework']),
    'fills': ('norva_fills', ['norva_base']),
    'drawing': ('norva_drawing', ['norva_base']),
    'text': ('norva_textengine', ['norva_clscore', 'norva_drawing']),
    'app': ('norva_app', ['norva_textengine', 'norva_panels', 'norva_fills']),
}

CASES = [
    ('a layered tree', {}, []),
    ('a stray link in the drawing, and the text engine above it', {'drawing': 'norva_framework'}, [
        'window kit in the link closure of norva_drawing (drawing): it reaches norva_framework '
        '(ui/framework) by norva_drawing -> norva_framework',
        'window kit in the link closure of norva_textengine (text): it reaches norva_framework '
        '(ui/framework) by norva_textengine -> norva_drawing -> norva_framework',
    ]),
    ('a fill model on its panels, and the kit reached twice', {'fills': 'norva_panels norva_classlib'}, [
        'window kit in the link closure of norva_fills (fills): it reaches norva_classlib (classlib) '
        'by norva_fills -> norva_classlib; also norva_panels',
    ]),
]


def write_tree(root, extra):
    with open(os.path.join(root, 'CMakeLists.txt'), 'w') as f:
        f.write('cmake_minimum_required(VERSION 3.16)\nproject(layers NONE)\n')
        f.writelines(f'add_subdirectory({folder})\n' for folder in TREE)
    for folder, (lib, links) in TREE.items():
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        links = ' '.join(links + extra.get(folder, '').split())
        with open(os.path.join(root, folder, 'CMakeLists.txt'), 'w') as f:
            f.write(f'add_library({lib} INTERFACE)\n')
            if links:
                f.write(f'target_link_libraries({lib} INTERFACE {links})\n')


def main():
    cmake = sys.argv[1] if len(sys.argv) > 1 else 'cmake'
    failed = 0
    for name, extra, expected in CASES:
        with tempfile.TemporaryDirectory() as tmp:
            root, build = os.path.join(tmp, 'src'), os.path.join(tmp, 'build')
            os.makedirs(root)
            write_tree(root, extra)
            subprocess.run([cmake, '-S', root, '-B', build], check=True, stdout=subprocess.DEVNULL)
            run = subprocess.run([sys.executable, os.path.join(HERE, 'check-deps.py'), build, f'--root={root}'],
                                 capture_output=True, text=True)
        got = [l for l in run.stdout.splitlines() if not l.startswith('check-deps:')]
        if got != expected or run.returncode != (1 if expected else 0):
            failed += 1
            print(f'{name}: expected exit {1 if expected else 0} with {expected}; got exit {run.returncode}:\n'
                  f'{run.stdout}{run.stderr}')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
