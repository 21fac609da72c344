#!/usr/bin/env python3
"""Writes the overlay catalogue of the sample maps into a settings file.

    make_catalogue.py [--from LOCAL_DATA_DIR] DATA_DIR SETTINGS_FILE

DATA_DIR is the data folder as the program sees it (a Windows path, such as
Z:\\work\\main\\data); SETTINGS_FILE is the catalogue file: the configuration
directory followed by NORVAMAP.INI. With --from, every file named in the catalogue
must exist in LOCAL_DATA_DIR (the same folder as this machine sees it).

The file gets the list section and one section per domain:

    [Domains]
    Domains=3
    Domain1=World
    ...
    [World]
    ZrFiles=1
    ZrFile1=<DATA_DIR>\\World.zr
    Index1=<DATA_DIR>\\World.DB1
    Index2=<DATA_DIR>\\World.DB2

Domains the list names besides these keep their place and their sections; so does
every other section of the file (the program's preferences live in the same file).
Section and key names compare without regard to case, as the profile functions do.
The file is written whole into a temporary file first and then put in place.
"""
import os
import sys
import tempfile

LIST_SECTION = 'Domains'  # resource string 62547
COUNT_KEY = 'Domains'  # resource string 61465
DOMAIN_KEY = 'Domain'  # resource string 61463
# (domain name, overlay file); the first is the base map domain, resource string 61451.
DOMAINS = [('World', 'World.zr'), ('US States', 'USStates.zr'), ('US Counties', 'USCounties.zr')]
VALUE_LIMIT = 510  # the program reads domain-section values up to this length
NAME_LIMIT = 79  # and list-section values up to this one
ENCODING = 'cp1252'  # profile files are in the Windows ANSI code page


class CatalogueError(Exception):
    pass


def windows_join(folder, name):
    return folder.rstrip('\\/') + '\\' + name


def domain_section(data_dir, overlay):
    """The keys of one domain's section, in order. The index files are named after
    the overlay: its name less the last two characters, then DB1 and DB2."""
    path = windows_join(data_dir, overlay)
    stem = path[:-2]
    keys = [('ZrFiles', '1'), ('ZrFile1', path), ('Index1', stem + 'DB1'), ('Index2', stem + 'DB2')]
    for key, value in keys:
        if len(value) > VALUE_LIMIT:
            raise CatalogueError('%s is longer than the %d characters the program reads' % (key, VALUE_LIMIT))
    return keys


# ---- Profile files ------------------------------------------------------------------

def parse(text):
    """[(section name or None for the lines before the first section, [lines])]."""
    sections = [(None, [])]
    for line in text.splitlines():
        stripped = line.strip()
        if stripped.startswith('[') and ']' in stripped:
            sections.append((stripped[1:stripped.index(']')].strip(), []))
        else:
            sections[-1][1].append(line)
    return sections


def section_lines(sections):
    """The lines that write the sections again, each but the lines before the first
    one ending in one blank line (its own trailing blank lines dropped)."""
    out = []
    for name, lines in sections:
        while lines and not lines[-1].strip():
            lines = lines[:-1]
        if name is not None:
            out.append('[%s]' % name)
        out.extend(lines)
        if name is not None or lines:
            out.append('')
    return out


def read_latin1(path):
    """The file's bytes as Latin-1 characters, so that its other lines go back byte
    for byte; '' when there is no file."""
    if not os.path.exists(path):
        return ''
    with open(path, 'rb') as f:
        return f.read().decode('latin-1')


def write_whole(path, data, prefix, tool):
    """Writes the file whole into a temporary file beside it, then puts it in place.
    The tool's exit status: 0, or 1 with the failure told on standard error."""
    try:
        folder = os.path.dirname(os.path.abspath(path))
        fd, temp = tempfile.mkstemp(prefix=prefix, dir=folder)
        try:
            with os.fdopen(fd, 'wb') as f:
                f.write(data)
            os.chmod(temp, 0o644)
            os.replace(temp, path)
        except OSError:
            os.unlink(temp)
            raise
    except OSError as e:
        sys.stderr.write('%s: cannot write %s: %s\n' % (tool, path, e))
        return 1
    return 0


def value_of(lines, key):
    """The first value of a key in a section's lines, as the profile functions read
    it; None when the key is absent."""
    for line in lines:
        if line.lstrip().startswith(';') or '=' not in line:
            continue
        k, v = line.split('=', 1)
        if k.strip().lower() == key.lower():
            v = v.strip()
            if len(v) >= 2 and v[0] == v[-1] and v[0] in '"\'':
                v = v[1:-1]
            return v
    return None


def listed_domains(sections):
    """The domain names of the file's list section, in order, without empty values."""
    names = []
    for name, lines in sections:
        if name is not None and name.lower() == LIST_SECTION.lower():
            try:
                count = int(value_of(lines, COUNT_KEY) or '0')
            except ValueError:
                count = 0
            for i in range(1, count + 1):
                value = value_of(lines, '%s%d' % (DOMAIN_KEY, i))
                if value:
                    names.append(value)
            break
    return names


def update(text, data_dir):
    sections = parse(text)
    ours = {name.lower() for name, _ in DOMAINS}
    names = []
    for name in listed_domains(sections) + [name for name, _ in DOMAINS]:
        if name.lower() not in {n.lower() for n in names}:
            names.append(name)
    replaced = ours | {LIST_SECTION.lower()}
    kept = [(n, lines) for n, lines in sections if n is None or n.lower() not in replaced]

    out = section_lines(kept)
    out.append('[%s]' % LIST_SECTION)
    out.append('%s=%d' % (COUNT_KEY, len(names)))
    for i, name in enumerate(names, 1):
        if len(name) > NAME_LIMIT:
            raise CatalogueError('domain name %r is longer than %d characters' % (name, NAME_LIMIT))
        out.append('%s%d=%s' % (DOMAIN_KEY, i, name))
    for name, overlay in DOMAINS:
        out.append('')
        out.append('[%s]' % name)
        out.extend('%s=%s' % kv for kv in domain_section(data_dir, overlay))
    return '\r\n'.join(out) + '\r\n'


def files_named(data_dir):
    return [value[len(data_dir.rstrip('\\/')) + 1:] for _, overlay in DOMAINS
            for key, value in domain_section(data_dir, overlay) if key != 'ZrFiles']


def main(argv):
    args = argv[1:]
    local = None
    if len(args) >= 2 and args[0] == '--from':
        local, args = args[1], args[2:]
    if len(args) != 2:
        sys.stderr.write(__doc__)
        return 2
    data_dir, settings = args
    if not data_dir.strip('\\/'):
        sys.stderr.write('make_catalogue: no data folder\n')
        return 2
    try:
        if local is not None:
            missing = [f for f in files_named(data_dir) if not os.path.isfile(os.path.join(local, f))]
            if missing:
                raise CatalogueError('not in %s: %s' % (local, ', '.join(missing)))
        # Bytes are worked on as Latin-1 characters, with the folder's name in the
        # ANSI code page the program reads.
        old = read_latin1(settings)
        new = update(old, data_dir.encode(ENCODING).decode('latin-1')).encode('latin-1')
    except (CatalogueError, UnicodeError, OSError) as e:
        sys.stderr.write('make_catalogue: %s\n' % e)
        return 1
    return write_whole(settings, new, '.catalogue', 'make_catalogue')


if __name__ == '__main__':
    sys.exit(main(sys.argv))
