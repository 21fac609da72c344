#!/usr/bin/python3
"""Checks the shipped catalogue data of the sample maps with readers that share no
code with the writers: Debian's dBASE reader (python3-dbfread) for the index files
and Python's own ini parser for what make_catalogue.py writes.

    check_catalogue.py SOURCE_DIR

Prints one line per failed check and "N passed, N failed" at the end; exits 1 when
a check failed.
"""
import configparser
import glob
import os
import re
import subprocess
import sys
import tempfile

try:
    import dbfread
except ImportError:
    sys.stderr.write('check_catalogue: python3-dbfread is missing (scripts/setup.sh installs it)\n')
    sys.exit(1)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import dbfwriter  # noqa: E402

# (domain name, overlay file, regions) of the shipped data.
SHIPPED = [('World', 'World.zr', 241), ('US States', 'USStates.zr', 51), ('US Counties', 'USCounties.zr', 3142)]
LINE_LIMIT = 99  # the program reads class-file lines of up to 99 characters


class Checks:
    def __init__(self):
        self.passed = self.failed = 0

    def __call__(self, ok, what):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print('FAILED: %s' % what)
        return ok


def region_classes(path):
    """{key: class number} of a region class file, read as the program reads it:
    the separator is the second character of the first line, lines starting with it
    are skipped, and a line's class number follows the kind letter, two words, a
    letter-prefixed hexadecimal number and one more word."""
    with open(path, 'rb') as f:
        lines = f.read().decode('cp1252').split('\r\n')
    sep = lines[0][1]
    out, long_lines, bad = {}, [], []
    for line in lines[1:]:
        if not line or line.startswith(sep) or sep not in line:
            continue
        if len(line) > LINE_LIMIT:
            long_lines.append(line)
        key, entry = line.split(sep, 1)
        m = re.match(r'(\S)\s+\S+\s+\S+\s+\S[0-9A-Fa-f]+\s+\S+\s+(-?\d+)', entry)
        if not m:
            bad.append(line)
            continue
        out[key] = (m.group(1), int(m.group(2)))
    return out, long_lines, bad


def table_layout(path):
    """(record count, header length, record length, file size) from the header."""
    with open(path, 'rb') as f:
        data = f.read()
    count = int.from_bytes(data[4:8], 'little')
    return count, int.from_bytes(data[8:10], 'little'), int.from_bytes(data[10:12], 'little'), len(data)


def check_domain(check, data, name, overlay, regions):
    classes, long_lines, bad = region_classes(os.path.join(data, overlay + 'C'))
    check(not long_lines, '%sC: lines longer than %d characters: %s' % (overlay, LINE_LIMIT, long_lines[:3]))
    check(not bad, '%sC: lines the program cannot read: %s' % (overlay, bad[:3]))
    check(len(classes) == regions, '%sC: %d regions, not %d' % (overlay, len(classes), regions))
    numbers = sorted(n for _, n in classes.values())
    check(numbers == list(range(len(classes))), '%sC: class numbers are not 0 .. n-1, each once' % overlay)
    check(all(k for k, _ in classes.values()) and set(k for k, _ in classes.values()) == {'A'},
          '%sC: kind letters other than A' % overlay)

    stem = os.path.join(data, overlay[:-2])
    tables = {}
    for n in (1, 2):
        path = stem + 'DB%d' % n
        if not check(os.path.isfile(path), '%s missing' % path):
            return
        count, header, record, size = table_layout(path)
        check(size == header + count * record + 1, '%s: size %d is not header + records + end mark' % (path, size))
        table = dbfread.DBF(path, encoding='cp1252', char_decode_errors='strict')
        fields = [f.name for f in table.fields]
        check(len(fields) == 2 and all(f.type == 'C' for f in table.fields), '%s: fields %s' % (path, fields))
        records = [tuple(r.values()) for r in table]
        check(len(records) == regions == count, '%s: %d records (header %d), not %d' % (path, len(records), count,
                                                                                    regions))
        check(all(a and b for a, b in records), '%s: a record with an empty name or value' % path)
        tables[n] = records

    db1, db2 = tables[1], tables[2]
    keys2 = [k for k, _ in db2]
    check(len(set(keys2)) == len(keys2), '%s.DB2: a key twice' % overlay[:-3])
    check(set(keys2) == set(classes), '%s.DB2 keys and the class file keys differ: %s' %
          (overlay[:-3], sorted(set(keys2) ^ set(classes))[:5]))
    folded = [n.upper() for n, _ in db1]
    check(len(set(folded)) == len(folded), '%s.DB1: a name twice (lookups ignore case)' % overlay[:-3])
    names2 = dict(db2)
    check(all(v in names2 for _, v in db1), '%s.DB1: values that are not DB2 keys' % overlay[:-3])
    check(all(names2.get(v) == n for n, v in db1), '%s.DB1 and DB2 disagree on a name' % overlay[:-3])


def resource_strings(source):
    """{id: text} of the string tables, through resource.h's names."""
    ids = {}
    # resource.h and the headers it includes, one per area.
    headers = [os.path.join(source, 'resources', 'resource.h')]
    headers += sorted(glob.glob(os.path.join(source, 'resources', 'resource_*.h')))
    for header in headers:
        with open(header, encoding='latin-1') as f:
            for m in re.finditer(r'#define\s+(\w+)\s+(\d+)', f.read()):
                ids[m.group(1)] = int(m.group(2))
    out = {}
    with open(os.path.join(source, 'resources', 'davevev.rc'), encoding='latin-1') as f:
        for m in re.finditer(r'^\s*(\w+)\s+"((?:[^"]|"")*)"\s*$', f.read(), re.M):
            if m.group(1) in ids:
                out[ids[m.group(1)]] = m.group(2)
    return out


def run_catalogue(*args):
    return subprocess.run([sys.executable, os.path.join(HERE, 'make_catalogue.py')] + list(args),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def parse_ini(path):
    ini = configparser.ConfigParser(interpolation=None, strict=True)
    ini.optionxform = str
    with open(path, encoding='cp1252') as f:
        ini.read_file(f)
    return ini


def check_catalogue(check, source, data):
    strings = resource_strings(source)
    base, key_prefix, count_key, list_section = (strings.get(i) for i in (61451, 61463, 61465, 62547))
    check((base, key_prefix, count_key, list_section) == ('World', 'Domain', 'Domains', 'Domains'),
          'resource strings 61451, 61463, 61465, 62547: %r' % ((base, key_prefix, count_key, list_section),))
    check(strings.get(61461) == 'NORVAMAP.INI', 'resource string 61461: %r' % strings.get(61461))
    win = 'Z:\\norva\\data'
    with tempfile.TemporaryDirectory() as tmp:
        fresh = os.path.join(tmp, 'NORVAMAP.INI')
        r = run_catalogue('--from', data, win, fresh)
        if not check(r.returncode == 0, 'make_catalogue failed: %s' % r.stderr.decode()):
            return
        ini = parse_ini(fresh)
        check(ini.get(list_section, count_key) == '3', 'domain count %r' % ini.get(list_section, count_key))
        names = [ini.get(list_section, '%s%d' % (key_prefix, i), fallback=None) for i in (1, 2, 3)]
        check(names == [n for n, _, _ in SHIPPED], 'domains %r' % names)
        check(names[0] == base, 'the first domain is not the base domain %r' % base)
        for name, overlay, _ in SHIPPED:
            if not check(ini.has_section(name), 'no section [%s]' % name):
                continue
            s = ini[name]
            check(s.get('ZrFiles') == '1', '[%s] ZrFiles %r' % (name, s.get('ZrFiles')))
            zr = s.get('ZrFile1', '')
            check(zr == win + '\\' + overlay, '[%s] ZrFile1 %r' % (name, zr))
            for n in (1, 2):
                index = s.get('Index%d' % n, '')
                check(index == zr[:-2] + 'DB%d' % n, '[%s] Index%d %r' % (name, n, index))
                check(os.path.isfile(os.path.join(data, index.split('\\')[-1])), '%s not in data/' % index)

        # A settings file with preferences and a domain of its own keeps both.
        mixed = os.path.join(tmp, 'mixed.ini')
        with open(mixed, 'wb') as f:
            f.write(b'[Preferences]\r\nUnits=2\r\n\r\n[DOMAINS]\r\nDomains=2\r\nDomain1=Rivers\r\nDomain2=World\r\n'
                    b'[Rivers]\r\nZrFiles=1\r\nZrFile1=C:\\maps\\rivers.zr\r\n[World]\r\nZrFiles=2\r\n')
        r = run_catalogue(win, mixed)
        check(r.returncode == 0, 'make_catalogue on a used file failed: %s' % r.stderr.decode())
        ini = parse_ini(mixed)
        check(ini.get('Preferences', 'Units', fallback=None) == '2', 'preferences lost')
        check(ini.get('Rivers', 'ZrFile1', fallback=None) == 'C:\\maps\\rivers.zr', 'another domain lost')
        listed = [ini.get(list_section, '%s%d' % (key_prefix, i), fallback=None) for i in range(1, 5)]
        check(listed == ['Rivers', 'World', 'US States', 'US Counties'] and ini.get(list_section, count_key) == '4',
              'merged list %r' % listed)
        check(ini.get('World', 'ZrFiles') == '1', 'the old [World] section stayed')

        # A data folder without the files changes nothing.
        with open(mixed, 'rb') as f:
            before = f.read()
        r = run_catalogue('--from', tmp, win, mixed)
        with open(mixed, 'rb') as f:
            check(r.returncode == 1 and f.read() == before, 'a missing data file was not refused')


def check_writer(check):
    """What the index writer marks deleted, the reader leaves out."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 't.dbf')
        with open(path, 'wb') as f:
            f.write(dbfwriter.table([('NAME', 8), ('KEY', 3)], [('FRANCE', '250'), ('GONE', 'x'), ('Åland', '248')],
                                    deleted=[1]))
        got = [tuple(r.values()) for r in dbfread.DBF(path, encoding='cp1252')]
        check(got == [('FRANCE', '250'), ('Åland', '248')], 'writer/reader round trip: %r' % got)
    try:
        dbfwriter.table([('NAME', 3)], [('FRANCE',)])
        check(False, 'a value wider than its field was written')
    except dbfwriter.DbfError:
        check(True, '')


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    source = argv[1]
    data = os.path.join(source, 'data')
    check = Checks()
    for name, overlay, regions in SHIPPED:
        check_domain(check, data, name, overlay, regions)
    check_catalogue(check, source, data)
    check_writer(check)
    print('%d passed, %d failed' % (check.passed, check.failed))
    return 1 if check.failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
