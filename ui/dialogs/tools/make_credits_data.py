#!/usr/bin/env python3
"""Writes creditsdata.cpp: the credit lines of the credits screen, scrambled with
the one-byte key, in the two stored blocks of 2,000 and 1,532 bytes, and the
16-bit sum of the plain text that the screen checks. Each block is stored as its
own lines; the compiler fills the rest of it with the filler lines, repeated.
The lines name teams and work, never people. Run again after changing the lines."""

import os

KEY = 0xA7
BLOCKS = (2000, 1532)
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "creditsdata.cpp")

TEAMS = [
    ("Norva Map", ["Thematic maps for your documents", "", "Brought to you by the people of", "Norva Software", ""]),
    ("Mapping Engine", ["Display lists and their interpreter", "Overlay data bases and libraries",
                        "Projections and coordinate conversion", "Class-to-rendition tables", "Style sheets",
                        "The display device", "The PostScript device", "The memory manager", "Picking features", ""]),
    ("User Interface Kit", ["Configuration and settings files", "Record lists and list files", "The drawing context",
                            "The 3-D look", "Owner-drawn menus", "Tab controls and grid pickers", "Sliders and circles",
                            "The arcball", "The graphic list box", "Rulers", "The check-box tree", "The About box",
                            "The system information", "This very screen", ""]),
    ("Application Framework", ["Frames, docking and floating toolbars", "Roll-ups and property sheets",
                               "Number boxes and unit boxes", "Dialogs with context help", ""]),
    ("Map Application", ["The embedding server", "Map documents and their archive", "Legends and their classes",
                         "Graticules and distance measure", "Thematic data tables", "The map-creation wizard",
                         "Domains and the overlay catalogue", "Text blocks and layout presets", ""]),
    ("Sample Maps", ["World countries", "United States and counties", "System overlay fonts", ""]),
    ("Quality Assurance", ["Test maps from every continent", "Long nights with the printers",
                           "Thousands of double clicks", ""]),
    ("Documentation", ["The reference manual", "The help file", "The tutorial maps", ""]),
    ("Localisation", ["Double-byte character sets", "Thousands separators", "Units of measure", ""]),
    ("Product Support", ["The system information report", "Answers by telephone and fax", ""]),
]

SECOND = [
    ("Special Thanks", ["Our beta testers", "The cartographers who sent corrections", "The coffee machine",
                        "Everyone who reported a fault", "Our families, for their patience", ""]),
    ("Hot-Air Balloon Crew", ["Burner operation", "Sign painting", "Ground crew and chase car",
                              "Weather watching", ""]),
    ("Fireworks", ["Rocket assembly", "Sparks and stars", "Safety officer", ""]),
    ("Production", ["Disk duplication", "Packaging", "Shipping", ""]),
    ("Thank You", ["for choosing Norva Map", "", "Press Esc to return to your map", ""]),
]


FILLER = "\nNorva Software\nMaps that tell a story\n"


def block_head(teams):
    lines = []
    for title, items in teams:
        lines.append(title)
        lines.append("-" * len(title))
        lines.extend(items)
    return "\n".join(lines)


def block_text(head, size):
    """The head, then the filler repeated and cut at size bytes."""
    text = (head + FILLER * (size // len(FILLER) + 1))[:size]
    # The fixed byte after the block is its last line break.
    assert len(head) < size and not text.endswith("\n"), "choose lines that leave the block ending in text"
    return text


def main():
    head1 = block_head(TEAMS)
    head2 = block_head(SECOND)
    one = block_text(head1, BLOCKS[0]).encode("ascii")
    two = block_text(head2, BLOCKS[1]).encode("ascii")
    plain = one + b"\n" + two + b"\n"
    total = sum(plain) & 0xFFFF
    fixed = KEY ^ ord("\n")

    def array(name, text):
        data = text.encode("ascii")
        rows = []
        for at in range(0, len(data), 16):
            rows.append("    " + ", ".join("0x%02X" % (b ^ KEY) for b in data[at:at + 16]) + ",")
        return "constexpr unsigned char %s[%d] = {\n%s\n};\n" % (name, len(data), "\n".join(rows))

    with open(OUT, "w") as f:
        f.write("// The credit lines, scrambled; written by tools/make_credits_data.py.\n")
        f.write('#include "ui/dialogs/creditsdata.h"\n\n')
        f.write("const unsigned char kCreditsKey = 0x%02X;\n" % KEY)
        f.write("const unsigned char kCreditsFixedByte = 0x%02X;\n" % fixed)
        f.write("const unsigned short kCreditsSum = 0x%04X;\n\n" % total)
        f.write("namespace {\n\n")
        f.write("// The blocks' own lines.\n")
        f.write(array("kHead1", head1))
        f.write("\n")
        f.write(array("kHead2", head2))
        f.write("\n// What follows the lines up to the end of a block, again and again.\n")
        f.write(array("kFiller", FILLER))
        for n, size in ((1, "CREDITS_BLOCK1_SIZE"), (2, "CREDITS_BLOCK2_SIZE")):
            f.write("\nconstexpr CreditsBlock<%s> kBlock%d = CreditsFillBlock<%s>(kHead%d, kFiller);" % (size, n, size, n))
        f.write("\n\n}  // namespace\n\n")
        for n, size in ((1, "CREDITS_BLOCK1_SIZE"), (2, "CREDITS_BLOCK2_SIZE")):
            f.write("const unsigned char (&kCreditsBlock%d)[%s] = kBlock%d.bytes;\n" % (n, size, n))


if __name__ == "__main__":
    main()
