#!/usr/bin/env python3
"""Checks that the tree stays layered.

usage: check-deps.py BUILD_DIR [--report]

1. libraries: the configured tree's library graph (cmake --graphviz) has no cycle among
   the project's libraries;
2. build files: no CMakeLists changes a target of another folder, compiles another
   folder's sources, or sets LINK_INTERFACE_MULTIPLICITY;
3. includes: no product source includes a header of a higher layer (LAYERS below, bottom
   up; a folder not named takes the layer of its nearest named parent), and none reaches
   inside another library past its face (FACES below).

Exits 1 naming every fault; --report prints the faults and exits 0.
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Folders bottom up; one line is one layer. A file may include its own layer and below.
# The look (brushes, dialog font, 3-D colours) stands on the base alone, so the font
# mapper's dialog can use it from below the rest of the user interface.
LAYERS = [
    'resources',
    'base',
    'ui/look',
    'classlib',
    'graphics/records',
    'graphics/cgi',
    'graphics/geometry',
    'graphics/curves',
    'graphics/colour',
    'graphics/bitmap',
    'graphics/gdi',
    'graphics/fonts',
    'ui/framework ui/dialogs',
    'ui/controls',
    'ui',
    'engine',
    'print/procs print/job print/postscript',
    'drawing',
    'drawing/drivers',
    'metafile',
    'ui/colour',
    'fills',
    'fills/ui',
    'text',
    'objects',
    'filters',
    'print/run',
    'app',
    'dlls',
    'demo tools testsupport',
]

# Each library's face: the one header code outside the library includes (None: no code
# outside includes the library's headers). A face that lists other headers gathers them;
# scripts/fix-includes.py rewrites an outside include of a listed header to the face.
FACES = {
    'app': None,
    'base': 'base/base.h',
    'classlib': 'classlib/classlib.h',
    'dlls/outlinefonts': None,
    'dlls/psimport': None,
    'drawing': 'drawing/drawing.h',
    'drawing/drivers': 'drawing/drivers/builtin.h',
    'drawing/drivers/display': 'drawing/drivers/display/display.h',
    'drawing/drivers/postscript': 'drawing/drivers/postscript/psdriver.h',
    'drawing/drivers/prepass': 'drawing/drivers/prepass/resdriver.h',
    'drawing/drivers/printer': 'drawing/drivers/printer/printer.h',
    'drawing/drivers/separations': 'drawing/drivers/separations/sepdriver.h',
    'drawing/helpers': 'drawing/helpers/drawhelpers.h',
    'engine': 'engine/engine.h',
    'fills': 'fills/fills.h',
    'fills/ui': 'fills/ui/fillsui.h',
    'ui/colour': 'ui/colour/colourui.h',
    'filters': 'filters/filters.h',
    'graphics/bitmap': 'graphics/bitmap/bitmap.h',
    'graphics/cgi': 'graphics/cgi/cgi.h',
    'graphics/colour': 'graphics/colour/colour.h',
    'graphics/curves': 'graphics/curves/curves.h',
    'graphics/fonts': 'graphics/fonts/fonts.h',
    'graphics/gdi': 'graphics/gdi/gdi.h',
    'graphics/geometry': 'graphics/geometry/geometry.h',
    'graphics/records': 'graphics/records/records.h',
    'metafile/players': 'metafile/players/players.h',
    'metafile/players/nmfplyr': 'metafile/players/nmfplyr/nmfplayer.h',
    'metafile/stream': 'metafile/stream/mfstream.h',
    'metafile/writers': 'metafile/writers/mfwriters.h',
    'objects': 'objects/objects.h',
    'print/job': 'print/job/job.h',
    'print/postscript': 'print/postscript/postscript.h',
    'print/procs': 'print/procs/psprocs.h',
    'print/run': 'print/run/printjobrun.h',
    'resources': 'resources/resource.h',
    'text': 'text/textengine.h',
    'text/dialogs': 'text/dialogs/textdialogs.h',
    'text/txtpage': 'text/txtpage/txtpage.h',
    'ui': 'ui/ui.h',
    'ui/controls': 'ui/controls/controls.h',
    'ui/dialogs': 'ui/dialogs/aboutdlg.h',
    'ui/framework': 'ui/framework/framework.h',
    'ui/look': 'ui/look/look.h',
}

SOURCE_EXT = ('.cpp', '.c', '.h', '.hpp', '.inl')
SKIP_DIRS = {'tests', 'bench', 'build', '.git', 'data', 'scripts', 'cmake'}


def layer_of(path):
    best, level = -1, None
    for i, line in enumerate(LAYERS):
        for folder in line.split():
            if (path == folder or path.startswith(folder + '/')) and len(folder) > best:
                best, level = len(folder), i
    return level


def library_of(path):
    """The library folder (a FACES key) that holds path, or None."""
    best = None
    for folder in FACES:
        if path.startswith(folder + '/') and (best is None or len(folder) > len(best)):
            best = folder
    return best


def face_fault(source, target):
    """Why source may not include target, or None: outside a library, only its face."""
    lib = library_of(target)
    if lib is None or lib == library_of(source) or target == FACES[lib]:
        return None
    if FACES[lib] is None:
        return f'{source} includes {target}: {lib} has no face for code outside it'
    return (f'{source} includes {target} inside {lib}: include its face {FACES[lib]} '
            f'(list the header there if it is public)')


def product_sources():
    for dirpath, dirnames, filenames in os.walk(ROOT):
        rel = os.path.relpath(dirpath, ROOT)
        dirnames[:] = [d for d in dirnames
                       if d not in SKIP_DIRS and not d.startswith('build')]
        for f in filenames:
            if f.endswith(SOURCE_EXT):
                yield os.path.normpath(os.path.join(rel, f))


def include_faults():
    files = list(product_sources())
    by_name = collections.defaultdict(list)
    for f in files:
        by_name[os.path.basename(f)].append(f)
    faults = []
    inc = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    for f in files:
        here = layer_of(f)
        if here is None:
            continue
        with open(os.path.join(ROOT, f), encoding='latin-1') as fh:
            text = fh.read()
        for name in inc.findall(text):
            beside = os.path.normpath(os.path.join(os.path.dirname(f), name))
            if os.path.exists(os.path.join(ROOT, beside)):
                target = beside
            elif os.path.exists(os.path.join(ROOT, name)):
                target = os.path.normpath(name)
            else:
                hits = [h for h in by_name.get(os.path.basename(name), [])
                        if h.endswith(name)]
                if len(hits) != 1:
                    continue  # a system header, or a name the build resolves by folder
                target = hits[0]
            fault = face_fault(f, target)
            if fault:
                faults.append(fault)
            there = layer_of(target)
            if there is not None and there > here:
                faults.append(f'include runs upward: {f} -> {target} '
                              f'({LAYERS[here].split()[0]} below {LAYERS[there].split()[0]})')
    return faults


def library_graph(build):
    with tempfile.TemporaryDirectory() as d:
        subprocess.run(['cmake', f'--graphviz={d}/g.dot', '.'], cwd=build, check=True,
                       stdout=subprocess.DEVNULL)
        with open(f'{d}/g.dot') as fh:
            text = fh.read()
    names = dict(re.findall(r'"(node\d+)" \[ label = "([^"]+)"', text))
    edges = collections.defaultdict(set)
    for a, b in re.findall(r'"(node\d+)" -> "(node\d+)"', text):
        a, b = names[a], names[b]
        if a.startswith('norva_') and b.startswith('norva_'):
            edges[a].add(b)
    libs = sorted(n for n in names.values() if n.startswith('norva_'))
    return libs, edges


def cycles(libs, edges):
    """Strongly connected components of more than one library (Tarjan, iterative)."""
    index, low, on, stack, out = {}, {}, set(), [], []
    counter = 0
    for root in libs:
        if root in index:
            continue
        work = [(root, iter(sorted(edges[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on.add(root)
        while work:
            v, it = work[-1]
            w = next(it, None)
            if w is not None:
                if w not in index:
                    index[w] = low[w] = counter
                    counter += 1
                    stack.append(w)
                    on.add(w)
                    work.append((w, iter(sorted(edges[w]))))
                elif w in on:
                    low[v] = min(low[v], index[w])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[v])
            if low[v] == index[v]:
                comp = []
                while True:
                    w = stack.pop()
                    on.discard(w)
                    comp.append(w)
                    if w == v:
                        break
                if len(comp) > 1:
                    out.append(sorted(comp))
    return out


def loop_through(component, edges):
    """One shortest loop from the component's first library back to itself."""
    start, inside = component[0], set(component)
    paths = {start: [start]}
    queue = collections.deque([start])
    while queue:
        v = queue.popleft()
        for w in sorted(edges[v]):
            if w == start:
                return paths[v] + [start]
            if w in inside and w not in paths:
                paths[w] = paths[v] + [w]
                queue.append(w)
    return component


def build_file_faults():
    defined = {}
    lists = []
    for dirpath, dirnames, filenames in os.walk(ROOT):
        dirnames[:] = [d for d in dirnames if d != '.git' and not d.startswith('build')]
        if 'CMakeLists.txt' in filenames:
            path = os.path.join(dirpath, 'CMakeLists.txt')
            with open(path) as fh:
                text = fh.read()
            rel = os.path.relpath(path, ROOT)
            lists.append((rel, text))
            for t in re.findall(r'add_library\(\s*(norva_\w+)', text):
                defined[t] = rel
    faults = []
    for rel, text in lists:
        folder = os.path.dirname(rel)
        if 'LINK_INTERFACE_MULTIPLICITY' in text:
            faults.append(f'{rel}: sets LINK_INTERFACE_MULTIPLICITY')
        for cmd, t in re.findall(
                r'\b(target_link_libraries|target_sources|set_target_properties|'
                r'target_include_directories|target_compile_definitions)\(\s*(norva_\w+)', text):
            owner = defined.get(t)
            if owner and owner != rel:
                faults.append(f'{rel}: {cmd} on {t}, a target of {owner}')
        for src in re.findall(r'(?:\$\{CMAKE_SOURCE_DIR\}|\$\{PROJECT_SOURCE_DIR\}|\.\.)/'
                              r'([\w/.*-]+\.(?:cpp|c))', text):
            if folder != '.' and not src.startswith(folder):
                faults.append(f'{rel}: compiles {src} of another folder')
    return faults


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    report = '--report' in sys.argv
    if len(args) != 1:
        sys.exit(__doc__)
    libs, edges = library_graph(args[0])
    faults = [f'library cycle among {len(c)} libraries ({", ".join(c)}), '
              f'for instance {" -> ".join(loop_through(c, edges))}'
              for c in cycles(libs, edges)]
    faults += build_file_faults()
    faults += include_faults()
    for f in faults:
        print(f)
    print(f'check-deps: {len(libs)} libraries, {len(faults)} faults')
    return 0 if report or not faults else 1


if __name__ == '__main__':
    sys.exit(main())
