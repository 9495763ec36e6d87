#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Every relative link and picture in the documents (Markdown's, and HTML's
# <img src> and <a href>) leads somewhere: the file
# exists, and a #fragment names a heading of the page it points into (as the
# forge renders it: lower case, punctuation dropped, blanks as hyphens, a
# repeated heading numbered -1, -2 ...).
#   check-links.py ROOT   checks ROOT/README.md and ROOT/docs/*.md
# Names every broken link as FILE:LINE and exits 1 if there was any.
import os
import re
import sys
from urllib.parse import unquote

LINK = re.compile(r'!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)')
HTML_LINK = re.compile(r'<(?:img|a)\b[^>]*?\s(?:src|href)="([^"]+)"', re.I)
HEADING = re.compile(r'^(#{1,6})\s+(.*?)\s*#*\s*$')
FENCE = re.compile(r'^\s*(```|~~~)')


def lines_outside_code(path):
    """(number, line) for each line of a page outside fenced blocks, with inline code taken out."""
    fenced = False
    with open(path, encoding='utf-8') as page:
        for number, line in enumerate(page, 1):
            if FENCE.match(line):
                fenced = not fenced
                continue
            if not fenced:
                yield number, re.sub(r'`[^`]*`', '', line)


def anchors(path):
    """The fragments a page's headings answer to."""
    seen = {}
    result = set()
    fenced = False
    with open(path, encoding='utf-8') as page:
        for line in page:
            if FENCE.match(line):
                fenced = not fenced
                continue
            match = None if fenced else HEADING.match(line)
            if not match:
                continue
            text = re.sub(r'\[([^\]]*)\]\([^)]*\)', r'\1', match.group(2))
            slug = re.sub(r'[^\w\- ]', '', text.lower()).replace(' ', '-')
            count = seen.get(slug, 0)
            seen[slug] = count + 1
            result.add(slug if count == 0 else f'{slug}-{count}')
    return result


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else '.')
    docs = os.path.join(root, 'docs')
    pages = [os.path.join(root, 'README.md')]
    if os.path.isdir(docs):
        pages += sorted(os.path.join(docs, name) for name in os.listdir(docs) if name.endswith('.md'))
    cache = {}
    broken = []
    links = 0
    for page in pages:
        shown = os.path.relpath(page, root)
        for number, line in lines_outside_code(page):
            for target in [m.group(1) for m in LINK.finditer(line)] + [m.group(1) for m in HTML_LINK.finditer(line)]:
                if re.match(r'^[a-z][a-z0-9+.-]*:', target, re.I):
                    continue  # an address elsewhere: not ours to check offline
                links += 1
                file_part, _, fragment = target.partition('#')
                path = os.path.normpath(os.path.join(os.path.dirname(page), unquote(file_part))) if file_part else page
                if not (path == root or path.startswith(root + os.sep)):
                    broken.append(f'{shown}:{number}: {target} leads out of the project')
                elif not os.path.exists(path):
                    broken.append(f'{shown}:{number}: {target}: no such file')
                elif fragment:
                    if not path.endswith('.md'):
                        broken.append(f'{shown}:{number}: {target}: a fragment into a file that is not a page')
                        continue
                    if path not in cache:
                        cache[path] = anchors(path)
                    if unquote(fragment) not in cache[path]:
                        broken.append(f'{shown}:{number}: {target}: {os.path.relpath(path, root)} has no heading #{fragment}')
    for line in broken:
        print(f'FAIL: {line}')
    if broken:
        return 1
    print(f'ok: {links} links in {len(pages)} pages lead somewhere')
    return 0


if __name__ == '__main__':
    sys.exit(main())
