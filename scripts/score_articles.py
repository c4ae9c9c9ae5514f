#!/usr/bin/env python3
"""Scores the article extractor against pages whose article bodies a person marked.

    score_articles.py SCRAPE FOLDER [FOLDER ...] [--readability NODE_MODULES] [--bench JSON]
                      [--show N] [--page KEY]

SCRAPE is the pressby-scrape program; each FOLDER holds pages/<key>.html.gz and truth.json
({"<key>": {"articleBody": "...", "url": "...", "source": "..."}}, source optional). Every page goes
through `SCRAPE article --url URL` and its output is compared with the marked body by the benchmark's
metric:

  - words are the maximal runs of \\w characters (re.findall(r"\\w+", text));
  - a text's shingles are the multiset of its runs of 4 consecutive words (a text of fewer than four
    words gives one shingle of all its words; an empty text none);
  - per page, TP = the shingles both texts share (counted with multiplicity), FP = the prediction's
    excess, FN = the truth's excess, each divided by TP + FP + FN so that every page weighs the same;
  - page precision = TP / (TP + FP) (1 when FP = FN = 0, 0 when TP = FP = 0), page recall
    = TP / (TP + FN) (1 when FP = FN = 0, 0 when TP = FN = 0);
  - precision is the mean page precision over the pages where TP + FP > 0, recall the mean page recall
    over the pages where TP + FN > 0, F1 = 2PR / (P + R).

A page the extractor finds no article in counts as an empty prediction, and is counted as declined.
Figures are printed per folder, per source within it, and per half of the folder (the pages whose key
starts with an even hex digit, and those with an odd one): a rule that helps one half and hurts the
other is tuned to the pages, not to the web.

--readability NODE_MODULES scores Readability.js (scripts/readability_text.mjs) on the same pages in
the same run, and compares the CPU time per page: pressby-scrape's whole process against
Readability.js's parse and extraction inside one node process. --bench JSON reads a Google Benchmark
result of the article benchmarks and prints the extractor's in-process cost against gumbo's parse.
--show N lists the N pages with the lowest F1, to see where the extractor goes wrong.
"""

import argparse
import concurrent.futures
import gzip
import json
import os
import re
import resource
import subprocess
import sys
from collections import Counter

WORD = re.compile(r"\w+")
READABILITY_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "readability_text.mjs")


def shingles(text):
    words = WORD.findall(text)
    if not words:
        return Counter()
    if len(words) < 4:
        return Counter([tuple(words)])
    return Counter(tuple(words[i : i + 4]) for i in range(len(words) - 3))


def page_counts(truth, predicted):
    t, p = shingles(truth), shingles(predicted)
    tp = sum((t & p).values())
    fp = sum((p - t).values())
    fn = sum((t - p).values())
    total = tp + fp + fn
    if total == 0:
        return 0.0, 0.0, 0.0
    return tp / total, fp / total, fn / total


def page_precision(tp, fp, fn):
    if fp == 0 and fn == 0:
        return 1.0
    return tp / (tp + fp) if tp + fp > 0 else 0.0


def page_recall(tp, fp, fn):
    if fp == 0 and fn == 0:
        return 1.0
    return tp / (tp + fn) if tp + fn > 0 else 0.0


def f1_of(p, r):
    return 2 * p * r / (p + r) if p + r else 0.0


def score(counts):
    """Precision, recall and F1 over a list of per-page (tp, fp, fn)."""
    precisions = [page_precision(*c) for c in counts if c[0] + c[1] > 0]
    recalls = [page_recall(*c) for c in counts if c[0] + c[2] > 0]
    p = sum(precisions) / len(precisions) if precisions else 0.0
    r = sum(recalls) / len(recalls) if recalls else 0.0
    return p, r, f1_of(p, r)


def extract(scrape, path, url):
    """The extractor's text of one page, and whether it declined the page."""
    with gzip.open(path, "rb") as f:
        page = f.read()
    run = subprocess.run([scrape, "article", "--url", url], input=page, capture_output=True, check=False)
    if run.returncode not in (0, 1):
        sys.stderr.write(f"{os.path.basename(path)}: status {run.returncode}: {run.stderr.decode(errors='replace')}")
    return run.stdout.decode("utf-8", errors="replace"), run.returncode == 1


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_pressby(scrape, folder, truth, keys):
    def one(key):
        path = os.path.join(folder, "pages", key + ".html.gz")
        return extract(scrape, path, truth[key].get("url", ""))

    before = children_cpu()
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        results = dict(zip(keys, pool.map(one, keys)))
    cpu_ms = (children_cpu() - before) * 1000 / max(len(keys), 1)
    return results, cpu_ms


def run_readability(modules, folder):
    run = subprocess.run(["node", READABILITY_SCRIPT, modules, folder], capture_output=True, check=True)
    return json.loads(run.stdout)


def line(label, counts, declined=None):
    p, r, f = score(counts)
    tail = f"  declined {declined}" if declined is not None else ""
    return f"{label:<28} precision {p:.3f}  recall {r:.3f}  F1 {f:.3f}{tail}"


def report_folder(args, folder):
    with open(os.path.join(folder, "truth.json"), encoding="utf-8") as f:
        truth = json.load(f)
    keys = sorted(truth)
    if args.page:
        keys = [k for k in keys if k == args.page]
        if not keys:
            return None
    name = os.path.basename(os.path.normpath(folder))
    ours, our_cpu = run_pressby(args.scrape, folder, truth, keys)
    theirs = run_readability(args.readability, folder) if args.readability else None

    rows = []  # key, source, our counts, declined, their counts
    for key in keys:
        body = truth[key]["articleBody"]
        text, declined = ours[key]
        their = page_counts(body, theirs[key]["text"]) if theirs and key in theirs else None
        rows.append((key, truth[key].get("source", name), page_counts(body, text), declined, their))
        if args.page:
            print(text)

    def block(label, selected):
        out = [line(f"{label} pressby", [r[2] for r in selected], sum(1 for r in selected if r[3]))]
        if theirs:
            out.append(line(f"{label} Readability.js", [r[4] for r in selected]))
        return out

    print(f"{name}: {len(keys)} pages")
    for text in block("  all", rows):
        print(text)
    sources = sorted({r[1] for r in rows})
    if len(sources) > 1:
        for source in sources:
            selected = [r for r in rows if r[1] == source]
            for text in block(f"  {source} ({len(selected)})", selected):
                print(text)
    for label, digits in (("even half", "02468ace"), ("odd half", "13579bdf")):
        selected = [r for r in rows if r[0][:1].lower() in digits]
        for text in block(f"  {label} ({len(selected)})", selected):
            print(text)
    for key, _, counts, _, _ in rows:
        args.saved[key] = f1_of(page_precision(*counts), page_recall(*counts))
    declined = [r[0] for r in rows if r[3]]
    if declined:
        print(f"  declined: {' '.join(declined)}")
    if args.show:
        ranked = []
        for key, source, counts, _, their in rows:
            p, r = page_precision(*counts), page_recall(*counts)
            theirs_f = f"  Readability.js F1 {f1_of(page_precision(*their), page_recall(*their)):.3f}" if their else ""
            ranked.append((f1_of(p, r), f"    {key}  {source}  F1 {f1_of(p, r):.3f}  precision {p:.3f}  recall {r:.3f}{theirs_f}"))
        for _, text in sorted(ranked)[: args.show]:
            print(text)
    their_cpu = None
    if theirs:
        their_cpu = sum(theirs[k]["cpu_ms"] for k in keys if k in theirs) / max(len(keys), 1)
    return our_cpu, their_cpu, len(keys)


def report_bench(path):
    with open(path, encoding="utf-8") as f:
        results = json.load(f)["benchmarks"]
    times = {b["name"].split("/")[0]: b["cpu_time"] for b in results if "cpu_time" in b and "error_occurred" not in b}
    parse, extract = times.get("BM_ArticlePagesGumboParse"), times.get("BM_ArticleExtract")
    if parse and extract:
        print(f"in process: extraction and printers {extract:.2f} ms a page, gumbo's parse {parse:.2f} ms: "
              f"{extract / parse:.2f}x (aim 1.0x at most)")


def main():
    parser = argparse.ArgumentParser(description="precision, recall and F1 of the article extractor")
    parser.add_argument("scrape", help="the pressby-scrape program")
    parser.add_argument("folders", nargs="+", help="folders with pages/<key>.html.gz and truth.json")
    parser.add_argument("--readability", help="node_modules with @mozilla/readability and linkedom")
    parser.add_argument("--bench", help="Google Benchmark JSON output of the article benchmarks")
    parser.add_argument("--show", type=int, default=0, help="list the N pages with the lowest F1")
    parser.add_argument("--page", help="score one page and print its extracted text")
    parser.add_argument("--save", help="write every page's F1 to this JSON file, to compare two runs")
    args = parser.parse_args()
    args.saved = {}

    ours, theirs, pages = 0.0, 0.0, 0
    for folder in args.folders:
        result = report_folder(args, folder)
        if result is None:
            continue
        our_cpu, their_cpu, n = result
        ours += our_cpu * n
        pages += n
        if their_cpu is not None:
            theirs += their_cpu * n
            print(f"  CPU a page: pressby-scrape article {our_cpu:.1f} ms (whole process), "
                  f"Readability.js {their_cpu:.1f} ms: {our_cpu / their_cpu:.3f}x")
        else:
            print(f"  CPU a page: pressby-scrape article {our_cpu:.1f} ms (whole process)")
    if args.readability and pages and not args.page:
        print(f"both sets, CPU a page: pressby-scrape article {ours / pages:.1f} ms, Readability.js "
              f"{theirs / pages:.1f} ms: {ours / theirs:.3f}x (aim 0.1x at most)")
    if args.bench:
        report_bench(args.bench)
    if args.save:
        with open(args.save, "w", encoding="utf-8") as f:
            json.dump(args.saved, f, indent=0, sort_keys=True)


if __name__ == "__main__":
    main()
