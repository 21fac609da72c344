#!/usr/bin/env python3
"""Writes the sample thematic data of the sample maps into the thematic data file.

    make_sampledata.py [--fresh] DATA_DIR DATA_FILE

DATA_DIR is the data folder with each domain's first index file (the overlay's name
less its last two characters, then DB1: region names and keys); DATA_FILE is the
thematic data file, the product directory of the configuration followed by
NORVADAT.INI (resource string 62508). The product directory is the configuration
folder unless the application settings file names another ("KarthDir").

For each sample domain the file gets a section named like the domain, with
"NumberOfItems" and one item "DATAn" per region of the index file:

    region name, three blanks, value[, three blanks, label]

The values are made up from the region's name (a checksum, 0.0 to 99.9), so that a
thematic map of any sample domain shows every range; they are no statistics. The US
states and counties carry their census region as the label.

A domain whose section is already in the file keeps it (data the user saved there
are never replaced); every other section of the file stays as it was. With --fresh
the file is written anew without looking at what it held. The file is written whole
into a temporary file first and then put in place.
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_catalogue import DOMAINS, ENCODING, parse, read_latin1, section_lines, write_whole  # noqa: E402

COUNT_KEY = 'NumberOfItems'
ITEM_KEY = 'DATA'
SEPARATOR = '   '
ITEM_LIMIT = 78  # the program reads items of at most this many characters
MAX_ITEMS = 9999  # item numbers have at most four digits

CENSUS_REGIONS = {
    'Northeast': ['Connecticut', 'Maine', 'Massachusetts', 'New Hampshire', 'Rhode Island', 'Vermont',
                  'New Jersey', 'New York', 'Pennsylvania'],
    'Midwest': ['Illinois', 'Indiana', 'Michigan', 'Ohio', 'Wisconsin', 'Iowa', 'Kansas', 'Minnesota',
                'Missouri', 'Nebraska', 'North Dakota', 'South Dakota'],
    'South': ['Delaware', 'District of Columbia', 'Florida', 'Georgia', 'Maryland', 'North Carolina',
              'South Carolina', 'Virginia', 'West Virginia', 'Alabama', 'Kentucky', 'Mississippi', 'Tennessee',
              'Arkansas', 'Louisiana', 'Oklahoma', 'Texas'],
    'West': ['Arizona', 'Colorado', 'Idaho', 'Montana', 'Nevada', 'New Mexico', 'Utah', 'Wyoming', 'Alaska',
             'California', 'Hawaii', 'Oregon', 'Washington'],
}
REGION_OF_STATE = {state: region for region, states in CENSUS_REGIONS.items() for state in states}


class SampleError(Exception):
    pass


def index_names(path):
    """The NAME field of every valid record of a dBASE index file, in order."""
    with open(path, 'rb') as f:
        data = f.read()
    if len(data) < 32:
        raise SampleError('%s is no index file' % path)
    count, header, record = struct.unpack('<IHH', data[4:12])
    fields, pos = [], 32
    while pos < header and data[pos] != 0x0D:
        name = data[pos:pos + 11].split(b'\0')[0].decode('ascii')
        fields.append((name, data[pos + 16]))
        pos += 32
    offset = 1
    for name, width in fields:
        if name == 'NAME':
            break
        offset += width
    else:
        raise SampleError('%s has no NAME field' % path)
    names = []
    for i in range(count):
        rec = data[header + i * record:header + (i + 1) * record]
        if len(rec) < record:
            raise SampleError('%s ends inside record %d' % (path, i + 1))
        if rec[0:1] != b' ':
            continue
        text = rec[offset:offset + width].decode(ENCODING).rstrip(' ')
        if text:
            names.append(text)
    return names


def made_up_value(name):
    return '%.1f' % ((zlib.crc32(name.encode(ENCODING)) % 1000) / 10.0)


def label_for(domain, name):
    if domain == 'US States':
        return REGION_OF_STATE.get(name)
    if domain == 'US Counties':
        return REGION_OF_STATE.get(name.rsplit(', ', 1)[-1])
    return None


def section_items(domain, names):
    items = []
    for name in names:
        if SEPARATOR in name:
            raise SampleError('%s: region name %r holds the field separator' % (domain, name))
        fields = [name, made_up_value(name)]
        label = label_for(domain, name)
        if domain != 'World' and label is None:
            raise SampleError('%s: no census region for %r' % (domain, name))
        if label is not None:
            fields.append(label)
        item = SEPARATOR.join(fields)
        if len(item.encode(ENCODING)) > ITEM_LIMIT:
            raise SampleError('%s: item %r is longer than %d characters' % (domain, item, ITEM_LIMIT))
        items.append(item)
    if len(items) > MAX_ITEMS:
        raise SampleError('%s: %d items, more than %d' % (domain, len(items), MAX_ITEMS))
    return items


def update(text, data_dir):
    sections = parse(text)
    present = {name.lower() for name, _ in sections if name is not None}
    out = section_lines(sections)
    if not text:
        out = ['; Sample thematic data of the sample maps. The values are made up, not statistics.', '']
    for domain, overlay in DOMAINS:
        if domain.lower() in present:
            continue
        items = section_items(domain, index_names(os.path.join(data_dir, overlay[:-2] + 'DB1')))
        out.append('[%s]' % domain)
        out.append('%s=%d' % (COUNT_KEY, len(items)))
        # The file is handled as Latin-1 characters, one per byte of the ANSI code page.
        out.extend('%s%d=%s' % (ITEM_KEY, i, item.encode(ENCODING).decode('latin-1'))
                   for i, item in enumerate(items, 1))
        out.append('')
    return '\r\n'.join(out) + '\r\n'


def main(argv):
    args = argv[1:]
    fresh = bool(args) and args[0] == '--fresh'
    if fresh:
        args = args[1:]
    if len(args) != 2:
        sys.stderr.write(__doc__)
        return 2
    data_dir, target = args
    try:
        old = '' if fresh else read_latin1(target)
        new = update(old, data_dir).encode('latin-1')
    except (SampleError, UnicodeError, OSError) as e:
        sys.stderr.write('make_sampledata: %s\n' % e)
        return 1
    return write_whole(target, new, '.sampledata', 'make_sampledata')


if __name__ == '__main__':
    sys.exit(main(sys.argv))
