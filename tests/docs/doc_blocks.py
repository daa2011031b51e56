#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The fenced blocks of a Markdown page as the docs test reads them, and
the one block that a script tests, for the script to run.

A block's mark is the HTML comment right before it, <!-- tested by PATH -->
or <!-- untested: why -->. A script that tests a block by running it takes
the block from here, by its own path, so that what it runs is the block
that names it, wherever the block moves on the page:

  commands=$(python3 tests/docs/doc_blocks.py docs/windows-release.md tests/windows/check-relink.sh)

  import doc_blocks
  command = doc_blocks.tested_block(PAGE, 'tests/docs/check-guide-steps.py')

A script that takes several blocks of one page tells them apart by a
label after its path, <!-- tested by PATH:LABEL -->, and asks for each by
that mark.

Usage: doc_blocks.py PAGE SCRIPT[:LABEL]
Prints the body of the one fenced block of PAGE marked
<!-- tested by SCRIPT[:LABEL] -->; exits with 1 when there is none or more
than one.
"""
import collections
import re
import sys

from markdown_it import MarkdownIt

TESTED_MARK = re.compile(r'^\s*<!--\s*tested by\s+(\S+)\s*-->\s*$')
UNTESTED_MARK = re.compile(r'^\s*<!--\s*untested\b[^>]*-->\s*$')

# CommonMark, with GitHub's tables; reference definitions kept as tokens
# with their lines, and links made from them marked with their label.
MARKDOWN = MarkdownIt('commonmark', {'store_labels': True, 'inline_definitions': True}).enable('table')

# line: where the opening fence stands (from 1); language: the info
# string's first word, in lower case; body: its lines, without the
# indentation of a list or the > of a quote; mark: the last line of the
# HTML comment right before it, or None.
Fence = collections.namedtuple('Fence', 'line language body mark')


def parse(text):
    return MARKDOWN.parse(text)


def fences(tokens):
    """The page's fenced blocks, in order, each with its mark: the last line
    of an HTML block right before it (a blank line between them is no
    matter, a paragraph or another block is)."""
    found = []
    for index, token in enumerate(tokens):
        if token.type != 'fence':
            continue
        before = tokens[index - 1] if index else None
        mark = None
        if before is not None and before.type == 'html_block' and before.content.strip():
            mark = before.content.strip().split('\n')[-1]
        language = token.info.split()[0].lower() if token.info.strip() else ''
        body = token.content.split('\n')
        if body and body[-1] == '':
            body.pop()
        found.append(Fence(token.map[0] + 1, language, body, mark))
    return found


def tested_by(fence):
    """The script a block's mark names, or None."""
    match = TESTED_MARK.match(fence.mark) if fence.mark else None
    return match.group(1) if match else None


def tested_block(page, script):
    """The body of the one block of the page (a file's path) marked
    <!-- tested by SCRIPT -->, as text ending in a newline."""
    with open(page, encoding='utf-8') as f:
        text = f.read()
    marked = [fence for fence in fences(parse(text)) if tested_by(fence) == script]
    if len(marked) != 1:
        raise LookupError('%s has %d blocks marked <!-- tested by %s -->, not one'
                          % (page, len(marked), script))
    return ''.join(line + '\n' for line in marked[0].body)


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: doc_blocks.py PAGE SCRIPT')
    try:
        sys.stdout.write(tested_block(sys.argv[1], sys.argv[2]))
    except (LookupError, OSError) as error:
        sys.exit('doc_blocks.py: %s' % error)


if __name__ == '__main__':
    main()
