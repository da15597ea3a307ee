#!/usr/bin/env python3
"""Writes a seeded, realistic collection of formula and parameter files.

    gen_collection.py --entries N --seed S --out DIR [--views V --pars-out PDIR]

The collection looks like what users gather from many sources: files of a
few dozen to a few hundred entries; names that turn up in several files;
repeats of a formula laid out differently (blanks, letter case, comments,
commas or line ends, backslash continuations) or with its user variables
renamed; entries of a known name with a different formula; comment blocks;
and .par files whose parameter sets are mixed with frm: entries. Names begin
with letters mostly, some with digits, "vask" (with and without a digit) or
other characters, so every family of form files gets entries.

With --views, PDIR gets V more parameter sets of type=formula in .par files
of a few to a few hundred sets each, as an archive of pictures holds them:
each names a formula written to DIR (its name and, mostly, the file it is
in) and draws it with its own region (center-mag or corners), parameters,
functions, iteration limit, colouring, passes and a colors= list; a few name
a formula that no file holds. Some formulas get many sets, most a few. These
files are not formula files: DIR does not change with --views.

The same arguments always give the same bytes.
"""
import argparse
import os
import random

FUNCS = ["sin", "cos", "sinh", "cosh", "exp", "log", "sqr", "sqrt", "tan", "abs",
         "conj", "fn1", "fn2", "fn3", "cabs", "flip", "tanh", "asin"]
PARAMS = ["p1", "p2", "p3"]
SYLLABLES = ["ra", "mo", "ki", "ze", "lu", "fa", "to", "ne", "si", "qu", "bo",
             "ha", "gri", "do", "pe", "va", "xi", "ju", "wen", "yo", "cal", "mar",
             "tes", "sel", "orb", "dra", "nov", "spi", "fla", "cur"]


def make_name(rng, n):
    r = rng.random()
    if r < 0.03:
        head = "vask" + (str(rng.randrange(10)) if rng.random() < 0.7 else "")
    elif r < 0.06:
        head = str(rng.randrange(100))
    elif r < 0.08:
        head = rng.choice("$@#!~")
    else:
        head = ""
    body = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 3)))
    name = head + body + str(n % 997)
    name = name[:18]
    if rng.random() < 0.5:
        name = name.capitalize()
    return name


def make_formula(rng):
    """A formula as a list of statements (init, iteration, bailout)."""
    nvars = rng.randint(1, 4)
    vars_ = ["c", "k", "w", "t", "v", "q", "r", "s", "u", "b"]
    rng.shuffle(vars_)
    vs = vars_[:nvars]
    init = ["z = pixel"] + ["%s = %s" % (v, rng.choice(PARAMS + ["pixel", "0", "1.5"]))
                            for v in vs]
    iters = []
    for _ in range(rng.randint(1, 5)):
        v = rng.choice(vs + ["z"])
        f = rng.choice(FUNCS)
        a = rng.choice(vs + ["z", "pixel"])
        op = rng.choice(["+", "-", "*", "/"])
        b = rng.choice(vs + ["z", "p1", str(rng.randint(1, 9))])
        iters.append("%s = %s(%s) %s %s" % (v, f, a, op, b))
    if rng.random() < 0.3:
        iters.append("z = z*z + %s" % vs[0])
    bail = "|z| <= %d" % rng.choice([4, 16, 100, 1000])
    return {"vars": vs, "init": init, "iter": iters, "bail": bail,
            "paren": rng.choice(["", "", "", "XAXIS", "YAXIS", "ORIGIN", "XAXIS_NOPARM"])}


def rename(formula, rng):
    vs = formula["vars"]
    new = ["a", "m", "n", "x1", "y", "cc", "kk", "zz2", "h"]
    rng.shuffle(new)
    mapping = dict(zip(vs, new))

    def sub(stmt):
        out = []
        for tok in stmt.split(" "):
            out.append(mapping.get(tok, tok))
        s = " ".join(out)
        for v, w in mapping.items():
            s = s.replace("(%s)" % v, "(%s)" % w)
        return s
    return {"vars": [mapping[v] for v in vs], "init": [sub(s) for s in formula["init"]],
            "iter": [sub(s) for s in formula["iter"]], "bail": formula["bail"],
            "paren": formula["paren"]}


def render(name, formula, rng, style):
    """One entry's text, in one of several layouts."""
    paren = formula["paren"]
    header = name + (" (%s)" % paren if paren else "") + " {"
    init, iters, bail = formula["init"], formula["iter"], formula["bail"]
    lines = []
    if style == 0:   # one statement per line, init ended by a colon
        lines += ["  " + s for s in init[:-1]] + ["  " + init[-1] + ":"]
        lines += ["  " + s for s in iters] + ["  " + bail]
    elif style == 1:  # packed with commas, upper case, a comment
        lines.append("; " + rng.choice(["by a friend", "from the list", "try p1=0.5"]))
        lines.append(",".join(init).upper() + ":")
        lines.append(",".join(iters + [bail]).upper())
    elif style == 2:  # tabs, trailing comments, blank lines
        for s in init[:-1]:
            lines.append("\t" + s.replace(" ", "") + "\t; init")
        lines.append("\t" + init[-1].replace(" ", "") + " :")
        lines.append("")
        for s in iters:
            lines.append("\t" + s + "   ;")
        lines.append("\t" + bail)
    else:             # a backslash continuation and a separator before the brace
        lines.append(", ".join(init) + " :")
        if iters:
            first = iters[0]
            cut = first.find("(")
            if cut > 0:
                lines.append(first[:cut] + "\\")
                lines.append(first[cut:])
            else:
                lines.append(first)
            lines += iters[1:]
        lines.append(bail + ",")
    closing = rng.choice(["}", "  }", "}  ; end"])
    return header + "\n" + "\n".join(lines) + "\n" + closing + "\n"


def render_par(name, rng):
    return ("%s { ; a parameter set\n  reset=2004 type=formula formulafile=x.frm\n"
            "  formulaname=%s center-mag=0/0/1 params=0.5/0/0/0\n  maxiter=%d\n}\n"
            % (name, name, rng.randint(100, 5000)))


COLOURINGS = [("", ""), ("inside=0", ""), ("inside=bof60", ""), ("inside=zmag", ""),
              ("", "outside=real"), ("", "outside=summ"), ("inside=255", "outside=mult")]
COLOUR_CHARS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_`abcdefghijklmnopqrstuvwxyz"


def colour_list(rng):
    """A compressed colors= list: colours and smooth runs, 256 entries in all."""
    parts, left = ["000"], 255
    while left > 0:
        run = min(left - 1, rng.randint(4, 60))
        colour = "".join(rng.choice(COLOUR_CHARS) for _ in range(3))
        parts.append(("<%d>" % run if run > 0 else "") + colour)
        left -= run + 1
    return "".join(parts)


def render_view(set_name, name, frm_file, rng):
    """A parameter set of type=formula that draws formula `name`."""
    keys = ["reset=2004", "type=formula"]
    if frm_file:
        keys.append("formulafile=" + frm_file)
    keys.append("formulaname=" + name)
    if rng.random() < 0.7:
        mag = 10 ** rng.uniform(-0.5, 2.5)
        keys.append("center-mag=%.6g/%.6g/%.6g" % (rng.uniform(-1.5, 1), rng.uniform(-1, 1), mag))
    else:
        x, y, w = rng.uniform(-2, 1), rng.uniform(-1.5, 1), rng.uniform(0.05, 3)
        keys.append("corners=%.6g/%.6g/%.6g/%.6g" % (x, x + w, y, y + w * 0.75))
    keys.append("params=" + "/".join("%.4g" % rng.uniform(-1, 1) for _ in range(rng.choice([2, 4]))))
    if rng.random() < 0.4:
        keys.append("function=" + "/".join(rng.choice(["sin", "cos", "sqr", "exp", "ident", "tan"])
                                           for _ in range(rng.randint(1, 3))))
    keys.append("maxiter=%d" % rng.choice([150, 250, 500, 1000, 1500, 3000]))
    inside, outside = rng.choice(COLOURINGS)
    keys += [k for k in (inside, outside) if k]
    keys.append("passes=" + rng.choice(["g", "g", "1", "t"]))
    keys.append("float=y")
    text = "%s { ; a picture of %s\n" % (set_name, name)
    line = " "
    for k in keys:
        if len(line) + len(k) > 70:
            text += line + "\n"
            line = " "
        line += " " + k
    text += line + "\n  colors=" + colour_list(rng) + "\n  }\n"
    return text


def write_views(views, pars_out, known_files, rng):
    """`views` parameter sets of the formulas in known_files, in files of pars_out."""
    os.makedirs(pars_out, exist_ok=True)
    # A few formulas are favourites with many pictures; most get a few.
    favourites = [rng.choice(known_files) for _ in range(max(1, len(known_files) // 200))]
    written, nfile = 0, 0
    while written < views:
        nfile += 1
        size = min(views - written, rng.randint(5, 300))
        parts = ["; pictures, part %d\n\n" % nfile]
        for k in range(size):
            r = rng.random()
            if r < 0.03:
                name, frm_file = make_name(rng, rng.randrange(1 << 30)) + "x", "lost.frm"
            else:
                name, frm_file = rng.choice(favourites if r < 0.25 else known_files)
                if rng.random() < 0.1:
                    frm_file = ""  # found by its name in the collection
            parts.append(render_view("pic%d_%d" % (nfile, k), name, frm_file, rng) + "\n")
            written += 1
        data = "".join(parts)
        if rng.random() < 0.5:
            data = data.replace("\n", "\r\n")
        with open(os.path.join(pars_out, "v%04d.par" % nfile), "wb") as f:
            f.write(data.encode("latin-1"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--entries", type=int, required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", required=True)
    ap.add_argument("--views", type=int, default=0)
    ap.add_argument("--pars-out")
    args = ap.parse_args()
    if args.views and not args.pars_out:
        ap.error("--views needs --pars-out")
    rng = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)

    known = []   # (name, formula) of entries written so far
    known_files = []  # (name, file name) of the formulas of .frm files
    written = 0
    nfile = 0
    while written < args.entries:
        nfile += 1
        is_par = rng.random() < 0.2
        size = min(args.entries - written, rng.randint(40, 400))
        parts = []
        if rng.random() < 0.5:
            parts.append("comment {\n  Collected formulas, file %d.\n  Use freely.\n}\n" % nfile)
        for _ in range(size):
            r = rng.random()
            if known and r < 0.30:          # a repeat, laid out anew, maybe renamed
                name, formula = rng.choice(known)
                if rng.random() < 0.4:
                    formula = rename(formula, rng)
                if rng.random() < 0.3:
                    name = name.swapcase()
            elif known and r < 0.40:        # a known name, another formula
                name = rng.choice(known)[0]
                formula = make_formula(rng)
                known.append((name, formula))
            else:
                name = make_name(rng, rng.randrange(1 << 30))
                formula = make_formula(rng)
                known.append((name, formula))
            text = render(name, formula, rng, rng.randrange(4))
            if is_par:
                parts.append(render_par(name + "_p", rng))
                parts.append("frm:" + text)
            else:
                parts.append(text)
                known_files.append((name, "f%05d.frm" % nfile))
            parts.append("\n")
            written += 1
        ext = ".par" if is_par else ".frm"
        data = "".join(parts)
        if rng.random() < 0.5:
            data = data.replace("\n", "\r\n")
        with open(os.path.join(args.out, "f%05d%s" % (nfile, ext)), "wb") as f:
            f.write(data.encode("latin-1"))
    if args.views:
        # Its own generator, so that DIR is the same with or without views.
        write_views(args.views, args.pars_out, known_files, random.Random(args.seed * 7919 + 1))


if __name__ == "__main__":
    main()
