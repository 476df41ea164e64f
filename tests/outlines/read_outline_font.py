# Reads an outline font folder written by sv twice over, with fontTools'
# ufoLib (which validates every file it reads) and with FontForge, and
# prints what each found, one fact a line, for the outline font tests:
#   ufolib glyph NAME UNICODE WIDTH CONTOURS
#   ufolib kern LEFT RIGHT VALUE
#   ufolib info KEY VALUE
#   fontforge glyph NAME UNICODE WIDTH
#   fontforge kern LEFT RIGHT VALUE
#   fontforge liga LIGATURE COMPONENTS...
# Usage: /usr/bin/python3 read_outline_font.py FONT.ufo
import sys

path = sys.argv[1]

from fontTools.ufoLib import UFOReader


class Counter:
    def __init__(self):
        self.contours = 0

    def beginPath(self, **kw):
        self.contours += 1

    def endPath(self):
        pass

    def addPoint(self, *a, **kw):
        pass

    def addComponent(self, *a, **kw):
        pass


class Glyph:
    pass


reader = UFOReader(path, validate=True)
glyphs = reader.getGlyphSet()
for name in sorted(glyphs.keys()):
    g = Glyph()
    pen = Counter()
    glyphs.readGlyph(name, g, pen)
    uni = "%04X" % g.unicodes[0] if getattr(g, "unicodes", None) else "-"
    print("ufolib glyph %s %s %g %d" % (name, uni, g.width, pen.contours))
for (left, right), value in sorted(reader.readKerning().items()):
    print("ufolib kern %s %s %g" % (left, right, value))


class Info:
    pass


info = Info()
reader.readInfo(info)
for key in ("familyName", "unitsPerEm", "ascender", "descender", "xHeight", "capHeight"):
    print("ufolib info %s %s" % (key, getattr(info, key, None)))

import fontforge

font = fontforge.open(path)
for g in font.glyphs():
    if g.glyphname == ".notdef":
        continue
    uni = "%04X" % g.unicode if g.unicode >= 0 else "-"
    print("fontforge glyph %s %s %g" % (g.glyphname, uni, g.width))
    for sub in font.getLookupSubtables(font.gpos_lookups[0]) if font.gpos_lookups else []:
        for pos in g.getPosSub(sub):
            if pos[1] == "Pair":
                print("fontforge kern %s %s %g" % (g.glyphname, pos[2], pos[5]))
    for lookup in font.gsub_lookups:
        for sub in font.getLookupSubtables(lookup):
            for pos in g.getPosSub(sub):
                if pos[1] == "Ligature":
                    print("fontforge liga %s %s" % (g.glyphname, " ".join(pos[2:])))
