#!/usr/bin/env python3
"""Times whole sorting runs of TESSERA against `cp -r`, in one run, and prints
the table of bench/README.md (markdown) with every ratio beside its target.

    bench/run_bench.py [--build DIR] [--tmpfs DIR] [--disk DIR] [--repeats N]
                       [--reference-50k measure|extrapolate] [--quick]

What it measures, on a tmpfs directory (where flushes to storage cost
nothing) and on a disk-backed one:
  - generated collections of 25k, 50k, 100k and 200k entries filed into an
    empty collection (closing sort included), best of N runs, peak RSS, and
    `cp -r` of the same inputs; the growth exponent from 25k to 200k;
  - the straightforward lookups (tessera_reference) at 5k, 10k and 20k, and
    at 50k measured once or extrapolated with the exponent from 5k to 20k;
  - adding 1,000 and 10,000 new entries to an existing 200k collection,
    against `cp -r` of the form files that the run changes (appends to or
    rewrites), as they were before the run;
  - ../shared/corpus (when present) filed into an empty collection.
On the disk-backed directory every run is repeated under eatmydata (when it
is installed), which turns the durable flushes into no-ops, so that their
cost shows apart.

build DIR holds tessera and tessera_reference, configured with
-DCMAKE_BUILD_TYPE=Release. The work directories are emptied and filled.
"""
import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def k(n):
    return "%dk" % (n // 1000) if n % 1000 == 0 else str(n)


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def input_files(directory):
    """The .frm and .par files under directory, relative to it, sorted."""
    names = []
    for dirpath, _, files in os.walk(directory, followlinks=True):
        for f in files:
            if f.endswith((".frm", ".par")):
                names.append(os.path.relpath(os.path.join(dirpath, f), directory))
    return sorted(names)


def timed(cmd, cwd):
    """Wall seconds and peak RSS (KB) of one run; output thrown away."""
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    t1 = time.monotonic()
    return t1 - t0, usage.ru_maxrss


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.tessera = os.path.join(self.build, "tessera")
        self.reference = os.path.join(self.build, "tessera_reference")
        self.eatmydata = shutil.which("eatmydata")
        for b in (self.tessera, self.reference):
            if not os.access(b, os.X_OK):
                sys.exit("build tessera and tessera_reference in %s first" % self.build)

    def generate(self, work, n, seed, name):
        out = os.path.join(work, name)
        if not os.path.isdir(out):
            subprocess.run([sys.executable, os.path.join(HERE, "gen_collection.py"), "--entries",
                            str(n), "--seed", str(seed), "--out", out], check=True)
        return out

    def file_run(self, work, inputs, binary, repeats, prefix=()):
        """Best wall time and peak RSS of filing `inputs` into an empty collection."""
        run = os.path.join(work, "run")
        best, rss = [], 0
        for _ in range(repeats):
            fresh(run)
            os.symlink(inputs, os.path.join(run, "in"))
            files = [os.path.join("in", f) for f in input_files(inputs)]
            t, r = timed(list(prefix) + [binary] + files, run)
            best.append(t)
            rss = max(rss, r)
        shutil.rmtree(run, ignore_errors=True)
        return min(best), rss

    def cp_run(self, work, source, repeats):
        dest = os.path.join(work, "copy")
        best = []
        for _ in range(repeats):
            shutil.rmtree(dest, ignore_errors=True)
            t, _ = timed(["cp", "-r", source, dest], work)
            best.append(t)
        shutil.rmtree(dest, ignore_errors=True)
        return min(best)

    def add_run(self, work, base, inputs, repeats, prefix=()):
        """Best wall time of adding `inputs` to a copy of the collection `base`,
        the form files it changed, and cp -r of those as they were."""
        run = os.path.join(work, "addrun")
        best = []
        touched = []
        for _ in range(repeats):
            shutil.rmtree(run, ignore_errors=True)
            shutil.copytree(base, run)
            os.symlink(inputs, os.path.join(run, "in"))
            before = {f: (os.stat(os.path.join(run, f)).st_size, os.stat(os.path.join(run, f)).st_mtime_ns)
                      for f in os.listdir(run) if f.startswith("_")}
            files = [os.path.join("in", f) for f in input_files(inputs)]
            subprocess.run(["sync"])
            t, _ = timed(list(prefix) + [self.tessera] + files, run)
            best.append(t)
            touched = sorted(f for f in os.listdir(run) if f.startswith("_") and (
                f not in before or (os.stat(os.path.join(run, f)).st_size,
                                    os.stat(os.path.join(run, f)).st_mtime_ns) != before[f]))
        shutil.rmtree(run, ignore_errors=True)
        src = os.path.join(work, "touched")
        fresh(src)
        size = 0
        for f in touched:
            if os.path.exists(os.path.join(base, f)):
                shutil.copy(os.path.join(base, f), src)
                size += os.path.getsize(os.path.join(base, f))
        cp = self.cp_run(work, src, repeats)
        shutil.rmtree(src, ignore_errors=True)
        return min(best), len(touched), size, cp

    def place(self, name, work):
        """One directory's measurements, as rows of the table."""
        a = self.args
        rows = []
        log("== %s: %s" % (name, work))
        fresh(work)
        gens = {}
        for n in a.sizes:
            gens[n] = self.generate(work, n, 7, "g%d" % n)
        disk = name != "tmpfs"
        flushless = ("eatmydata",) if disk and self.eatmydata else None

        times = {}
        for n in a.sizes:
            t, rss = self.file_run(work, gens[n], self.tessera, a.repeats)
            t_no = self.file_run(work, gens[n], self.tessera, a.repeats, flushless)[0] if flushless else None
            cp = self.cp_run(work, gens[n], a.repeats)
            times[n] = t
            limit = 50 + 64 * n / 1048576
            target = "<= 4x" if n == 100000 else ""
            rows.append(("into an empty collection", k(n), t, t_no, cp, target,
                         "%.1f MB (limit %.1f)" % (rss / 1024, limit)))
            log("  %s: %.3f s (no flushes %s), cp -r %.4f s, %.1f MB" %
                (k(n), t, "%.3f" % t_no if t_no is not None else "-", cp, rss / 1024))

        corpus = os.path.join(ROOT, "..", "shared", "corpus")
        if os.path.isdir(corpus):
            corpus = os.path.abspath(corpus)
            t, rss = self.file_run(work, corpus, self.tessera, a.repeats)
            t_no = self.file_run(work, corpus, self.tessera, a.repeats, flushless)[0] if flushless else None
            cp = self.cp_run(work, corpus, a.repeats)
            rows.append(("../shared/corpus", "%d files" % len(input_files(corpus)), t, t_no, cp,
                         "<= 2x", "%.1f MB" % (rss / 1024)))
            log("  corpus: %.3f s, cp -r %.4f s" % (t, cp))

        # An existing 200k collection, made once by a run of its own.
        big = max(a.sizes)
        base = os.path.join(work, "base")
        fresh(base)
        os.symlink(gens[big], os.path.join(base, "in"))
        subprocess.run([self.tessera] + [os.path.join("in", f) for f in input_files(gens[big])],
                       cwd=base, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.remove(os.path.join(base, "in"))
        for added, seed in ((1000, 11), (10000, 13)):
            inputs = self.generate(work, added, seed, "add%d" % added)
            t, files, size, cp = self.add_run(work, base, inputs, a.repeats)
            t_no = self.add_run(work, base, inputs, a.repeats, flushless)[0] if flushless else None
            rows.append(("adding to a %s collection" % k(big), "+%s" % (
                "{:,}".format(added)), t, t_no, cp, "<= 3x" if added == 1000 else "",
                "%d form files, %.1f MB" % (files, size / 1e6)))
            log("  +%d: %.3f s, %d files %.1f MB, cp -r %.4f s" % (added, t, files, size / 1e6, cp))
        return rows, times

    def reference_rows(self, work):
        a = self.args
        rows, times = [], {}
        sizes = a.reference_sizes
        for n in sizes:
            gen = self.generate(work, n, 7, "g%d" % n)
            times[n], _ = self.file_run(work, gen, self.reference, 1)
            log("  straightforward %s: %.3f s" % (k(n), times[n]))
        lo, hi = sizes[0], sizes[-1]
        exponent = math.log(times[hi] / times[lo]) / math.log(hi / lo)
        extrapolated = times[hi] * (a.compare_at / hi) ** exponent
        measured = None
        if a.reference_50k == "measure":
            measured, _ = self.file_run(
                work, self.generate(work, a.compare_at, 7, "g%d" % a.compare_at), self.reference, 1)
            log("  straightforward %s: %.3f s" % (k(a.compare_at), measured))
        return times, exponent, extrapolated, measured

    def main(self):
        a = self.args
        out = []
        out.append("| where | run | entries | wall s | without flushes s | flushes s | cp -r s "
                   "| run / cp -r | target | notes |")
        out.append("|---|---|---:|---:|---:|---:|---:|---:|---|---|")
        growth = {}
        for name, work in (("tmpfs", a.tmpfs), ("disk", a.disk)):
            if not work:
                continue
            rows, times = self.place(name, os.path.abspath(work))
            growth[name] = times
            for what, entries, t, t_no, cp, target, notes in rows:
                out.append("| %s | %s | %s | %.3f | %s | %s | %.4f | %.1f | %s | %s |" % (
                    name, what, entries, t, "%.3f" % t_no if t_no is not None else "-",
                    "%.3f" % (t - t_no) if t_no is not None else "-", cp, t / cp, target, notes))
        out.append("")
        for name, times in growth.items():
            lo, hi = min(times), max(times)
            e = math.log(times[hi] / times[lo]) / math.log(hi / lo)
            out.append("Growth exponent, %s, %s to %s: %.2f (target <= 1.1)  " % (
                name, k(lo), k(hi), e))
        work = os.path.abspath(a.tmpfs or a.disk)
        ref, exponent, extrapolated, measured = self.reference_rows(work)
        at = k(a.compare_at)
        indexed = growth.get("tmpfs", growth.get("disk", {})).get(a.compare_at)
        lo, hi = k(a.reference_sizes[0]), k(a.reference_sizes[-1])
        line = ("Straightforward path (%s): %s; exponent %s to %s %.2f, extrapolated to %s "
                "%.1f s" % ("tmpfs" if a.tmpfs else "disk",
                            ", ".join("%s %.2f s" % (k(n), t) for n, t in ref.items()),
                            lo, hi, exponent, at, extrapolated))
        if measured is not None:
            line += "; measured at %s %.1f s" % (at, measured)
        out.append(line + "  ")
        if indexed:
            slow = measured if measured is not None else extrapolated
            out.append("Indexed at %s: %.3f s, %.0fx faster than the straightforward path "
                       "(target >= 100x)" % (at, indexed, slow / indexed))
        print("\n".join(out))


def default_disk():
    for d in ("/var/tmp", os.path.expanduser("~"), "/tmp"):
        if os.path.isdir(d) and os.access(d, os.W_OK):
            return os.path.join(d, "tessera-bench")
    return None


if __name__ == "__main__":
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(ROOT, "build-perf"))
    p.add_argument("--tmpfs", default="/dev/shm/tessera-bench")
    p.add_argument("--disk", default=default_disk())
    p.add_argument("--repeats", type=int, default=5)
    p.add_argument("--reference-50k", choices=["measure", "extrapolate"], default="measure")
    p.add_argument("--quick", action="store_true",
                   help="small sizes and one repeat: checks that the script runs")
    a = p.parse_args()
    a.sizes = [25000, 50000, 100000, 200000]
    a.reference_sizes = [5000, 10000, 20000]
    a.compare_at = 50000
    if a.quick:
        a.sizes = [2000, 4000]
        a.reference_sizes = [500, 1000, 2000]
        a.compare_at = 4000
        a.repeats = 1
    Bench(a).main()
