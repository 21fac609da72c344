"""Checks the crop window's drags that cropdlg_test wrote to drags.txt: each line is
a label, the selection before (left top right bottom, inclusive window pixels) and
after. A corner drag keeps width/height within the truncation of one pixel; an edge
drag keeps the other side and changes the ratio."""
import sys


def ratio(left, top, right, bottom):
    return (right - left + 1) / (bottom - top + 1)


def main(path):
    lines = [line.split() for line in open(path) if line.strip()]
    corners = [l for l in lines if l[0].startswith("corner")]
    edges = [l for l in lines if l[0].startswith("edge")]
    if len(corners) < 4 or not edges:
        print("too few drags recorded:", len(corners), len(edges))
        return 1
    failures = 0
    for label, *numbers in lines:
        b = [int(n) for n in numbers[:4]]
        a = [int(n) for n in numbers[4:]]
        before, after = ratio(*b), ratio(*a)
        height = a[3] - a[1] + 1
        if label.startswith("corner"):
            ok = abs(before - after) <= 2.0 / height and a != b
        else:
            ok = (b[3] - b[1]) == (a[3] - a[1]) and abs(before - after) > 0.05
        if not ok:
            print(f"{label}: ratio {before:.4f} -> {after:.4f} ({b} -> {a})")
            failures += 1
    print(f"{len(lines)} drags checked, {failures} wrong")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
