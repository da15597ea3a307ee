#!/usr/bin/env python3
"""Writes a seeded, realistic collection of formula and parameter files.

    gen_collection.py --entries N --seed S --out DIR

The collection looks like what users gather from many sources: files of a
few dozen to a few hundred entries; names that turn up in several files;
repeats of a formula laid out differently (blanks, letter case, comments,
commas or line ends, backslash continuations) or with its user variables
renamed; entries of a known name with a different formula; comment blocks;
and .par files whose parameter sets are mixed with frm: entries. Names begin
with letters mostly, some with digits, "vask" (with and without a digit) or
other characters, so every family of form files gets entries.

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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--entries", type=int, required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)

    known = []   # (name, formula) of entries written so far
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
            parts.append("\n")
            written += 1
        ext = ".par" if is_par else ".frm"
        data = "".join(parts)
        if rng.random() < 0.5:
            data = data.replace("\n", "\r\n")
        with open(os.path.join(args.out, "f%05d%s" % (nfile, ext)), "wb") as f:
            f.write(data.encode("latin-1"))


if __name__ == "__main__":
    main()
