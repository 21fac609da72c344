#!/usr/bin/env python3
"""Checks that the tree stays layered.

usage: check-deps.py BUILD_DIR [--report] [--root=SOURCE_DIR]

1. libraries: the configured tree's library graph (cmake --graphviz) has no cycle among
   the project's libraries;
2. window kit: no library below the window kit (WINDOW_KIT below, by folder) has a
   library of the window kit in its link closure, the links of the links included;
3. build files: no CMakeLists changes a target of another folder, compiles another
   folder's sources, or sets LINK_INTERFACE_MULTIPLICITY;
4. includes: no product source includes a header of a higher layer (LAYERS below, bottom
   up; a folder not named takes the layer of its nearest named parent), and none reaches
   inside another library past its face (FACES below).

Exits 1 naming every fault; --report prints the faults and exits 0. --root checks another
source tree than this one (the tests' fixtures).
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Folders bottom up; one line is one layer. A file may include its own layer and below.
# The window kit sits on top of everything that draws, prints, stores or lays out text:
# what below it needs to ask or show something takes a callback or a hook from above.
LAYERS = [
    'resources',
    'base',
    'classlib/core',
    'engine',
    'graphics/records',
    'graphics/cgi',
    'graphics/geometry',
    'graphics/curves',
    'graphics/colour',
    'graphics/bitmap',
    'graphics/gdi',
    'graphics/fonts',
    'print/procs print/job print/postscript',
    'drawing',
    'drawing/drivers',
    'metafile',
    'fills',
    'text',
    'objects',
    'filters',
    # The window kit, up to app.
    'ui/look',
    'classlib',
    'ui/framework ui/dialogs',
    'ui/controls',
    'ui',
    'ui/colour',
    'fills/ui',
    'text/dialogs',
    'text/txtpage',
    'objects/ui filters/ui',
    'ui/print',
    'app',
    'dlls',
    'demo tools testsupport',
]

# The window kit by folder: a library whose CMakeLists lies in one of these folders or
# beneath them, apart from WINDOW_FREE. Libraries are renamed and moved often; their
# folders say what they are.
WINDOW_KIT = ('classlib', 'ui', 'ui/colour', 'ui/print', 'fills/ui',
              'text/dialogs', 'text/txtpage', 'objects/ui', 'filters/ui', 'app')
WINDOW_FREE = ('classlib/core',)

# Each library's face: the one header code outside the library includes (None: no code
# outside includes the library's headers). A face that lists other headers gathers them;
# scripts/fix-includes.py rewrites an outside include of a listed header to the face.
FACES = {
    'app': None,
    'base': 'base/base.h',
    'classlib': 'classlib/classlib.h',
    'classlib/core': 'classlib/core/clscore.h',
    'dlls/outlinefonts': None,
    'dlls/psimport': None,
    'drawing': 'drawing/drawing.h',
    'drawing/drivers': 'drawing/drivers/builtin.h',
    'drawing/drivers/display': 'drawing/drivers/display/display.h',
    'drawing/drivers/postscript': 'drawing/drivers/postscript/psdriver.h',
    'drawing/drivers/prepass': 'drawing/drivers/prepass/resdriver.h',
    'drawing/drivers/printer': 'drawing/drivers/printer/printer.h',
    'drawing/drivers/raster': 'drawing/drivers/raster/udxraster.h',
    'drawing/drivers/separations': 'drawing/drivers/separations/sepdriver.h',
    'drawing/helpers': 'drawing/helpers/drawhelpers.h',
    'engine': 'engine/engine.h',
    'fills': 'fills/fills.h',
    'fills/ui': 'fills/ui/fillsui.h',
    'ui/colour': 'ui/colour/colourui.h',
    'filters': 'filters/filters.h',
    'filters/ui': 'filters/ui/filtersui.h',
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
    'objects/ui': 'objects/ui/objectsui.h',
    'objects/ui/tools': 'objects/ui/tools/objtools.h',
    'print/job': 'print/job/job.h',
    'print/postscript': 'print/postscript/postscript.h',
    'print/procs': 'print/procs/psprocs.h',
    'ui/print': 'ui/print/printjobrun.h',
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


def target_graph(build):
    """Every target's links (cmake --graphviz): {target: set of targets and system libraries}."""
    with tempfile.TemporaryDirectory() as d:
        subprocess.run(['cmake', f'--graphviz={d}/g.dot', '.'], cwd=build, check=True,
                       stdout=subprocess.DEVNULL)
        with open(f'{d}/g.dot') as fh:
            text = fh.read()
    names = dict(re.findall(r'"(node\d+)" \[ label = "([^"]+)"', text))
    links = collections.defaultdict(set)
    for a, b in re.findall(r'"(node\d+)" -> "(node\d+)"', text):
        links[names[a]].add(names[b])
    return set(names.values()), links


def library_graph(targets, links):
    edges = collections.defaultdict(set)
    for a, bs in links.items():
        if a.startswith('norva_'):
            edges[a] |= {b for b in bs if b.startswith('norva_')}
    libs = sorted(n for n in targets if n.startswith('norva_'))
    return libs, edges


def library_folders():
    """{library: folder of the CMakeLists that adds it}, for every library the tree adds."""
    folders = {}
    for rel, text in cmake_lists():
        for name in re.findall(r'add_library\(\s*([\w.-]+)', text):
            folders[name] = os.path.dirname(rel)
    return folders


def in_folders(folder, roots):
    return any(folder == r or folder.startswith(r + '/') for r in roots)


def in_window_kit(folder):
    return in_folders(folder, WINDOW_KIT) and not in_folders(folder, WINDOW_FREE)


def window_kit_faults(links, folders):
    """A library below the window kit whose link closure reaches one of its libraries: the
    nearest such library with its chain of links, and the others first reached."""
    floor = min(layer_of(k) for k in WINDOW_KIT)
    kit = {t for t, f in folders.items() if in_window_kit(f)}
    faults = []
    for lib in sorted(folders):
        level = layer_of(folders[lib])
        if lib in kit or level is None or level >= floor:
            continue
        chain = {lib: [lib]}
        queue = collections.deque([lib])
        reached = []
        while queue:
            v = queue.popleft()
            for w in sorted(links.get(v, ())):
                if w in chain:
                    continue
                chain[w] = chain[v] + [w]
                if w in kit:
                    reached.append(w)  # the kit's own links are its business
                else:
                    queue.append(w)
        if not reached:
            continue
        first = reached[0]
        others = f'; also {", ".join(sorted(reached[1:]))}' if len(reached) > 1 else ''
        faults.append(f'window kit in the link closure of {lib} ({folders[lib]}): it reaches '
                      f'{first} ({folders[first]}) by {" -> ".join(chain[first])}{others}')
    return faults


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


def cmake_lists():
    """(path from the root, text) of every CMakeLists of the tree."""
    for dirpath, dirnames, filenames in os.walk(ROOT):
        dirnames[:] = sorted(d for d in dirnames if d != '.git' and not d.startswith('build'))
        if 'CMakeLists.txt' in filenames:
            path = os.path.join(dirpath, 'CMakeLists.txt')
            with open(path) as fh:
                yield os.path.relpath(path, ROOT), fh.read()


def build_file_faults():
    defined = {}
    lists = []
    for rel, text in cmake_lists():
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
    global ROOT
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    report = '--report' in sys.argv
    for a in sys.argv[1:]:
        if a.startswith('--root='):
            ROOT = os.path.abspath(a[len('--root='):])
    if len(args) != 1:
        sys.exit(__doc__)
    targets, links = target_graph(args[0])
    libs, edges = library_graph(targets, links)
    faults = [f'library cycle among {len(c)} libraries ({", ".join(c)}), '
              f'for instance {" -> ".join(loop_through(c, edges))}'
              for c in cycles(libs, edges)]
    faults += window_kit_faults(links, library_folders())
    faults += build_file_faults()
    faults += include_faults()
    for f in faults:
        print(f)
    print(f'check-deps: {len(libs)} libraries, {len(faults)} faults')
    return 0 if report or not faults else 1


if __name__ == '__main__':
    sys.exit(main())
