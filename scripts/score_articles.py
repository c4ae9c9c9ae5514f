#!/usr/bin/env python3
"""Scores the article extractor against pages whose article bodies a person marked.

    score_articles.py SCRAPE FOLDER [--show N] [--page KEY]

SCRAPE is the pressby-scrape program; FOLDER holds pages/<key>.html.gz and truth.json
({"<key>": {"articleBody": "...", "url": "..."}}). Every page goes through `SCRAPE article --url URL`
and its output is compared with the marked body by the benchmark's metric:

  - words are the maximal runs of \\w characters (re.findall(r"\\w+", text));
  - a text's shingles are the multiset of its runs of 4 consecutive words (a text of fewer than four
    words gives one shingle of all its words; an empty text none);
  - per page, TP = the shingles both texts share (counted with multiplicity), FP = the prediction's
    excess, FN = the truth's excess, each divided by TP + FP + FN so that every page weighs the same;
  - page precision = TP / (TP + FP) (1 when FP = FN = 0, 0 when TP = FP = 0), page recall
    = TP / (TP + FN) (1 when FP = FN = 0, 0 when TP = FN = 0);
  - precision is the mean page precision over the pages where TP + FP > 0, recall the mean page recall
    over the pages where TP + FN > 0, F1 = 2PR / (P + R).

A page the extractor finds no article in counts as an empty prediction. --show N lists the N pages with
the lowest F1, to see where the extractor goes wrong.
"""

import argparse
import concurrent.futures
import gzip
import json
import os
import re
import subprocess
import sys
from collections import Counter

WORD = re.compile(r"\w+")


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


def extract(scrape, path, url):
    with gzip.open(path, "rb") as f:
        page = f.read()
    run = subprocess.run([scrape, "article", "--url", url], input=page, capture_output=True, check=False)
    if run.returncode not in (0, 1):
        sys.stderr.write(f"{os.path.basename(path)}: status {run.returncode}: {run.stderr.decode(errors='replace')}")
    return run.stdout.decode("utf-8", errors="replace")


def main():
    parser = argparse.ArgumentParser(description="precision, recall and F1 of the article extractor")
    parser.add_argument("scrape", help="the pressby-scrape program")
    parser.add_argument("folder", help="folder with pages/<key>.html.gz and truth.json")
    parser.add_argument("--show", type=int, default=0, help="list the N pages with the lowest F1")
    parser.add_argument("--page", help="score one page and print its extracted text")
    args = parser.parse_args()

    with open(os.path.join(args.folder, "truth.json"), encoding="utf-8") as f:
        truth = json.load(f)
    keys = sorted(truth)
    if args.page:
        keys = [args.page]

    def one(key):
        path = os.path.join(args.folder, "pages", key + ".html.gz")
        predicted = extract(args.scrape, path, truth[key].get("url", ""))
        return key, predicted, page_counts(truth[key]["articleBody"], predicted)

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        results = list(pool.map(one, keys))

    precisions, recalls, rows = [], [], []
    for key, predicted, (tp, fp, fn) in results:
        p, r = page_precision(tp, fp, fn), page_recall(tp, fp, fn)
        if tp + fp > 0:
            precisions.append(p)
        if tp + fn > 0:
            recalls.append(r)
        rows.append((2 * p * r / (p + r) if p + r else 0.0, p, r, key))
        if args.page:
            print(predicted)

    precision = sum(precisions) / len(precisions) if precisions else 0.0
    recall = sum(recalls) / len(recalls) if recalls else 0.0
    f1 = 2 * precision * recall / (precision + recall) if precision + recall else 0.0
    print(f"articles: {len(keys)} pages  precision {precision:.3f}  recall {recall:.3f}  F1 {f1:.3f}")
    for f, p, r, key in sorted(rows)[: args.show]:
        print(f"  {key}  F1 {f:.3f}  precision {p:.3f}  recall {r:.3f}")


if __name__ == "__main__":
    main()
