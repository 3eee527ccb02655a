#!/usr/bin/env python3
"""Writes the 78 tarot face texts of this folder (run it after changing a shape; commit its output).

Every face extends _face.txt (the plum card with its gold frame) and paints one 17 x 34 block on it:
an emblem (a distinct one for each major arcanum; the suit's symbol for the minor ones, with a small
crown, helmet or star over the court cards) and, under it, the card's number or rank in 3 x 5 digits.
"""
import math
import os

W, H = 17, 17
HERE = os.path.dirname(os.path.abspath(__file__))


def blank():
    return [['.'] * W for _ in range(H)]


def put(g, x, y, c):
    if 0 <= x < W and 0 <= y < H:
        g[y][x] = c


def disc(g, cx, cy, r, c):
    for y in range(H):
        for x in range(W):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r + 0.5:
                g[y][x] = c


def ring(g, cx, cy, r, c, width=1.0):
    for y in range(H):
        for x in range(W):
            d = math.hypot(x - cx, y - cy)
            if r - width < d <= r + 0.5:
                g[y][x] = c


def line(g, x0, y0, x1, y1, c):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        put(g, round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)


def rect(g, x0, y0, x1, y1, c, fill=True):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if fill or x in (x0, x1) or y in (y0, y1):
                put(g, x, y, c)


def poly(g, pts, c):
    for y in range(H):
        for x in range(W):
            inside = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y + 0.5) != (yj > y + 0.5) and x + 0.5 < (xj - xi) * (y + 0.5 - yi) / (yj - yi) + xi:
                    inside = not inside
                j = i
            if inside:
                g[y][x] = c


def star(g, cx, cy, r_out, r_in, points, c, turn=-math.pi / 2):
    pts = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = turn + i * math.pi / points
        pts.append((cx + 0.5 + r * math.cos(a), cy + 0.5 + r * math.sin(a)))
    poly(g, pts, c)


def outline(g, fill_letters, edge='Y'):
    """Gives every painted shape a 1-pixel darker edge where it meets the background."""
    out = [row[:] for row in g]
    for y in range(H):
        for x in range(W):
            if g[y][x] in fill_letters:
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    nx, ny = x + dx, y + dy
                    if not (0 <= nx < W and 0 <= ny < H) or g[ny][nx] == '.':
                        out[y][x] = edge
                        break
    return out


# ---- The 22 major arcana ---------------------------------------------------------------------------

def fool(g):
    ring(g, 8, 8, 7, 'y', 1.5)
    disc(g, 11, 5, 1.2, 'w')


def magician(g):
    ring(g, 4, 8, 3, 'y', 1.3)
    ring(g, 12, 8, 3, 'y', 1.3)
    put(g, 8, 8, 'y')


def high_priestess(g):
    rect(g, 2, 2, 4, 15, 'y')
    rect(g, 12, 2, 14, 15, 'w')
    disc(g, 8, 8, 2, 'v')


def empress(g):
    ring(g, 8, 6, 4.5, 'y', 1.5)
    rect(g, 7, 11, 9, 16, 'y')
    rect(g, 5, 13, 11, 14, 'y')


def emperor(g):
    rect(g, 3, 5, 13, 15, 'y', fill=False)
    rect(g, 4, 6, 12, 14, 'V')
    poly(g, [(3, 5), (5, 1), (7, 4), (8.5, 0), (10, 4), (12, 1), (14, 5)], 'y')


def hierophant(g):
    rect(g, 7, 1, 9, 16, 'y')
    rect(g, 4, 3, 12, 4, 'y')
    rect(g, 3, 7, 13, 8, 'y')
    rect(g, 2, 11, 14, 12, 'y')


def lovers(g):
    disc(g, 5, 6, 3.5, 'p')
    disc(g, 11, 6, 3.5, 'p')
    poly(g, [(1.5, 7), (15.5, 7), (8.5, 16)], 'p')
    put(g, 4, 4, 'w')


def chariot(g):
    poly(g, [(8.5, 0), (16, 8), (12, 8), (12, 16), (5, 16), (5, 8), (1, 8)], 'y')
    rect(g, 7, 10, 10, 13, 'V')


def strength(g):
    star(g, 8, 9, 7.5, 5, 12, 'O')
    disc(g, 8, 9, 4, 'y')
    put(g, 7, 8, 'k')
    put(g, 10, 8, 'k')


def hermit(g):
    rect(g, 7, 0, 9, 2, 'y')
    rect(g, 4, 3, 12, 14, 'y', fill=False)
    rect(g, 5, 4, 11, 13, 'U')
    disc(g, 8, 8, 2.2, 'w')
    rect(g, 3, 15, 13, 16, 'y')


def wheel(g):
    ring(g, 8, 8, 7.5, 'y', 1.5)
    for a in range(0, 360, 45):
        r = math.radians(a)
        line(g, 8, 8, round(8 + 6 * math.cos(r)), round(8 + 6 * math.sin(r)), 'y')
    disc(g, 8, 8, 1.5, 'w')


def justice(g):
    rect(g, 8, 1, 8, 15, 'y')
    rect(g, 2, 3, 14, 3, 'y')
    line(g, 2, 3, 0, 9, 'y'), line(g, 2, 3, 4, 9, 'y')
    line(g, 14, 3, 12, 9, 'y'), line(g, 14, 3, 16, 9, 'y')
    rect(g, 0, 10, 4, 10, 'y')
    rect(g, 12, 10, 16, 10, 'y')
    rect(g, 5, 15, 11, 16, 'y')


def hanged_man(g):
    poly(g, [(1, 2), (16, 2), (8.5, 16)], 'y')
    poly(g, [(5, 4.5), (12, 4.5), (8.5, 11)], 'V')


def death(g):
    for i in range(2):
        line(g, 1 + i, 1, 15 + i, 15, 's')
        line(g, 15 - i, 1, 1 - i, 15, 's')
    disc(g, 8, 8, 2.5, 'w')


def temperance(g):
    poly(g, [(2, 1), (15, 1), (8.5, 8.5)], 'u')
    poly(g, [(8.5, 8.5), (15, 16), (2, 16)], 'y')
    rect(g, 1, 0, 15, 0, 'y')
    rect(g, 1, 16, 15, 16, 'y')


def devil(g):
    disc(g, 8, 10, 5, 'r')
    poly(g, [(2, 0), (6, 7), (3, 8)], 'r')
    poly(g, [(15, 0), (11, 7), (14, 8)], 'r')
    put(g, 6, 10, 'y')
    put(g, 10, 10, 'y')


def tower(g):
    rect(g, 5, 4, 11, 16, 's')
    for x in (5, 7, 9, 11):
        put(g, x, 3, 's')
    rect(g, 7, 8, 9, 10, 'y')
    line(g, 15, 0, 12, 5, 'y')
    line(g, 12, 5, 15, 7, 'y')
    line(g, 15, 7, 12, 12, 'y')


def star_card(g):
    star(g, 8, 8, 8, 3.2, 8, 'y', turn=-math.pi / 2)
    disc(g, 8, 8, 1.5, 'w')


def moon(g):
    disc(g, 8, 8, 7, 'c')
    disc(g, 11, 6, 6, '.')
    put(g, 3, 9, 'w')


def sun(g):
    star(g, 8, 8, 8, 5.5, 12, 'O')
    disc(g, 8, 8, 5, 'y')
    put(g, 6, 6, 'w')


def judgement(g):
    poly(g, [(8.5, 1), (13, 12), (4, 12)], 'y')
    rect(g, 2, 12, 14, 14, 'y')
    disc(g, 8, 15.5, 1.2, 'w')
    rect(g, 8, 0, 8, 1, 'y')


def world(g):
    for y in range(H):
        for x in range(W):
            d = ((x - 8) / 6.0) ** 2 + ((y - 8) / 8.0) ** 2
            if 0.62 < d <= 1.05:
                g[y][x] = 'g'
    disc(g, 8, 8, 2, 'y')
    put(g, 8, 0, 'r')
    put(g, 8, 16, 'r')


MAJORS = [
    ('fool', fool), ('magician', magician), ('high_priestess', high_priestess), ('empress', empress),
    ('emperor', emperor), ('hierophant', hierophant), ('lovers', lovers), ('chariot', chariot),
    ('strength', strength), ('hermit', hermit), ('wheel', wheel), ('justice', justice),
    ('hanged_man', hanged_man), ('death', death), ('temperance', temperance), ('devil', devil),
    ('tower', tower), ('star', star_card), ('moon', moon), ('sun', sun), ('judgement', judgement),
    ('world', world),
]

# ---- The four suits and their ranks ---------------------------------------------------------------


def wands(g):
    line(g, 4, 16, 12, 1, 'n')
    line(g, 5, 16, 13, 1, 'N')
    disc(g, 5, 6, 1.5, 'g')
    disc(g, 12, 10, 1.5, 'g')


def cups(g):
    poly(g, [(2, 2), (15, 2), (13, 8), (4, 8)], 'u')
    disc(g, 8, 7, 4, 'u')
    rect(g, 7, 10, 9, 13, 'u')
    rect(g, 4, 14, 12, 15, 'u')
    rect(g, 3, 2, 14, 2, 'w')


def swords(g):
    poly(g, [(8.5, 0), (10.5, 3), (10.5, 11), (6.5, 11), (6.5, 3)], 's')
    rect(g, 3, 11, 13, 12, 'y')
    rect(g, 7, 13, 9, 15, 'N')
    disc(g, 8, 16, 1, 'y')
    rect(g, 8, 2, 8, 10, 'w')


def pentacles(g):
    disc(g, 8, 8, 7.5, 'y')
    star(g, 8, 8, 5.5, 2.3, 5, 'V')


SUITS = [('wands', wands), ('cups', cups), ('swords', swords), ('pentacles', pentacles)]
RANKS = ['ace', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine', 'ten',
         'page', 'knight', 'queen', 'king']
RANK_LABEL = {'ace': 'A', 'page': 'P', 'knight': 'N', 'queen': 'Q', 'king': 'K'}

# Court marks: a small shape set above the suit's symbol (5 x 3).
COURT_MARK = {
    'page': ['..w..', '.www.', '..w..'],
    'knight': ['.yyy.', 'yykyy', 'yyyyy'],
    'queen': ['y.y.y', 'yyyyy', '.yyy.'],
    'king': ['y.y.y', 'yyyyy', 'yyyyy'],
}

# ---- Digits and letters, 3 x 5 ---------------------------------------------------------------------

GLYPHS = {
    '0': ['###', '#.#', '#.#', '#.#', '###'], '1': ['.#.', '##.', '.#.', '.#.', '###'],
    '2': ['###', '..#', '###', '#..', '###'], '3': ['###', '..#', '.##', '..#', '###'],
    '4': ['#.#', '#.#', '###', '..#', '..#'], '5': ['###', '#..', '###', '..#', '###'],
    '6': ['###', '#..', '###', '#.#', '###'], '7': ['###', '..#', '.#.', '.#.', '.#.'],
    '8': ['###', '#.#', '###', '#.#', '###'], '9': ['###', '#.#', '###', '..#', '###'],
    'A': ['.#.', '#.#', '###', '#.#', '#.#'], 'P': ['##.', '#.#', '##.', '#..', '#..'],
    'N': ['#.#', '###', '###', '###', '#.#'], 'Q': ['###', '#.#', '#.#', '###', '..#'],
    'K': ['#.#', '##.', '#..', '##.', '#.#'],
}


def label_rows(text, colour):
    width = len(text) * 4 - 1
    rows = [['.'] * W for _ in range(5)]
    x0 = (W - width) // 2
    for i, ch in enumerate(text):
        for y, glyph_row in enumerate(GLYPHS[ch]):
            for x, cell in enumerate(glyph_row):
                if cell == '#':
                    rows[y][x0 + i * 4 + x] = colour
    return rows


def write(name, emblem, label, colour, comment):
    block = emblem + [['.'] * W for _ in range(12)] + label_rows(label, colour)
    with open(os.path.join(HERE, name + '.txt'), 'w', encoding='utf-8') as f:
        f.write('# ' + comment + ' (written by make_faces.py)\n')
        f.write('extends _face.txt\nat 36 36\nrows\n')
        for row in block:
            f.write(''.join(row) + '\n')


def face():
    """The card every face extends: a dark plum card in a gold frame, with little stars in the corners."""
    cw, ch = 29, 46
    rows = []
    for y in range(ch):
        row = []
        for x in range(cw):
            edge = min(x, y, cw - 1 - x, ch - 1 - y)
            c = 'k' if edge == 0 else 'Y' if edge == 1 else 'K' if edge == 2 else 'y' if edge == 3 else 'L'
            row.append(c)
        rows.append(row)
    for x, y in ((5, 5), (cw - 6, 5), (5, ch - 6), (cw - 6, ch - 6)):
        rows[y][x] = 'y'
    for y in (ch - 13, ch - 12):
        for x in range(8, cw - 8):
            rows[y][x] = 'K'
    with open(os.path.join(HERE, '_face.txt'), 'w', encoding='utf-8') as f:
        f.write('# The tarot card every face extends: plum, framed in gold (written by make_faces.py).\n')
        f.write('canvas %d %d\nscale 6\nat 0 0\npalette\nK #2b1a3a\nL #3b2652\nrows\n' % (cw * 6, ch * 6))
        for row in rows:
            f.write(''.join(row) + '\n')


def main():
    face()
    for number, (name, draw) in enumerate(MAJORS):
        g = blank()
        draw(g)
        write('major_%02d_%s' % (number, name), outline(g, 'yOprsuVgcwU'), '%d' % number, 'y',
              'Major arcanum %d, %s' % (number, name.replace('_', ' ')))
    suit_colour = {'wands': 'O', 'cups': 'u', 'swords': 's', 'pentacles': 'y'}
    for suit, draw in SUITS:
        for index, rank in enumerate(RANKS):
            g = blank()
            draw(g)
            g = outline(g, 'yOprsuVgcwnN')
            mark = COURT_MARK.get(rank)
            if mark:
                # The court's mark sits in the top rows, over a cleared strip of the symbol.
                for y in range(4):
                    for x in range(5, 12):
                        g[y][x] = '.'
                for y, row in enumerate(mark):
                    for x, cell in enumerate(row):
                        if cell != '.':
                            g[y][6 + x] = cell
            write('%s_%s' % (suit, rank), g, RANK_LABEL.get(rank, str(index + 1)), suit_colour[suit],
                  '%s of %s' % (rank.capitalize(), suit))


if __name__ == '__main__':
    main()
