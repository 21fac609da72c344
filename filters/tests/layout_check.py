"""Cross-checks the filter records' layouts written by fltguard_test against the
record tables of the calling protocol, laid out here with Python's struct module."""
import struct
import sys

# (field, struct code) in record order; 'x' runs are reserved bytes.
REQUEST = [
    ("size", "I"), ("flags", "I"), ("fileFlags", "I"), ("pageCount", "I"), ("page", "I"), (None, "4x"),
    ("width", "I"), ("height", "I"), ("depth", "I"), ("outputDepth", "I"), ("xResolution", "I"),
    ("yResolution", "I"), (None, "4x"), ("fileName", "I"), ("imageFileName", "I"), ("secondFileName", "I"),
    ("inputHandle", "I"), ("inputData", "I"), ("outputHandle", "I"), ("outputData", "I"),
    ("secondFileHandle", "I"), (None, "4x"), ("drawingContext", "I"), ("drawTable", "I"), (None, "4x"),
    ("rect", "4i"), ("formatId", "I"), ("errorNumber", "I"), ("errorText", "I"), ("paletteCount", "I"),
    ("palette", "I"), ("progressCallback", "I"), ("outputCallback", "I"), ("seekCallback", "I"),
    ("inputSize", "I"), (None, "4x"), ("callerHandle", "I"), ("formatDetailText", "I"), (None, "12x"),
    ("descriptionText", "I"), ("imagePart", "I"), (None, "4x"), ("pageList", "I"), (None, "4x"),
    ("rasterBackground", "I"), (None, "8x"), ("parentWindow", "I"), (None, "40x"), ("result", "I"),
    ("importInfo", "I"), ("callerValue", "I"), ("settingsFile", "I"), ("hostTable", "I"), (None, "16x"),
    ("applicationValue", "I"),
]
IMPORT_INFO = [
    ("starting", "I"), ("header", "292s"), ("outputPosition", "I"), ("progressCallback", "I"),
    ("headerSize", "I"), ("targetImage", "I"), ("callerValue", "I"), ("hostMadeContext", "I"),
    ("smoothing", "I"), ("greyOutput", "I"), ("thirdOption", "I"), ("liveRequest", "I"),
]
INIT = [
    ("size", "I"), ("flags", "I"), ("folders", "I"), ("libraries", "I"), (None, "4x"), ("loadSettings", "I"),
    ("reportValue", "I"), ("sessionValue", "4I"), ("keptValue", "I"), ("keptNonzero", "I"), ("appName", "I"),
    ("settingsFile", "I"), ("appRecord", "I"),
]
# Offsets the tables give outright, checked against the struct layout itself.
SPOT = {("FilterRequest", "rect"): 100, ("FilterRequest", "errorNumber"): 120,
        ("FilterRequest", "descriptionText"): 176, ("FilterRequest", "result"): 252,
        ("FilterRequest", "applicationValue"): 288, ("FilterImportInfo", "liveRequest"): 332,
        ("FilterInitRecord", "appRecord"): 60}


def layout(fields):
    offsets, fmt = {}, "<"
    for name, code in fields:
        if name:
            offsets[name] = (struct.calcsize(fmt), struct.calcsize("<" + code))
        fmt += code
    return offsets, struct.calcsize(fmt)


def main(path):
    expected = {}
    sizes = {}
    for record, fields, total in (("FilterRequest", REQUEST, 292), ("FilterImportInfo", IMPORT_INFO, 336),
                                  ("FilterInitRecord", INIT, 64)):
        offsets, size = layout(fields)
        assert size == total, (record, size)
        sizes[record] = size
        for name, value in offsets.items():
            expected[(record, name)] = value
    for key, offset in SPOT.items():
        assert expected[key][0] == offset, key
    seen = set()
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts[0] == "sizeof":
                assert int(parts[2]) == sizes[parts[1]], line
                continue
            key = (parts[0], parts[1])
            assert key in expected, line
            assert (int(parts[2]), int(parts[3])) == expected[key], (line, expected[key])
            seen.add(key)
    missing = set(expected) - seen
    assert not missing, missing
    print("layouts agree: %d fields" % len(seen))


if __name__ == "__main__":
    main(sys.argv[1])
