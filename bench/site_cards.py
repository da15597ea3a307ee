#!/usr/bin/env python3
"""Counts what the cards of a built site show, for the benchmark's figures.

    site_cards.py SITE [--names]

Prints the entries, those with views, how many of those show a blank card
and why (their views are all over the budget, or all drawn in one colour,
or some of each: of the views its entry page lists, up to 24), and how many
of all entries show a picture (status ok or the same picture as another). With --names, one line per blank card with
views: the entry's name, the reason and the states of its views.
"""
import collections
import os
import re
import sys


def attribute(tag, name):
    m = re.search(name + r'="([^"]*)"', tag)
    return m.group(1) if m else ""


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    site = sys.argv[1]
    with open(os.path.join(site, "index.html"), encoding="latin-1") as f:
        cards = re.findall(r'<a class="card[^>]*>', f.read())
    with_views = blank = picture = 0
    reasons = collections.Counter()
    names = []
    for card in cards:
        status = attribute(card, "data-status")
        views = int(attribute(card, "data-views") or 0)
        if status in ("ok", "same"):
            picture += 1
        if views == 0:
            continue
        with_views += 1
        if status != "blank":
            continue
        blank += 1
        with open(os.path.join(site, attribute(card, "href")), encoding="latin-1") as f:
            states = collections.Counter(
                re.findall(r'<li class="view[^"]*"[^>]*data-state="([^"]*)"', f.read()))
        drawn, over = states.get("drawn", 0), states.get("over-budget", 0)
        if over and not drawn:
            reason = "only over the budget"
        elif drawn and not over:
            reason = "only pictures of one colour"
        elif drawn:
            reason = "pictures of one colour and over the budget"
        else:
            reason = "none drawn: " + ", ".join(sorted(states))
        reasons[reason] += 1
        names.append((attribute(card, "data-name"), reason, dict(states)))
    total = len(cards)
    print(f"{total} entries, {with_views} with views; {blank} of those show a blank card "
          f"({100 * blank / max(1, with_views):.1f}%); {picture} of all show a picture "
          f"({100 * picture / max(1, total):.1f}%)")
    for reason, n in reasons.most_common():
        print(f"  {n:7d} {reason}")
    if "--names" in sys.argv[2:]:
        for name, reason, states in names:
            print(f"  {name}: {reason} {states}")


if __name__ == "__main__":
    main()
