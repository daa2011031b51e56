#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that executables carry the hardening the project builds them with.

Usage: security-check.py BINARY...

Prints one line per binary and property, "PASS|FAIL BINARY PROPERTY: why",
and exits with 1 if any property fails (2 if a binary cannot be read).

Linux (ELF, x86-64; read with readelf and objdump):
  PIE           a position-independent executable, so that ASLR moves it;
  NX            the stack is not executable, and no segment is both
                writable and executable;
  RELRO         relocations read-only after start-up (PT_GNU_RELRO);
  BIND_NOW      every symbol bound at start-up, so that RELRO covers the GOT;
  CANARY        stack canaries: __stack_chk_fail is imported;
  FORTIFY       fortified libc calls: some __*_chk function is imported, or
                no libc function that has a checked variant is called;
  STACK_CLASH   no function moves the stack pointer by more than a page at
                once: larger frames are probed page by page;
  CONTROL_FLOW  main starts with endbr64 (-fcf-protection), found through
                _start, so that a stripped executable is checked too.
Windows (PE, x86-64; read with x86_64-w64-mingw32-objdump):
  DYNAMIC_BASE     marked for ASLR, with the .reloc section that makes it
                   movable;
  HIGH_ENTROPY_VA  marked for 64-bit ASLR;
  NX_COMPAT        marked for DEP;
  CANARY           functions call libssp's __stack_chk_fail;
  FORTIFY          code calls libssp's __chk_fail (the fortified calls' and
                   checked functions' failure path), or no C function that
                   has a checked variant is imported.
The release exe is stripped: libssp's two handlers are found by the messages
they print, and their callers by the calls into them. (Debian 12's mingw-w64
10 takes both from GCC's libssp; mingw-w64 11 and later bring their own.)
"""
import bisect
import re
import struct
import subprocess
import sys

MINGW_OBJDUMP = 'x86_64-w64-mingw32-objdump'
ENDBR64 = bytes.fromhex('f30f1efa')
PAGE = 0x1000


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


class Report:
    def __init__(self):
        self.failed = False

    def __call__(self, binary, prop, ok, why):
        self.failed |= not ok
        print('%s %s %s: %s' % ('PASS' if ok else 'FAIL', binary, prop, why))


# ELF ---------------------------------------------------------------------

def elf_segments(binary):
    """[(type, offset, vaddr, filesz, flags)] from readelf's program headers."""
    segments = []
    for line in run('readelf', '-lW', binary).splitlines():
        match = re.match(r'\s+([A-Z_0-9]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+0x[0-9a-f]+'
                         r'\s+0x([0-9a-f]+)\s+0x[0-9a-f]+\s+([RWE ]+?)\s+0x[0-9a-f]+$', line)
        if match:
            kind, offset, vaddr, filesz, flags = match.groups()
            segments.append((kind, int(offset, 16), int(vaddr, 16), int(filesz, 16),
                             flags.replace(' ', '')))
    return segments


def elf_read(binary, segments, address, size):
    """SIZE bytes at virtual ADDRESS, or None where no LOAD segment maps it."""
    for kind, offset, vaddr, filesz, _ in segments:
        if kind == 'LOAD' and vaddr <= address and address + size <= vaddr + filesz:
            with open(binary, 'rb') as f:
                f.seek(offset + address - vaddr)
                return f.read(size)
    return None


def elf_imports(binary):
    """Names of the undefined (imported) dynamic symbols, without versions."""
    names = set()
    for line in run('readelf', '--dyn-syms', '-W', binary).splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[6] == 'UND':
            names.add(fields[7].split('@')[0])
    return names


def libc_checked_functions():
    """The functions glibc has a checked __NAME_chk variant of, read from the
    C library the dynamic linker would load, as hardening-check does."""
    for ldconfig in ('ldconfig', '/sbin/ldconfig', '/usr/sbin/ldconfig'):
        try:
            cache = run(ldconfig, '-p')
            break
        except (OSError, subprocess.CalledProcessError):
            continue
    else:
        return None
    match = re.search(r'^\s*libc\.so\.6 \(libc6,x86-64[^)]*\) => (\S+)$', cache, re.M)
    if not match:
        return None
    return {m.group(1) for m in re.finditer(r' __(\w+)_chk(?:@\S*)?$',
                                            run('readelf', '--dyn-syms', '-W', match.group(1)),
                                            re.M)}


def elf_main(binary, entry):
    """main's address, read from the start-up code at the entry point, which
    hands it to __libc_start_main in %rdi: a lea in a PIE, a mov otherwise."""
    code = run('objdump', '-d', '--no-show-raw-insn', '--start-address=%#x' % entry,
               '--stop-address=%#x' % (entry + 0x40), binary)
    for line in code.splitlines():
        match = (re.search(r'\slea\s+-?0x[0-9a-f]+\(%rip\),%rdi\s+# ([0-9a-f]+)', line)
                 or re.search(r'\smov\s+\$0x([0-9a-f]+),%rdi', line))
        if match:
            return int(match.group(1), 16)
        if re.search(r'\scall', line):
            break
    return None


def check_elf(binary, report, checked_functions):
    header = run('readelf', '-hW', binary)
    kind = re.search(r'^\s*Type:\s+(\S+)', header, re.M).group(1)
    entry = int(re.search(r'^\s*Entry point address:\s+0x([0-9a-f]+)', header, re.M).group(1), 16)
    segments = elf_segments(binary)
    types = {segment[0] for segment in segments}
    dynamic = run('readelf', '-dW', binary)
    imports = elf_imports(binary)

    # A shared library is DYN too; an executable asks for an interpreter.
    report(binary, 'PIE', kind == 'DYN' and 'INTERP' in types,
           'position-independent executable' if kind == 'DYN' else 'ELF type %s, not DYN' % kind)

    stack = [s for s in segments if s[0] == 'GNU_STACK']
    wx = ['%#x' % s[2] for s in segments if s[0] == 'LOAD' and 'W' in s[4] and 'E' in s[4]]
    if not stack:
        report(binary, 'NX', False, 'no PT_GNU_STACK: the stack would be executable')
    elif 'E' in stack[0][4]:
        report(binary, 'NX', False, 'PT_GNU_STACK is executable (%s)' % stack[0][4])
    elif wx:
        report(binary, 'NX', False, 'writable and executable segment at %s' % ', '.join(wx))
    else:
        report(binary, 'NX', True, 'stack not executable, no writable code')

    report(binary, 'RELRO', 'GNU_RELRO' in types,
           'PT_GNU_RELRO present' if 'GNU_RELRO' in types else 'no PT_GNU_RELRO')

    now = bool(re.search(r'\(BIND_NOW\)|\(FLAGS\)\s.*\bBIND_NOW\b|\(FLAGS_1\)\s.*\bNOW\b', dynamic))
    report(binary, 'BIND_NOW', now,
           'symbols bound at start-up' if now else 'lazy binding: no BIND_NOW or NOW flag')

    canary = '__stack_chk_fail' in imports
    report(binary, 'CANARY', canary,
           'imports __stack_chk_fail' if canary else 'no __stack_chk_fail: no function checks a canary')

    if checked_functions is None:
        report(binary, 'FORTIFY', False, "cannot read the C library's __*_chk functions")
    else:
        checked = sorted(name for name in imports
                         if name.startswith('__') and name.endswith('_chk')
                         and name[2:-4] in checked_functions)
        unchecked = sorted(name for name in imports if name in checked_functions)
        if checked:
            report(binary, 'FORTIFY', True, 'imports %s' % ' '.join(checked))
        elif unchecked:
            report(binary, 'FORTIFY', False, 'imports %s and no checked variant'
                   % ' '.join(unchecked))
        else:
            report(binary, 'FORTIFY', True, 'calls no libc function that has a checked variant')

    # -fstack-clash-protection moves the stack pointer a page at a time,
    # touching each page; unprotected code takes a large frame in one step,
    # which can jump over the guard page into another mapping.
    code = run('objdump', '-d', '--no-show-raw-insn', binary)
    large = [m.group(1) for m in re.finditer(
        r'^\s*([0-9a-f]+):\s+sub\s+\$0x([0-9a-f]+),%rsp$', code, re.M)
        if int(m.group(2), 16) > PAGE]
    probes = len(re.findall(r'\sorq?\s+\$0x0,(?:-?0x[0-9a-f]+)?\(%rsp\)', code))
    if large:
        report(binary, 'STACK_CLASH', False, 'stack frame larger than a page taken unprobed at %s'
               % ', '.join('0x' + a for a in large[:5]))
    else:
        report(binary, 'STACK_CLASH', True, 'no unprobed frame larger than a page (%d probes)'
               % probes)

    # The ELF property note (IBT, SHSTK) is what hardening-check looks for,
    # but the linker keeps it only when every object linked carries it, and
    # Debian 12's glibc start files (Scrt1.o, crti.o, crtn.o) do not: no
    # Debian 12 executable has it. What the compiler does give is endbr64 at
    # the start of every function whose address escapes, main among them.
    main = elf_main(binary, entry)
    if main is None:
        report(binary, 'CONTROL_FLOW', False, 'cannot find main through _start at %#x' % entry)
    else:
        start = elf_read(binary, segments, main, len(ENDBR64))
        report(binary, 'CONTROL_FLOW', start == ENDBR64,
               'main at %#x starts with %s' % (main, 'endbr64' if start == ENDBR64
                                               else 'no endbr64 (%s)' % (start or b'').hex()))


# PE ----------------------------------------------------------------------

# The functions that mingw-w64's headers fortify and libssp checks.
MINGW_CHECKED = {'memcpy', 'memmove', 'mempcpy', 'memset', 'strcpy', 'stpcpy', 'strcat',
                 'strncpy', 'strncat', 'gets', 'sprintf', 'snprintf', 'vsprintf', 'vsnprintf'}
# What libssp's two handlers print (GCC's libssp/ssp.c; Debian 12's
# mingw-w64 10 has no handlers of its own).
STACK_SMASHING = b'*** stack smashing detected ***'
BUFFER_OVERFLOW = b'*** buffer overflow detected ***'
# libssp's __stack_chk_fail_local only calls __stack_chk_fail: a caller that
# small is a thunk, not a protected function.
THUNK_SIZE = 16


class PE:
    def __init__(self, path):
        self.path = path
        with open(path, 'rb') as f:
            self.data = f.read()
        private = run(MINGW_OBJDUMP, '-p', path)
        self.pe32plus = bool(re.search(r'^Magic\s+020b', private, re.M))
        self.image_base = int(re.search(r'^ImageBase\s+([0-9a-f]+)', private, re.M).group(1), 16)
        self.characteristics = int(
            re.search(r'^DllCharacteristics\s+([0-9a-f]+)', private, re.M).group(1), 16)
        self.imports = {}
        dll = None
        for line in private.splitlines():
            match = re.match(r'\tDLL Name: (\S+)$', line)
            if match:
                dll = match.group(1).lower()
                self.imports.setdefault(dll, set())
            elif not line.startswith('\t'):
                dll = None
            elif dll:
                match = re.match(r'\t[0-9a-f]+\t\s*\d+\s+(\S+)\s*$', line)
                if match:
                    self.imports[dll].add(match.group(1))
        # name -> (vma, size, file offset, flags)
        self.sections = {}
        lines = run(MINGW_OBJDUMP, '-h', path).splitlines()
        for i, line in enumerate(lines):
            match = re.match(r'\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)',
                             line)
            if match:
                name, size, vma, offset = match.groups()
                flags = lines[i + 1] if i + 1 < len(lines) else ''
                self.sections[name] = (int(vma, 16), int(size, 16), int(offset, 16), flags)
        self.code = [s for s in self.sections.values() if 'CODE' in s[3]]
        self.functions = self._function_table()

    def _function_table(self):
        """[(begin, end)] of every function with unwind data (.pdata): on
        x86-64 every function that calls another has it."""
        if '.pdata' not in self.sections:
            return []
        _, size, offset, _ = self.sections['.pdata']
        table = []
        for i in range(offset, offset + size - 11, 12):
            begin, end, _ = struct.unpack_from('<III', self.data, i)
            if begin:
                table.append((self.image_base + begin, self.image_base + end))
        return sorted(table)

    def function_at(self, address):
        i = bisect.bisect_right(self.functions, (address, float('inf'))) - 1
        if i >= 0 and self.functions[i][0] <= address < self.functions[i][1]:
            return self.functions[i]
        return None

    def address_of(self, text):
        """Virtual address of TEXT in a section, or None."""
        position = self.data.find(text)
        if position < 0:
            return None
        for vma, size, offset, _ in self.sections.values():
            if offset <= position < offset + size:
                return vma + position - offset
        return None

    def _targets(self, opcode, length):
        """(address, target) of every instruction in the code that starts
        with the bytes OPCODE (a regex) and ends with a 32-bit displacement
        from the next instruction, LENGTH bytes long in all. Bytes that only
        look like one give targets that nothing asked for."""
        for vma, size, offset, _ in self.code:
            code = self.data[offset:offset + size]
            # Matched one opcode at a time: instructions may start inside
            # what an earlier match would have consumed.
            for match in re.finditer(opcode + rb'(?=[\s\S]{4})', code):
                end = match.start() + length
                yield vma + match.start(), vma + end + struct.unpack_from('<i', code, end - 4)[0]

    def referrers(self, target):
        """Instructions that load TARGET's address (lea reg, [rip + disp32])."""
        return [address for address, to in
                self._targets(rb'[\x48\x4c]\x8d[\x05\x0d\x15\x1d\x25\x2d\x35\x3d]', 7)
                if to == target]

    def callers(self, target):
        """Direct calls (call rel32) to TARGET."""
        return [address for address, to in self._targets(rb'\xe8', 5) if to == target]

    def handler(self, message):
        """The entry of the libssp function that prints MESSAGE, or None."""
        text = self.address_of(message)
        if text is None:
            return None
        for address in self.referrers(text):
            function = self.function_at(address)
            if function:
                return function[0]
        return None

    def protected_callers(self, handler):
        """The functions that call HANDLER, libssp's own thunks left out."""
        functions = set()
        for address in self.callers(handler):
            function = self.function_at(address) or (address, address + THUNK_SIZE + 1)
            if function[1] - function[0] > THUNK_SIZE:
                functions.add(function)
        return functions


def functions_call(count):
    return {0: 'no function calls', 1: '1 function calls'}.get(count, '%d functions call' % count)


def check_pe(binary, report):
    pe = PE(binary)
    dynamic_base = pe.characteristics & 0x40
    reloc = pe.sections.get('.reloc', (0, 0, 0, ''))[1] > 0
    if not dynamic_base:
        report(binary, 'DYNAMIC_BASE', False, 'not marked DYNAMIC_BASE')
    elif not reloc:
        report(binary, 'DYNAMIC_BASE', False, 'marked DYNAMIC_BASE, but no .reloc section to move it')
    else:
        report(binary, 'DYNAMIC_BASE', True, 'marked DYNAMIC_BASE, with a .reloc section')

    if pe.pe32plus:
        report(binary, 'HIGH_ENTROPY_VA', bool(pe.characteristics & 0x20),
               'marked HIGH_ENTROPY_VA' if pe.characteristics & 0x20
               else 'not marked HIGH_ENTROPY_VA')
    else:
        report(binary, 'HIGH_ENTROPY_VA', True, 'a 32-bit image: not applicable')

    report(binary, 'NX_COMPAT', bool(pe.characteristics & 0x100),
           'marked NX_COMPAT' if pe.characteristics & 0x100 else 'not marked NX_COMPAT')

    stack_chk_fail = pe.handler(STACK_SMASHING)
    if stack_chk_fail is None:
        report(binary, 'CANARY', False, "libssp's __stack_chk_fail is not linked")
    else:
        callers = pe.protected_callers(stack_chk_fail)
        report(binary, 'CANARY', bool(callers),
               '%s __stack_chk_fail at %#x' % (functions_call(len(callers)), stack_chk_fail))

    chk_fail = pe.handler(BUFFER_OVERFLOW)
    callers = pe.protected_callers(chk_fail) if chk_fail is not None else set()
    unchecked = sorted(set().union(*pe.imports.values()) & MINGW_CHECKED)
    if callers:
        report(binary, 'FORTIFY', True,
               '%s __chk_fail at %#x' % (functions_call(len(callers)), chk_fail))
    elif unchecked:
        report(binary, 'FORTIFY', False, 'imports %s, and nothing calls __chk_fail'
               % ' '.join(unchecked))
    else:
        report(binary, 'FORTIFY', True, 'calls no C library function that has a checked variant')


def main():
    if len(sys.argv) < 2:
        sys.exit('usage: security-check.py BINARY...')
    report = Report()
    checked_functions = None
    for binary in sys.argv[1:]:
        try:
            with open(binary, 'rb') as f:
                magic = f.read(4)
        except OSError as error:
            print('FAIL %s: cannot read it: %s' % (binary, error.strerror))
            sys.exit(2)
        try:
            if magic == b'\x7fELF':
                if checked_functions is None:
                    checked_functions = libc_checked_functions()
                check_elf(binary, report, checked_functions)
            elif magic[:2] == b'MZ':
                check_pe(binary, report)
            else:
                print('FAIL %s: neither ELF nor PE' % binary)
                sys.exit(2)
        except (OSError, subprocess.CalledProcessError, AttributeError) as error:
            # A tool missing or failing, or output not as expected.
            print('FAIL %s: cannot read it: %s' % (binary, error))
            sys.exit(2)
    sys.exit(1 if report.failed else 0)


if __name__ == '__main__':
    main()
