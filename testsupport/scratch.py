"""A checker's scratch folders in the system's temporary folder: removed when the checker
passes, kept and named when it fails.

    folder = scratch.folder("psdoc")        # a new, empty folder
    ...
    if __name__ == "__main__":
        sys.exit(scratch.run(main, sys.argv[1]))

run() calls main and returns its status: what it returns (None is 0), the code of a
SystemExit it raises, or 1 for any other exception (its traceback printed).
"""

import shutil
import sys
import tempfile
import traceback

_folders = []


def folder(prefix):
    path = tempfile.mkdtemp(prefix=prefix)
    _folders.append(path)
    return path


def run(main, *args):
    try:
        status = main(*args)
    except SystemExit as e:
        status = e.code
    except Exception:
        traceback.print_exc()
        status = 1
    if status is None:
        status = 0
    elif not isinstance(status, int):
        print(status, file=sys.stderr)
        status = 1
    for path in _folders:
        if status == 0:
            shutil.rmtree(path, ignore_errors=True)
        else:
            print("kept: %s" % path)
    del _folders[:]
    return status
