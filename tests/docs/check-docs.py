#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the repository's Markdown pages as a newcomer would meet them,
read as CommonMark with GitHub's tables (markdown-it's tokens: a block in
a list or a quote is a block, one in a comment is none).

Usage: check-docs.py SOURCE_DIR

  links     every relative link and image resolves to a file or folder in
            the source tree, and every #anchor to a heading (by GitHub's
            rules, duplicates numbered -1, -2, ...) or an id of that page;
  figures   every measured figure (a time, a data size, a hash, or a count
            of functions, packages, files and the like) stands in a block
            that a named script writes, or in a paragraph, list item or
            table dated with the machine it was measured on, as in
            "measured 2026-12-16 on 2 cores, AMD EPYC, Debian 12" (a list or
            table may take the date from the paragraph that leads into it);
  commands  every fenced shell block (sh, bash, console, bat, cmd,
            powershell, or no language at all) is marked, on the line
            before it, either <!-- tested by PATH --> or
            <!-- untested: why -->. PATH, relative to the source tree, is
            a script that ./test, .ci/run or a tests/ CMakeLists.txt names
            in its code by that whole path (see named_paths: the same base
            name in another folder is another script), and either it runs
            every command of the block: the same words as one of its own
            commands (see shell_line), with at least the environment
            assignments the page gives (reserved words before a command,
            if, then, do, ..., and redirections count on neither side);
            or it takes the block from the page by its mark: it opens the
            page (see reads_page: the page's whole path in its code, not
            in a comment nor in a message it only prints) and asks
            doc_blocks.py, beside this file, for the block marked with its
            own path (see takes_its_block), which the page gives no other
            block: a script that only names the page, or reads it some
            other way, may run anything;
  markers   no TODO(lead) is left;
  tests     every test that a CMakeLists.txt adds (add_test(NAME ...)) is
            named, in code ticks, in docs/testing.md, where the page is
            there; a name made with a variable, windows7-imports-${exe},
            is found as `windows7-imports-*` or any name it can take, and
            one that is nothing but a variable is left out.

A block that a script writes lies between <!-- BEGIN written by PATH -->
and <!-- END written by PATH -->, or between <!-- PATH: SECTION begin -->
and <!-- PATH: SECTION end -->; PATH must exist and name the page.
Pages under third_party/ are others' and are left as they come.
"""
import ast
import datetime
import io
import os
import re
import subprocess
import sys
import tokenize
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doc_blocks  # noqa: E402 (beside this file)

SHELL_LANGUAGES = {'', 'sh', 'bash', 'shell', 'zsh', 'console', 'shell-session', 'sh-session',
                   'bat', 'batch', 'cmd', 'powershell', 'ps1', 'pwsh'}
WINDOWS_LANGUAGES = {'bat', 'batch', 'cmd', 'powershell', 'ps1', 'pwsh'}

COMMENT = re.compile(r'<!--(.*?)-->', re.S)
# <!-- BEGIN written by SCRIPT ... --> or <!-- SCRIPT: SECTION begin -->, and their ends.
BEGIN_MARK = re.compile(r'<!--\s*(?:BEGIN\s+(?:written|generated)\s+by\s+([^\s:>]+)'
                        r'|([\w./-]+):\s*[\w-]+\s+begin\s*-->)')
END_MARK = re.compile(r'<!--\s*(?:END\b|[\w./-]+:\s*[\w-]+\s+end\s*-->)')
LEAD_MARKER = 'TODO' + '(lead)'  # spelt apart, so that this file does not carry one

# A date and the machine: "measured 2026-12-16 on 2 cores, AMD EPYC, Debian 12".
DATED = re.compile(r'\bmeasured\s+(?:on\s+)?(\d{4}-\d{2}-\d{2}),?\s+on\s+\w'
                   r'|(\d{4}-\d{2}-\d{2})\s*(?:在|于)\s*\S.*?测得', re.I)

NUMBER = r'(?<![\w.,-])\d[\d,]*(?:\.\d+)?'
COUNTED = (r'functions?|DLLs?|imports?|objects?|object files?|widgets?|instructions?|packages?'
           r'|files?|lines?|commits?|symbols?|tests?|suites?|claims?|libraries|library')
FIGURES = [
    ('a time', re.compile(NUMBER + r'\s?(?:ns|µs|us|ms|min|mins|minutes?|seconds?|secs?|hours?|h'
                          r'|毫秒|秒|分钟|小时)(?!\w)'
                          r'|' + NUMBER + r'\s+s(?!\w)|(?<![\w.:])\d{1,2}:\d{2}(?::\d{2})?(?![\w:])')),
    ('a size', re.compile(NUMBER + r'\s?(?:B|bytes?|[kKMGT]B|[KMGT]iB|字节)(?!\w)')),
    ('a hash', re.compile(r'(?<![\w-])(?=[0-9a-f]*\d)(?=[0-9a-f]*[a-f])[0-9a-f]{7,}(?![\w-])'
                          r'|sha(?:1|256|384|512)-[A-Za-z0-9+/]{16,}={0,2}')),
    ('a count', re.compile(NUMBER + r'\s+(?:[A-Za-z-]+\s+)?(?:' + COUNTED + r')(?!\w)')),
]


# A number after these is a version or a setting, not a measurement:
# "the Qt 6 packages", "Debian 12 source packages".
VERSIONED = {'qt', 'debian', 'windows', 'python', 'python3', 'cmake', 'wine', 'gcc', 'g++', 'c++',
             'appstream', 'lintian', 'bootstrap', 'version', 'level', 'release', 'ubuntu'}


def measured_figures(line):
    """(what, figure) for each figure on a line of prose."""
    text = figure_text(line)
    for what, pattern in FIGURES:
        for match in pattern.finditer(text):
            before = text[:match.start()].split()
            if before and before[-1].lower().strip('(') in VERSIONED:
                continue
            yield what, match.group(0).strip()


def read_text(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return f.read()


class Failure:
    def __init__(self, page, line, kind, message):
        self.page, self.line, self.kind, self.message = page, line, kind, message

    def __str__(self):
        return '%s:%d: %s: %s' % (self.page, self.line, self.kind, self.message)


def tree_files(root, wanted):
    """The files a clone holds (tracked or new, not ignored), or every one in
    an unpacked source archive, whose names WANTED accepts; the paths
    relative to root, without those under third_party/."""
    git = subprocess.run(['git', '-C', root, 'rev-parse', '--show-toplevel'],
                         capture_output=True, text=True)
    if git.returncode == 0 and os.path.realpath(git.stdout.strip()) == os.path.realpath(root):
        listed = subprocess.run(['git', '-C', root, '-c', 'core.quotePath=false', 'ls-files', '-z',
                                 '--cached', '--others', '--exclude-standard'],
                                check=True, capture_output=True, text=True).stdout.split('\0')
        paths = [p for p in listed if wanted(os.path.basename(p)) and os.path.isfile(os.path.join(root, p))]
    else:
        paths = []
        for folder, subfolders, files in os.walk(root):
            subfolders[:] = [s for s in subfolders if s != '.git' and not s.startswith('build')]
            paths += [os.path.relpath(os.path.join(folder, f), root) for f in files if wanted(f)]
    return sorted(p for p in paths if not p.startswith('third_party/'))


def markdown_pages(root):
    """The Markdown files of the tree; the paths relative to root."""
    return tree_files(root, lambda name: name.endswith('.md'))


def plain_text(children):
    """What a reader reads of inline tokens: text and code without their
    markup, a link or a picture by its text, no tags."""
    return ''.join(child.content if child.type in ('text', 'code_inline') else
                   plain_text(child.children or []) if child.type == 'image' else ''
                   for child in children)


def slug(heading):
    """The anchor GitHub gives a heading, from the text a reader reads."""
    return re.sub(r'[^\w\- ]', '', heading.strip().lower()).replace(' ', '-')


def github_slug(markdown):
    """The anchor GitHub gives a heading written so."""
    tokens = doc_blocks.MARKDOWN.parseInline(markdown)
    return slug(plain_text(tokens[0].children if tokens else []))


def lines_from(first, text):
    """(line number, line) of text that starts on line first."""
    return [(first + offset, line) for offset, line in enumerate(text.split('\n'))]


class Page:
    """A Markdown page, split into what the checks need, from its CommonMark
    tokens; line numbers count from 1."""

    def __init__(self, root, path):
        self.path = path
        with open(os.path.join(root, path), encoding='utf-8') as f:
            text = f.read()
        self.lines = text.split('\n')
        tokens = doc_blocks.parse(text)
        self.fences = doc_blocks.fences(tokens)
        self.links = []     # (line, target) of links, pictures and reference definitions
        self.headings = []  # what each heading reads
        self.code = []      # what each code span holds
        self.html = []      # (line, line of HTML) of HTML blocks and of tags in running text
        # Paragraphs, list items, tables and headings, in order, as (kind,
        # [(line, that line of the page)]).
        self.blocks = []
        items = 0           # how deep in list items
        previous = None
        for token in tokens:
            if token.type == 'list_item_open':
                items += 1
            elif token.type == 'list_item_close':
                items -= 1
            elif token.type == 'definition':
                self.links.append((token.map[0] + 1, token.meta['url']))
            elif token.type == 'html_block':
                self.html += lines_from(token.map[0] + 1, token.content)
                if COMMENT.sub('', token.content).strip():  # comments alone are not read
                    self.blocks.append(('paragraph', self.source(token.map)))
            elif token.type in ('heading_open', 'paragraph_open', 'table_open'):
                kind = {'heading_open': 'heading', 'table_open': 'table'}.get(
                    token.type, 'item' if items else 'paragraph')
                self.blocks.append((kind, self.source(token.map)))
            elif token.type == 'inline':
                if previous == 'heading_open':
                    self.headings.append(plain_text(token.children))
                self.read_inline(token)
            previous = token.type

    def source(self, lines):
        return [(number + 1, self.lines[number]) for number in range(lines[0], lines[1])]

    def read_inline(self, token):
        """Links, code spans and tags of running text, each on its line:
        the line breaks before it, in the text and in the code spans and
        tags that span lines (where the tokens keep no place in the text)."""
        text, first = token.content, token.map[0] + 1
        at = 0

        def read(children):
            nonlocal at
            for child in children:
                number = first + text.count('\n', 0, at)
                if child.type in ('softbreak', 'hardbreak'):
                    at = text.find('\n', at) + 1
                elif child.type == 'code_inline':
                    run = r'(?<!`)%s(?!`)' % child.markup
                    opening = re.compile(run).search(text, at)
                    closing = opening and re.compile(run).search(text, opening.end())
                    if closing:
                        at = closing.end()
                    self.code.append(child.content)
                elif child.type == 'html_inline':
                    start = text.find(child.content, at)
                    if start >= 0:
                        at = start + len(child.content)
                    self.html += lines_from(number, child.content)
                elif child.type in ('link_open', 'image') and 'label' not in child.meta:
                    # (A link by reference leads where its definition does,
                    # which is checked on its own line.)
                    self.links.append((number, child.attrs.get('href') or child.attrs.get('src') or ''))
                if child.type == 'image':
                    read(child.children or [])

        read(token.children)

    def anchors(self):
        anchors, seen = set(), {}
        for heading in self.headings:
            name = slug(heading)
            count = seen.get(name, 0)
            seen[name] = count + 1
            anchors.add(name if count == 0 else '%s-%d' % (name, count))
        for _, line in self.html:
            anchors.update(re.findall(r'<[^>]*\s(?:id|name)="([^"]+)"', line))
        return anchors

    def targets(self):
        """(line, target) of every link and picture, in Markdown or in HTML."""
        html = [(number, target) for number, line in self.html
                for target in re.findall(r'<[^>]*\s(?:href|src)="([^"]*)"', line)]
        return sorted(self.links + html, key=lambda link: link[0])


def check_links(root, page, pages):
    failures = []
    here = os.path.dirname(page.path)
    for number, href in page.targets():
        target = urllib.parse.unquote(href)  # as written, for the messages
        if re.match(r'^[A-Za-z][A-Za-z0-9+.-]*:', target) or target.startswith('//'):
            continue  # another site
        path, _, anchor = href.partition('#')
        path = urllib.parse.unquote(path)
        anchor = urllib.parse.unquote(anchor)
        if path:
            resolved = os.path.normpath(os.path.join('' if path.startswith('/') else here,
                                                     path.lstrip('/')))
            if resolved == '..' or resolved.startswith('../'):
                failures.append(Failure(page.path, number, 'links',
                                        '%s leads out of the source tree' % target))
                continue
            if not os.path.exists(os.path.join(root, resolved)):
                failures.append(Failure(page.path, number, 'links', '%s: no such file' % target))
                continue
        else:
            resolved = page.path
        if not anchor:
            continue
        if resolved.endswith('.md'):
            if resolved not in pages:
                pages[resolved] = Page(root, resolved)
            if anchor not in pages[resolved].anchors():
                failures.append(Failure(page.path, number, 'links',
                                        '%s: %s has no heading or id "%s"' % (target, resolved, anchor)))
        elif not re.fullmatch(r'L\d+(-L\d+)?', anchor):
            failures.append(Failure(page.path, number, 'links',
                                    '%s: only a Markdown page has anchors' % target))
    return failures


def figure_text(line):
    """What a reader reads as figures: no comments, link targets or addresses."""
    line = COMMENT.sub(' ', line)
    line = re.sub(r'\]\([^)]*\)', ']', line)
    line = re.sub(r'<?https?://[^\s>)]*>?', ' ', line)
    line = re.sub(r'\b[\w.-]+@[\w.-]+\b', ' ', line)
    return line


def dated(text):
    for match in DATED.finditer(text):
        day = match.group(1) or match.group(2)
        try:
            datetime.date.fromisoformat(day)
            return True
        except ValueError:
            pass
    return False


def check_figures(root, page):
    failures = []
    generated = set()   # line numbers inside blocks a script writes
    opened = None
    for number, line in page.html:
        begin = BEGIN_MARK.search(line)
        if begin:
            script = begin.group(1) or begin.group(2)
            opened = (number, script)
            script_path = os.path.join(root, script)
            if not os.path.isfile(script_path):
                failures.append(Failure(page.path, number, 'figures',
                                        'the block is said to be written by %s, which does not exist' % script))
            elif os.path.basename(page.path) not in read_text(script_path):
                failures.append(Failure(page.path, number, 'figures',
                                        '%s does not name %s: it cannot be what writes the block'
                                        % (script, os.path.basename(page.path))))
        elif END_MARK.search(line) and opened:
            generated.update(range(opened[0] + 1, number))
            opened = None
    if opened:
        generated.update(range(opened[0] + 1, len(page.lines) + 1))
        failures.append(Failure(page.path, opened[0], 'figures',
                                'the block written by %s has no END marker' % opened[1]))

    blocks = page.blocks
    for index, (kind, lines) in enumerate(blocks):
        text = ' '.join(line for _, line in lines)
        is_dated = dated(text)
        if not is_dated and kind in ('item', 'table'):
            # The paragraph that leads into the list or table may carry the date.
            before = index - 1
            while before >= 0 and blocks[before][0] == kind:
                before -= 1
            if before >= 0 and blocks[before][0] == 'paragraph':
                is_dated = dated(' '.join(line for _, line in blocks[before][1]))
        if is_dated:
            continue
        for number, line in lines:
            if number in generated:
                continue
            for what, figure in measured_figures(line):
                failures.append(Failure(page.path, number, 'figures',
                                        '"%s" is %s with neither a date and machine nor a script '
                                        'that writes it' % (figure, what)))
    return failures


def commands_of(language, body):
    """The commands a block gives, one a line, without prompts and comments."""
    commands, pending = [], ''
    for line in body:
        line = line.strip()
        if language in WINDOWS_LANGUAGES:
            line = re.sub(r'^[A-Za-z]:\\[^>]*>\s*', '', line)
            if re.match(r'^(rem\b|::)', line, re.I):
                continue
        else:
            line = re.sub(r'^\$\s+', '', line)
            line = re.sub(r'(^|\s)#.*$', '', line).strip()
        if line.endswith('\\'):
            pending += line[:-1] + ' '
            continue
        line = ' '.join((pending + line).split())
        pending = ''
        if line:
            commands.append(line)
    return commands


# What bounds a command on a line of a script; the longest first.
SEPARATORS = ('$(', '&&', '||', ';', '|', '&', '(', ')')
# Words before a command that only say how it runs.
RESERVED = {'if', 'then', 'else', 'elif', 'while', 'until', 'do', '!', '{', 'time'}
REDIRECTION = re.compile(r'^\d*(?:&>>|&>|>>|>&|>\||<<<|<<-|<<|<&|<>|>|<)(.*)$')
ASSIGNMENT = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*=')


def shell_line(line):
    """A line of shell (or CMake) as (code, commands): the line without its
    comment, and the commands in it, cut at line start and end, ;, &&, ||,
    |, &, (, ) and $( outside quotes. Quotes are matched within the line
    only: the lines of a multi-line `bash -c "..."` count as lines of code."""
    code, commands, current = [], [], []
    stack = ['code']
    i = 0
    while i < len(line):
        c = line[i]
        state = stack[-1]
        if state == 'sq':
            if c == "'":
                stack.pop()
            current.append(c)
            code.append(c)
            i += 1
            continue
        if c == '\\':
            current.append(line[i:i + 2])
            code.append(line[i:i + 2])
            i += 2
            continue
        if state == 'dq':
            if c == '"':
                stack.pop()
            elif line.startswith('$(', i):
                commands.append(''.join(current))
                current = []
                stack.append('code')
                code.append('$(')
                i += 2
                continue
            current.append(c)
            code.append(c)
            i += 1
            continue
        if c == '#' and (i == 0 or line[i - 1].isspace()):
            break
        if c in '\'"':
            stack.append('sq' if c == "'" else 'dq')
            current.append(c)
            code.append(c)
            i += 1
            continue
        separator = next((s for s in SEPARATORS if line.startswith(s, i)), None)
        # & in a redirection (2>&1, &>log, >&2) bounds nothing.
        if separator == '&' and (line[i - 1:i] in ('>', '<') or line.startswith('&>', i)):
            separator = None
        if separator:
            commands.append(''.join(current))
            current = []
            if separator in ('$(', '('):
                stack.append('code')
            elif separator == ')' and len(stack) > 1:
                stack.pop()
            code.append(separator)
            i += len(separator)
            continue
        current.append(c)
        code.append(c)
        i += 1
    commands.append(''.join(current))
    return ''.join(code), [c.strip() for c in commands if c.strip()]


def words(command):
    """A command's words, split at blanks outside quotes."""
    found, current, quote, i = [], '', None, 0
    while i < len(command):
        c = command[i]
        if quote:
            if c == quote:
                quote = None
            elif c == '\\' and quote == '"':
                current += command[i:i + 2]
                i += 2
                continue
        elif c == '\\':
            current += command[i:i + 2]
            i += 2
            continue
        elif c in '\'"':
            quote = c
        elif c.isspace():
            if current:
                found.append(current)
            current = ''
            i += 1
            continue
        current += c
        i += 1
    if current:
        found.append(current)
    return found


def simple_command(command):
    """(assignments, words) of a command, without the reserved words before
    it and without its redirections, which only say where its input and
    output go."""
    assignments, kept, tokens = [], [], words(command)
    while tokens and tokens[0] in RESERVED:
        tokens.pop(0)
    skip = False
    for token in tokens:
        if skip:
            skip = False
            continue
        redirection = REDIRECTION.match(token)
        if redirection:
            skip = not redirection.group(1)  # "> log": the target is the next word
            continue
        if not kept and ASSIGNMENT.match(token):
            assignments.append(token)
        else:
            kept.append(token)
    return tuple(assignments), tuple(kept)


def is_python(path, text):
    return path.endswith('.py') or bool(re.match(r'#!.*python', text))


def python_code(text):
    """Python source without its comments and docstrings."""
    kept, pending, at_start = [], None, True
    try:
        for token in tokenize.generate_tokens(io.StringIO(text).readline):
            kind = token.type
            if kind in (tokenize.COMMENT, tokenize.NL, tokenize.ENCODING):
                continue
            if kind in (tokenize.NEWLINE, tokenize.INDENT, tokenize.DEDENT, tokenize.ENDMARKER):
                pending = None  # a string alone on its statement: a docstring
                at_start = True
                kept.append('\n')
                continue
            if pending is not None:
                kept.append(pending)
                pending = None
            if at_start and kind == tokenize.STRING:
                pending = token.string
            else:
                kept.append(token.string)
            at_start = False
    except (tokenize.TokenError, SyntaxError):
        return text
    return ' '.join(kept)


def script_code(path):
    """(code, commands) of a script: its text without comments (and, in
    Python, docstrings), and its commands as (assignments, words)."""
    text = read_text(path)
    if is_python(path, text):
        return python_code(text), []
    code, commands = [], []
    for line in text.replace('\\\n', ' ').split('\n'):
        line_code, line_commands = shell_line(line)
        code.append(line_code)
        commands += [simple_command(c) for c in line_commands]
    return '\n'.join(code), [c for c in commands if c[1]]


# What may stand before a whole path: the start of a word or string, a
# folder held in a variable or a command's output ($dir/, ${dir}/,
# $(dirname "$0")/, {root}/ in a Python format) or a string's leading /
# (ROOT + '/docs/x.md'), then any ./ and ../.
PATH_START = re.compile(r'(?:^/?|[\s\'"=(<,:\[]|[\'"]/|\$\w+/|[})]/)(?:\.\.?/)*$')
PATH_CHARACTER = re.compile(r'[\w.+@~/-]')


def names_whole_path(text, path):
    """Whether text holds path as a whole path, not as a part of another
    (docs/x.md.bak, old-docs/x.md, other/docs/x.md)."""
    start = text.find(path)
    while start >= 0:
        end = start + len(path)
        before = text[:start] if start <= 200 else 'x' + text[start - 200:start]  # x: no start
        if PATH_START.search(before) and not (
                end < len(text) and PATH_CHARACTER.match(text[end])):
            return True
        start = text.find(path, start + 1)
    return False


# Commands and Python calls whose words are only a message to the reader.
SHELL_PRINTERS = {'echo', 'printf'}
PYTHON_PRINTERS = {'print', 'exit', 'fail', 'skipTest', 'warn', 'warning', 'error', 'info',
                   'debug', 'critical', 'write', 'SystemExit'}


def shell_printers(text):
    """echo, printf, and the functions of the script that print a message
    (fail() { echo "FAIL: $*" >&2; exit 1; })."""
    printers = set(SHELL_PRINTERS)
    # A function's name, and the first line of its body.
    for name, body in re.findall(r'^\s*(?:function\s+)?([\w-]+)\s*\(\)\s*\{?\s*(.*)$', text, re.M):
        commands = shell_line(body)[1]
        first = simple_command(commands[0])[1] if commands else ()
        if first and first[0] in SHELL_PRINTERS:
            printers.add(name)
    return printers


def python_strings_read(text):
    """The strings of Python source that it may open: every string but
    docstrings, lone string statements and what it only prints (the
    arguments of print(), sys.exit(), self.fail(), a raised exception,
    an assert's message ...); None when the source does not parse."""
    try:
        tree = ast.parse(text)
    except (SyntaxError, ValueError):
        return None
    strings = []

    def called(node):
        function = node.func
        return getattr(function, 'id', None) or getattr(function, 'attr', None)

    def visit(node, printed):
        if isinstance(node, ast.Expr) and isinstance(node.value, ast.Constant):
            return  # a docstring, or a string that does nothing
        if isinstance(node, ast.Call):
            printed = called(node) in PYTHON_PRINTERS
        elif isinstance(node, ast.Raise):
            if isinstance(node.exc, ast.Call):  # the exception's message
                for argument in node.exc.args + [keyword.value for keyword in node.exc.keywords]:
                    visit(argument, True)
                return
            printed = True
        elif isinstance(node, ast.Assert):
            visit(node.test, printed)
            return
        if isinstance(node, ast.JoinedStr):
            if not printed:
                strings.append(''.join(value.value if isinstance(value, ast.Constant) else '{}'
                                       for value in node.values))
            return
        if isinstance(node, ast.Constant) and isinstance(node.value, str):
            if not printed:
                strings.append(node.value)
            return
        for child in ast.iter_child_nodes(node):
            visit(child, printed)

    visit(tree, False)
    return strings


def reads_page(path, page):
    """Whether the script at path opens the page (a path relative to the
    source tree): names it as a whole path in its code, not in a comment,
    a docstring or a message that it only prints."""
    text = read_text(path)
    if is_python(path, text):
        strings = python_strings_read(text)
        if strings is None:
            return names_whole_path(python_code(text), page)
        return any(names_whole_path(string, page) for string in strings)
    printers = shell_printers(text)
    for line in text.replace('\\\n', ' ').split('\n'):
        for command in shell_line(line)[1]:
            command_words = simple_command(command)[1]
            if command_words and command_words[0] in printers:
                continue
            if names_whole_path(command, page):
                return True
    return False


def takes_its_block(path, script, page):
    """Whether the script at path takes its block from the page through the
    helper beside this file, by its own path as the block's mark names it:
    in Python, a call of tested_block(PAGE, SCRIPT) in a script that
    imports doc_blocks (not a function of its own); in shell, a command
    that runs doc_blocks.py PAGE SCRIPT, not one that only prints. PAGE
    may be held in a variable, but a path written out must be the page's."""
    text = read_text(path)
    script = os.path.normpath(script)
    if is_python(path, text):
        try:
            tree = ast.parse(text)
        except (SyntaxError, ValueError):
            return False
        if not any(isinstance(node, ast.Import) and 'doc_blocks' in [alias.name for alias in node.names]
                   or isinstance(node, ast.ImportFrom) and node.module == 'doc_blocks'
                   for node in ast.walk(tree)):
            return False
        for node in ast.walk(tree):
            if not (isinstance(node, ast.Call) and (getattr(node.func, 'id', None)
                                                    or getattr(node.func, 'attr', None)) == 'tested_block'):
                continue
            arguments = node.args + [keyword.value for keyword in node.keywords]
            if not any(isinstance(argument, ast.Constant) and isinstance(argument.value, str)
                       and os.path.normpath(argument.value) == script for argument in arguments[1:]):
                continue
            first = arguments[0] if arguments else None
            if isinstance(first, ast.JoinedStr):
                written = ''.join(value.value if isinstance(value, ast.Constant) else '{}'
                                  for value in first.values)
            elif isinstance(first, ast.Constant):
                written = str(first.value)
            else:
                return True  # a variable, or a path put together
            if names_whole_path(written, page):
                return True
        return False
    printers = shell_printers(text)
    for line in text.replace('\\\n', ' ').split('\n'):
        for command in shell_line(line)[1]:
            command_words = [re.sub(r'[\'"]', '', word) for word in simple_command(command)[1]]
            if not command_words or command_words[0] in printers:
                continue
            helper = [i for i, word in enumerate(command_words) if os.path.basename(word) == 'doc_blocks.py']
            taken = command_words[helper[0] + 1:helper[0] + 3] if helper else []
            if len(taken) != 2 or os.path.normpath(taken[1]) != script:
                continue
            written = taken[0]
            if re.fullmatch(r'\$\{?\w+\}?', written) or names_whole_path(written, page):
                return True
    return False


# Where a CMakeLists.txt's variables lead: its own folder, or the top of
# the source tree; any other folder (a build folder) holds no script.
CMAKE_FOLDERS = {'CMAKE_CURRENT_SOURCE_DIR': 'here', 'CMAKE_CURRENT_LIST_DIR': 'here',
                 'PROJECT_SOURCE_DIR': 'top', 'CMAKE_SOURCE_DIR': 'top'}
PATH_WORD = re.compile(r'(?<![\w.+@~/${}-])((?:\$\{(\w+)\}|\$(\w+)|\$\(([^()]*)\))/)?'
                       r'([\w.+@~-]+(?:/[\w.+@~-]+)*)')


def named_paths(root, runner):
    """The paths, relative to the source tree, that a runner names in its
    code: in a CMakeLists.txt, ${CMAKE_CURRENT_SOURCE_DIR}/x is x in its
    folder and ${PROJECT_SOURCE_DIR}/x is x at the top; in ./test and
    .ci/run, which run from the top of the tree, a path is taken from
    there, whatever folder variable leads it, and $(dirname "$0")/x is x
    beside the runner."""
    here = os.path.dirname(runner)
    cmake = os.path.basename(runner) == 'CMakeLists.txt'
    found = set()
    for match in PATH_WORD.finditer(script_code(os.path.join(root, runner))[0]):
        variable = match.group(2) or match.group(3)
        output = match.group(4)
        if cmake and variable:
            folder = {'here': here, 'top': ''}.get(CMAKE_FOLDERS.get(variable))
            if folder is None:
                continue
        elif output is not None and re.fullmatch(r'\s*dirname\s+"?\$0"?\s*', output):
            folder = here
        else:
            folder = ''
        found.add(os.path.normpath(os.path.join(folder, match.group(5))))
    return found


def runners(root):
    """The files through which ./test and CI run scripts."""
    found = ['test', '.ci/run']
    for folder, _, files in os.walk(os.path.join(root, 'tests')):
        found += [os.path.relpath(os.path.join(folder, f), root) for f in files if f == 'CMakeLists.txt']
    return [f for f in found if os.path.isfile(os.path.join(root, f))]


def runs(command, script_commands):
    """Whether the script runs the command: the same words, and at least the
    environment the page gives it."""
    assignments, command_words = command
    return any(command_words == run_words and set(assignments) <= set(run_assignments)
               for run_assignments, run_words in script_commands)


def check_commands(root, page):
    failures = []
    for fence in page.fences:
        start, language, body, mark = fence
        if language not in SHELL_LANGUAGES:
            continue
        if mark and doc_blocks.UNTESTED_MARK.match(mark):
            continue
        script = doc_blocks.tested_by(fence)
        if script:
            # (SCRIPT:LABEL marks one of several blocks the script takes.)
            script_file = script.split(':')[0]
        if not script:
            failures.append(Failure(page.path, start, 'commands',
                                    'a %s block with neither <!-- tested by PATH --> nor '
                                    '<!-- untested: why --> on the line before it' % (language or 'shell')))
            continue
        script_path = os.path.join(root, script_file)
        if not os.path.isfile(script_path):
            failures.append(Failure(page.path, start, 'commands', '%s does not exist' % script_file))
            continue
        run_by = [r for r in runners(root)
                  if r == script_file or os.path.normpath(script_file) in named_paths(root, r)]
        if not run_by:
            failures.append(Failure(page.path, start, 'commands',
                                    'no test runs %s (neither ./test, .ci/run nor a tests/ CMakeLists.txt '
                                    'names it by that path)' % script_file))
            continue
        script_commands = script_code(script_path)[1]
        missing = []
        for line in commands_of(language, body):
            for command in shell_line(line)[1]:
                command = simple_command(command)
                if command[1] and not runs(command, script_commands):
                    missing.append(' '.join(command[0] + command[1]))
        if not missing:
            continue
        if not (reads_page(script_path, page.path) and takes_its_block(script_path, script, page.path)):
            failures.append(Failure(page.path, start, 'commands',
                                    '%s neither runs: %s; nor takes the block from %s by its mark '
                                    '(tests/docs/doc_blocks.py %s %s)'
                                    % (script, '; '.join(missing), page.path, page.path, script)))
            continue
        marked = [f for f in page.fences if doc_blocks.tested_by(f) == script]
        if len(marked) > 1:
            failures.append(Failure(page.path, start, 'commands',
                                    '%d blocks are marked tested by %s, which takes one by its mark: '
                                    'it cannot tell them apart' % (len(marked), script)))
    return failures


def check_markers(page):
    return [Failure(page.path, number, 'markers', '%s left: %s' % (LEAD_MARKER, line.strip()))
            for number, line in enumerate(page.lines, 1) if LEAD_MARKER in line]


TESTS_PAGE = 'docs/testing.md'
ADD_TEST = re.compile(r'\badd_test\(\s*NAME\s+([^\s)]+)')


def check_tests_named(root, pages):
    """Every test a CMakeLists.txt adds is named in docs/testing.md."""
    if TESTS_PAGE not in pages:
        return []
    spans = pages[TESTS_PAGE].code
    failures = []
    for cmake in tree_files(root, lambda name: name == 'CMakeLists.txt'):
        code = script_code(os.path.join(root, cmake))[0]
        for name in ADD_TEST.findall(code):
            pieces = re.split(r'\$\{[^}]*\}', name)
            if not ''.join(pieces):
                continue  # a name that is all variable: the page names what it becomes
            pattern = r'[\w*.-]*'.join(re.escape(piece) for piece in pieces)
            if not any(re.fullmatch(pattern, span) for span in spans):
                failures.append(Failure(TESTS_PAGE, 1, 'tests',
                                        'the test %s, which %s adds, is not named in it' % (name, cmake)))
    return failures


def check(root):
    paths = markdown_pages(root)
    pages = {path: Page(root, path) for path in paths}
    failures = []
    for path in paths:
        page = pages[path]
        failures += check_links(root, page, pages)
        failures += check_figures(root, page)
        failures += check_commands(root, page)
        failures += check_markers(page)
    failures += check_tests_named(root, pages)
    return paths, failures


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: check-docs.py SOURCE_DIR')
    paths, failures = check(os.path.abspath(sys.argv[1]))
    for failure in failures:
        print(failure)
    if failures:
        sys.exit('FAIL: %d problems in the Markdown pages' % len(failures))
    print('PASS: %d Markdown pages: links, figures, commands, markers and the tests named' % len(paths))


if __name__ == '__main__':
    main()
