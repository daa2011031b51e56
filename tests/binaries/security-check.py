#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that executables carry the hardening the project builds them with.

Usage: security-check.py [--map LINKMAP] BINARY...

Prints one line per binary and property, "PASS|FAIL BINARY PROPERTY: why",
and exits with 1 if any property fails (2 if a binary or the map cannot be
read).

CANARY and FORTIFY are judged on the program's own code only: the objects
this build compiled, which LINKMAP, the map GNU ld wrote when it linked
BINARY (-Map), names by a relative path. Libraries, the C runtime and a
static Qt are named by an absolute path and not judged: a hardened static Qt
would pass both alone. A function is an entry of the unwind table (.eh_frame
in ELF and 32-bit PE, .pdata in 64-bit PE) and belongs to the object whose
input section holds its start; code outside every function counts for
nothing. Without a map both fail.
  CANARY   each own object whose functions take addresses in their stack
           frame (a lea from %rsp, or from %rbp where the unwind table makes
           it the frame pointer; a copy of %rsp; an indexed access into the
           frame; in 32-bit code the same through %esp and %ebp) has
           functions that call __stack_chk_fail. The flag is the
           object's: GCC gives a canary to the functions among them that hold
           an array or a variable whose address is taken, but not to one
           whose only such address is the copy of a structure passed by value
           (64-bit Windows), so functions are not judged one by one.
  FORTIFY  no own function calls memcpy, strcpy, sprintf or another of
           FORTIFIABLE with a destination in its stack frame (put into the
           argument register by a lea or copy from the frame; in 32-bit
           code, which passes arguments on the stack, stored or pushed into
           the argument's slot from such a register), whose size the
           compiler knew, unless the length is a constant, which the
           compiler checks itself; calls to the checked variants are counted.

Linux (ELF, x86-64; read with readelf and objdump):
  PIE           a position-independent executable, so that ASLR moves it;
  NX            the stack is not executable, and no segment is both
                writable and executable;
  RELRO         relocations read-only after start-up (PT_GNU_RELRO);
  BIND_NOW      every symbol bound at start-up, so that RELRO covers the GOT;
  CANARY, FORTIFY  as above; callees are named by their PLT entries;
  STACK_CLASH   no function moves the stack pointer by more than a page at
                once: larger frames are probed page by page;
  CONTROL_FLOW  main starts with endbr64 (-fcf-protection), found through
                _start, so that a stripped executable is checked too.
Windows (PE32+ for x86-64 and PE32 for i386, read with the objdump of
mingw-w64 for the machine the COFF header names: x86_64-w64-mingw32-objdump
or i686-w64-mingw32-objdump):
  DYNAMIC_BASE     marked for ASLR, with the .reloc section that makes it
                   movable;
  HIGH_ENTROPY_VA  marked for 64-bit ASLR: 64-bit images only. A 32-bit
                   image has no 64-bit address space to randomise, and GNU
                   ld for i386 has no option for the mark: the check does
                   not report the property for it at all, rather than a
                   PASS that nothing could turn into a FAIL;
  NX_COMPAT        marked for DEP;
  CANARY, FORTIFY  as above; the release exe is stripped: libssp's
                   __stack_chk_fail and __chk_fail are found by the messages
                   they print, the checked functions (__memcpy_chk...) as the
                   callers of __chk_fail, and C library functions by their
                   import thunks. (Debian 12's mingw-w64 10 takes the
                   handlers from GCC's libssp; mingw-w64 11 and later bring
                   their own.)
32-bit code differs from 64-bit code in what the check reads: there is no
.pdata, and the functions are the FDEs of .eh_frame (mingw-w64's i686 GCC
unwinds by DWARF-2, --with-dwarf2 --disable-sjlj-exceptions; a stripped exe
cuts the section's name to .eh_fram), with a frame pointer where the CFA is
computed from %ebp; the arguments of C functions lie on the stack, at
(%esp), 0x4(%esp)...; libssp's handlers load their message by its address
(mov $address, %eax), and import thunks and calls through the import table
name the slot by its address (jmp *0x4071bc) in a table of 4-byte entries.
Symbols carry a leading underscore (___stack_chk_fail, ___strcpy_chk), and
stdcall functions a suffix (_GetSystemTimePreciseAsFileTime@4), but the
check works on stripped exes and reads neither: it names C functions by the
import table's hint/name entries, which hold the names the DLL exports.
"""
import bisect
import re
import struct
import subprocess
import sys

# The objdump for each processor a PE image's header names.
MINGW_OBJDUMP = {0x8664: 'x86_64-w64-mingw32-objdump', 0x14c: 'i686-w64-mingw32-objdump'}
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


# The program's own code ----------------------------------------------------

# The C functions that glibc and mingw-w64 (with libssp) both have checked
# variants of, taking a destination first: the argument that holds their
# length, or None.
FORTIFIABLE = {'memcpy': 2, 'mempcpy': 2, 'memmove': 2, 'memset': 2, 'strcpy': None,
               'stpcpy': None, 'strncpy': 2, 'strcat': None, 'strncat': 2, 'sprintf': None,
               'vsprintf': None, 'snprintf': 1, 'vsnprintf': 1}
REGISTERS = {}
for _names in ('rax eax ax al ah', 'rbx ebx bx bl bh', 'rcx ecx cx cl ch', 'rdx edx dx dl dh',
               'rsi esi si sil', 'rdi edi di dil', 'rbp ebp bp bpl', 'rsp esp sp spl'):
    for _name in _names.split():
        REGISTERS[_name] = _names.split()[0]
for _n in range(8, 16):
    for _suffix in ('', 'd', 'w', 'b'):
        REGISTERS['r%d%s' % (_n, _suffix)] = 'r%d' % _n
# The registers that hold a whole address, by the code's width.
WIDE = {64: {'rax', 'rbx', 'rcx', 'rdx', 'rsi', 'rdi', 'rbp', 'rsp'} | {'r%d' % n for n in range(8, 16)},
        32: {'eax', 'ebx', 'ecx', 'edx', 'esi', 'edi', 'ebp', 'esp'}}
PREFIXES = {'lock', 'rep', 'repz', 'repe', 'repnz', 'repne', 'bnd', 'notrack', 'data16',
            'addr32', 'cs', 'ds', 'es', 'fs', 'gs', 'ss'}
# Instructions that write registers their operands do not name.
IMPLICIT = {'cqto', 'cltd', 'cwtd', 'rdtsc', 'rdtscp', 'cpuid', 'syscall', 'xgetbv', 'mul', 'div',
            'idiv', 'xchg', 'xadd', 'cmpxchg'}
# Instructions whose last operand is read, not written.
READS_ONLY = {'push', 'cmp', 'test', 'bt', 'call', 'jmp', 'nop', 'prefetcht0', 'prefetcht1',
              'prefetcht2', 'prefetchnta'}


class Instruction:
    __slots__ = ('address', 'bits', 'mnemonic', 'operands', 'target', 'name', 'slot')

    def __init__(self, address, text, bits=64):
        self.address = address
        self.bits = bits
        text, _, comment = text.partition('#')
        words = text.split()
        while words and (words[0] in PREFIXES or words[0].startswith('rex')):
            words.pop(0)
        self.mnemonic = words[0] if words else ''
        rest = ' '.join(words[1:])
        name = re.search(r'<([^>]*)>', rest + comment)
        # A symbol's name (a stripped ELF still names its PLT entries), not
        # the nearest one before an address.
        self.name = (re.sub(r'@.*', '', name.group(1))
                     if name and '+' not in name.group(1) else None)
        rest = re.sub(r'\s*<[^>]*>', '', rest)
        self.operands = [o for o in re.split(r',(?![^(]*\))', rest) if o]
        self.target = self.slot = None
        if self.mnemonic == 'call' or self.mnemonic.startswith('j'):
            direct = re.match(r'(?:0x)?([0-9a-f]+)$', rest)
            if direct:
                self.target = int(direct.group(1), 16)
            elif rest.startswith('*') and '(%rip)' in rest:
                slot = re.match(r'\s*(?:0x)?([0-9a-f]+)', comment)
                if slot:
                    self.slot = int(slot.group(1), 16)
            elif bits == 32:
                # 32-bit code names the slot by its address: call *0x4071bc.
                slot = re.match(r'\*0x([0-9a-f]+)$', rest)
                if slot:
                    self.slot = int(slot.group(1), 16)

    def register(self, operand):
        """The 64-bit register an operand names, or None."""
        match = re.match(r'%(\w+)$', operand)
        return REGISTERS.get(match.group(1)) if match else None

    def written(self):
        """The 64-bit register this instruction writes, as its last
        operand, in a set; None where it may write others."""
        if (self.mnemonic in IMPLICIT or self.mnemonic in ('call', 'ret', 'leave')
                or self.mnemonic.startswith('j') or (self.mnemonic == 'imul' and len(self.operands) == 1)
                or any('%es:(%rdi)' in o or '%ds:(%rsi)' in o for o in self.operands)):
            return None
        if not self.operands or self.mnemonic in READS_ONLY:
            return set()
        register = self.register(self.operands[-1])
        return {register} if register else set()

    def frame_address(self, frame):
        """The register into which this instruction puts an address in the
        stack frame (FRAME: its registers), or None."""
        if len(self.operands) != 2:
            return None
        source, destination = self.operands
        destination = self.register(destination)
        if destination is None or destination in frame:
            return None
        base = re.search(r'\(%(\w+)', source)
        if self.mnemonic == 'lea' and base and REGISTERS.get(base.group(1)) in frame:
            return destination
        if self.mnemonic == 'mov' and source[1:] in WIDE[self.bits] and \
                REGISTERS.get(source[1:]) in frame:
            return destination
        return None

    def indexes_frame(self, frame):
        """Whether an operand addresses the frame through an index (an array)."""
        return any((m.group(1) in WIDE[self.bits] and REGISTERS.get(m.group(1)) in frame)
                   for o in self.operands for m in [re.search(r'\(%(\w+),%\w+', o)] if m)

    def stack_slot(self):
        """The offset from the stack pointer of the memory this instruction
        writes as its last operand, or None."""
        if not self.operands or self.mnemonic in READS_ONLY:
            return None
        match = re.match(r'(-?0x[0-9a-f]+)?\(%[er]sp\)$', self.operands[-1])
        return int(match.group(1) or '0', 16) if match else None


class Function:
    def __init__(self, begin, end, frame_pointer, bits=64):
        self.begin, self.end = begin, end
        self.bits = bits
        self.frame = {'rsp', 'rbp'} if frame_pointer else {'rsp'}
        self.obj = None
        self.code = []

    def takes_stack_address(self):
        return any(i.frame_address(self.frame) or i.indexes_frame(self.frame) for i in self.code)

    def value(self, index, register):
        """What the code before CODE[index] last put into REGISTER, if it
        is seen on the way straight back, through copies from register to
        register: 'frame' (an address in the stack frame), 'constant', or
        None. A number for REGISTER is the stack slot that many bytes above
        the stack pointer, where 32-bit code puts the arguments of a call:
        followed back through pushes, stores into it and moves of the stack
        pointer by a constant, to the register or constant stored."""
        for instruction in reversed(self.code[:index]):
            if isinstance(register, int):
                register = self.slot_value(instruction, register)
                if register in ('constant', None):
                    return register
                continue
            written = instruction.written()
            if written is None:
                return None
            if register in written:
                if instruction.frame_address(self.frame) == register:
                    return 'frame'
                ops = instruction.operands
                if (instruction.mnemonic == 'mov' and ops[0].startswith('$')) or (
                        instruction.mnemonic == 'xor' and len(ops) == 2 and ops[0] == ops[1]):
                    return 'constant'
                if instruction.mnemonic == 'mov' and \
                        re.match(r'%r\w+$' if self.bits == 64 else r'%e\w+$', ops[0]) and \
                        instruction.register(ops[0]) not in (None, register):
                    register = instruction.register(ops[0])
                    continue
                return None
        return None

    @staticmethod
    def slot_value(instruction, slot):
        """Going back over INSTRUCTION from where the stack slot SLOT is
        read: the slot as it was before it (a number), the register it was
        stored from, 'constant', or None where that cannot be told."""
        mnemonic, ops = instruction.mnemonic, instruction.operands
        source = ops[0] if ops else ''
        written = instruction.written()
        if mnemonic == 'push':
            if slot:
                return slot - 4
        elif mnemonic == 'pop':
            return slot + 4 if ops != ['%esp'] else None
        elif instruction.stack_slot() is not None:
            at = instruction.stack_slot()
            if mnemonic not in ('mov', 'movl') or len(ops) != 2:
                # A wider or partial store may cover the slot.
                return None if at - 16 < slot < at + 16 else slot
            if at != slot:
                return slot
        elif written is None:
            return None
        elif 'rsp' in written:
            match = re.match(r'\$(0x[0-9a-f]+)$', source)
            if mnemonic in ('sub', 'add') and match and ops[1] == '%esp':
                slot += int(match.group(1), 16) * (1 if mnemonic == 'add' else -1)
                return slot if slot >= 0 else None
            return None
        else:
            return slot
        # What SOURCE put into the slot.
        if source.startswith('$'):
            return 'constant'
        return instruction.register(source) if source[1:] in WIDE[instruction.bits] else None


class LinkMap:
    """The input sections of a GNU ld map: [(begin, end, output section,
    input section, file)]."""

    def __init__(self, path):
        self.path = path
        with open(path, errors='replace') as f:
            text = f.read()
        at = text.find('\nLinker script and memory map\n')
        if at < 0:
            raise OSError('%s is not a map written by GNU ld' % path)
        self.inputs = []
        output = pending = None
        for line in text[at:].splitlines():
            if not line.startswith(' '):
                output = line.split()[0] if line.strip() else output
                pending = None
                continue
            if line.startswith(' *'):
                pending = None
                continue
            match = re.match(r' (\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$', line)
            if match and (match.group(1) or pending):
                begin, size = int(match.group(2), 16), int(match.group(3), 16)
                if size:
                    self.inputs.append((begin, begin + size, output, match.group(1) or pending,
                                        match.group(4)))
                pending = None
            else:
                match = re.match(r' (\S+)$', line)
                pending = match.group(1) if match else None
        self.inputs.sort()

    @staticmethod
    def own(file):
        """An object of the program's own: ld names the objects and archives
        the build made as the link command gave them, relative to the build
        folder, and what it found elsewhere by an absolute path."""
        return not file.startswith('/')


def own_functions(binary, linkmap, functions, code_sections):
    """The FUNCTIONS in the program's own objects, each with its object.
    CODE_SECTIONS: the binary's executable sections by name. Raises OSError
    if the map is not that of BINARY's link: an input section outside its
    output section, or a function across the end of an input section."""
    inputs = [i for i in linkmap.inputs if i[2] in code_sections]
    begins = [i[0] for i in inputs]
    own = []
    for begin, end, output, section, file in inputs:
        first, last = code_sections[output]
        if not first <= begin < end <= last:
            raise OSError('%s does not describe %s: it puts %s\'s %s at %#x..%#x, outside %s'
                          % (linkmap.path, binary, file, section, begin, end, output))
    for function in functions:
        i = bisect.bisect_right(begins, function.begin) - 1
        if i < 0 or function.begin >= inputs[i][1]:
            continue
        if function.end > inputs[i][1]:
            raise OSError('%s does not describe %s: the function at %#x..%#x runs past the end '
                          "of %s's %s at %#x" % (linkmap.path, binary, function.begin,
                                                 function.end, inputs[i][4], inputs[i][3],
                                                 inputs[i][1]))
        if linkmap.own(inputs[i][4]):
            function.obj = inputs[i][4]
            own.append(function)
    return own


def disassemble(objdump, binary, functions, all_functions):
    """Fills each function's code, with one objdump call per run of
    functions that no other function interrupts."""
    order = sorted(f.begin for f in all_functions)
    runs = []
    for function in sorted(functions, key=lambda f: f.begin):
        if runs and bisect.bisect_left(order, function.begin) == runs[-1][2] + 1:
            runs[-1][1].append(function)
            runs[-1][2] += 1
        else:
            runs.append([function.begin, [function], bisect.bisect_left(order, function.begin)])
    for begin, members, _ in runs:
        end = max(f.end for f in members)
        text = run(objdump, '-d', '--no-show-raw-insn', '--start-address=%#x' % begin,
                   '--stop-address=%#x' % end, binary)
        ends = [f.end for f in members]
        for line in text.splitlines():
            match = re.match(r'\s*([0-9a-f]+):\t(.*)$', line)
            if match:
                address = int(match.group(1), 16)
                i = bisect.bisect_right(ends, address)
                if i < len(members) and members[i].begin <= address:
                    members[i].code.append(Instruction(address, match.group(2), members[i].bits))


def counted(count, thing):
    return '%d %s%s' % (count, thing, '' if count == 1 else 's')


def listing(items, more='...'):
    return ', '.join(items[:8]) + (', ' + more if len(items) > 8 else '')


def check_own_code(binary, report, own, callee, arguments):
    """CANARY and FORTIFY on the functions OWN. CALLEE(instruction) names
    what a call reaches: '__stack_chk_fail', a checked function (named
    __*_chk), a C function, or None; ARGUMENTS are the calling convention's
    argument registers."""
    objects = {}
    for function in own:
        objects.setdefault(function.obj, []).append(function)
    if not objects:
        for prop in ('CANARY', 'FORTIFY'):
            report(binary, prop, False, 'the link map names no function of the own objects')
        return

    unprotected, protected = [], []
    for obj, functions in sorted(objects.items()):
        taking = sorted(f.begin for f in functions if f.takes_stack_address())
        canaries = [f for f in functions
                    if any(callee(i) == '__stack_chk_fail' for i in f.code if i.mnemonic == 'call')]
        if taking and not canaries:
            unprotected.append('%s (%s at %s)' % (obj, counted(len(taking), 'function'),
                                                  listing(['%#x' % a for a in taking])))
        elif taking:
            protected.append('%s (%s with a canary, %d taking stack addresses)'
                             % (obj, counted(len(canaries), 'function'), len(taking)))
    if unprotected:
        report(binary, 'CANARY', False, 'own objects take stack addresses and check no canary: '
               + '; '.join(unprotected))
    elif protected:
        report(binary, 'CANARY', True, 'each own object that takes stack addresses checks '
               'canaries: ' + '; '.join(protected))
    else:
        report(binary, 'CANARY', True, 'no function of the %s takes a stack address'
               % counted(len(objects), 'own object'))

    unfortified, checked = [], 0
    for obj, functions in sorted(objects.items()):
        calls = []
        for function in functions:
            for index, instruction in enumerate(function.code):
                if instruction.mnemonic != 'call':
                    continue
                name = callee(instruction)
                if name and name.endswith('_chk'):
                    checked += 1
                if name not in FORTIFIABLE:
                    continue
                length = FORTIFIABLE[name]
                if function.value(index, arguments[0]) == 'frame' and (
                        length is None
                        or function.value(index, arguments[length]) != 'constant'):
                    calls.append('%s at %#x' % (name, instruction.address))
        if calls:
            unfortified.append('%s (%s)' % (obj, listing(calls)))
    if unfortified:
        report(binary, 'FORTIFY', False, 'unfortified calls into a stack buffer: '
               + '; '.join(unfortified))
    else:
        report(binary, 'FORTIFY', True, 'no unfortified call into a stack buffer in %s; %s'
               % (counted(len(objects), 'own object'), counted(checked, 'call') +
                  ' to checked functions'))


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


def elf_functions(binary):
    """A Function for each FDE of .eh_frame: a frame pointer where its
    CFA is computed from %rbp."""
    functions = []
    for fde in re.split(r'\n(?=[0-9a-f]+ [0-9a-f]+ [0-9a-f]+ )', run('readelf', '-wf', binary)):
        match = re.match(r'[0-9a-f]+ [0-9a-f]+ [0-9a-f]+ FDE cie=\S+ pc=([0-9a-f]+)\.\.([0-9a-f]+)',
                         fde)
        if match:
            functions.append(Function(int(match.group(1), 16), int(match.group(2), 16),
                                      bool(re.search(r'DW_CFA_def_cfa(?:_register)?: r6 ', fde))))
    return functions


def elf_callee(instruction):
    return instruction.name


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


def check_elf(binary, report, linkmap):
    header = run('readelf', '-hW', binary)
    kind = re.search(r'^\s*Type:\s+(\S+)', header, re.M).group(1)
    entry = int(re.search(r'^\s*Entry point address:\s+0x([0-9a-f]+)', header, re.M).group(1), 16)
    segments = elf_segments(binary)
    types = {segment[0] for segment in segments}
    dynamic = run('readelf', '-dW', binary)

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

    if linkmap is None:
        for prop in ('CANARY', 'FORTIFY'):
            report(binary, prop, False, 'no link map (--map): the own code is not known')
    else:
        code = {name: (int(a, 16), int(a, 16) + int(n, 16)) for name, a, n in re.findall(
            r'^\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+\S+\s+\S*X',
            run('readelf', '-SW', binary), re.M)}
        functions = elf_functions(binary)
        own = own_functions(binary, linkmap, functions, code)
        disassemble('objdump', binary, own, functions)
        check_own_code(binary, report, own, elf_callee, ('rdi', 'rsi', 'rdx', 'rcx'))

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

# What libssp's two handlers print (GCC's libssp/ssp.c; Debian 12's
# mingw-w64 10 has no handlers of its own).
STACK_SMASHING = b'*** stack smashing detected ***'
BUFFER_OVERFLOW = b'*** buffer overflow detected ***'


def _uleb(data, at):
    """The unsigned LEB128 number at AT, and where the next field starts."""
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7f) << shift
        shift += 7
        if not byte & 0x80:
            return value, at


def _sleb(data, at):
    """The signed LEB128 number at AT, and where the next field starts."""
    start = at
    value, at = _uleb(data, at)
    bits = 7 * (at - start)
    return (value - (1 << bits) if value >> (bits - 1) & 1 else value), at


class PE:
    def __init__(self, path):
        self.path = path
        with open(path, 'rb') as f:
            self.data = f.read()
        # The processor, from the COFF header after the PE signature.
        header = struct.unpack_from('<I', self.data, 0x3c)[0] if len(self.data) >= 0x40 else 0
        if self.data[header:header + 4] != b'PE\0\0':
            raise OSError('no PE signature')
        machine = struct.unpack_from('<H', self.data, header + 4)[0]
        if machine not in MINGW_OBJDUMP:
            raise OSError('a PE image for machine %#x, neither x86-64 nor i386' % machine)
        self.objdump = MINGW_OBJDUMP[machine]
        self.bits = 64 if machine == 0x8664 else 32
        private = run(self.objdump, '-p', path)
        self.pe32plus = bool(re.search(r'^Magic\s+020b', private, re.M))
        if self.pe32plus != (self.bits == 64):
            raise OSError('machine %#x in a %s image' % (machine, 'PE32+' if self.pe32plus
                                                          else 'PE32'))
        self.image_base = int(re.search(r'^ImageBase\s+([0-9a-f]+)', private, re.M).group(1), 16)
        self.characteristics = int(
            re.search(r'^DllCharacteristics\s+([0-9a-f]+)', private, re.M).group(1), 16)
        # name -> (vma, size, file offset, flags)
        self.sections = {}
        lines = run(self.objdump, '-h', path).splitlines()
        for i, line in enumerate(lines):
            match = re.match(r'\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)',
                             line)
            if match:
                name, size, vma, offset = match.groups()
                flags = lines[i + 1] if i + 1 < len(lines) else ''
                self.sections[name] = (int(vma, 16), int(size, 16), int(offset, 16), flags)
        self.code = [s for s in self.sections.values() if 'CODE' in s[3]]
        self.unwind = self._function_table()
        self.functions = sorted((f.begin, f.end) for f in self.unwind)
        self.handlers = None

    def offset(self, address, size):
        """The file offset of SIZE bytes at ADDRESS, or None."""
        for vma, length, offset, _ in self.sections.values():
            if vma <= address and address + size <= vma + length:
                return offset + address - vma
        return None

    def _function_table(self):
        """A Function for every entry of the unwind data (.pdata): on x86-64
        every function has one. Its frame pointer is the register its
        unwind information names (UNWIND_INFO's fourth byte). 32-bit
        Windows has no such table: there the functions are those of the
        DWARF unwind data (eh_frame_functions)."""
        if self.bits == 32:
            return self.eh_frame_functions()
        if '.pdata' not in self.sections:
            return []
        _, size, offset, _ = self.sections['.pdata']
        table = []
        for i in range(offset, offset + size - 11, 12):
            begin, end, unwind = struct.unpack_from('<III', self.data, i)
            if begin:
                info = self.offset(self.image_base + unwind, 4)
                frame = info is not None and self.data[info + 3] & 0x0f == 5
                table.append(Function(self.image_base + begin, self.image_base + end, frame))
        return table

    def eh_frame_functions(self):
        """A Function for each FDE of .eh_frame, which the 32-bit GCC of
        mingw-w64 (DWARF-2 exceptions) writes for every function: a frame
        pointer where its CFA is computed from %ebp (DWARF register 5). A
        stripped image keeps the section's name to eight characters."""
        section = self.sections.get('.eh_frame') or self.sections.get('.eh_fram')
        if section is None:
            return []
        vma, size, offset, _ = section
        data = self.data[offset:offset + size]
        cies, table = {}, []
        at = 0
        while at + 4 <= len(data):
            length = struct.unpack_from('<I', data, at)[0]
            if length == 0:
                break
            if length == 0xffffffff:
                raise OSError('.eh_frame entry at %#x in the 64-bit DWARF format' % (vma + at))
            body, end = at + 4, at + 4 + length
            pointer = struct.unpack_from('<I', data, body)[0]
            if pointer == 0:
                cies[at] = self._cie(data, body + 4, end, vma)
            else:
                cie = cies.get(body - pointer)
                if cie is None:
                    raise OSError('.eh_frame FDE at %#x without its CIE' % (vma + at))
                encoding, augmented = cie
                field = body + 4
                begin, field = self._eh_pointer(data, field, encoding, vma)
                span, field = self._eh_pointer(data, field, encoding & 0x0f, vma)
                if augmented:
                    skip, field = _uleb(data, field)
                    field += skip
                if begin and span:
                    table.append(Function(begin, begin + span,
                                          self._cfa_by_ebp(data, field, end), 32))
            at = end
        return table

    def _cie(self, data, at, end, vma):
        """(pointer encoding of its FDEs, whether they carry augmentation
        data) from a CIE's fields from its version on."""
        augmentation = data[at + 1:data.index(b'\0', at + 1)].decode()
        at += 2 + len(augmentation)
        _, at = _uleb(data, at)  # code alignment
        _, at = _sleb(data, at)  # data alignment
        at += 1  # return address register (version 1)
        encoding = 0
        if augmentation.startswith('z'):
            _, at = _uleb(data, at)
            for letter in augmentation[1:]:
                if letter == 'R':
                    encoding = data[at]
                    at += 1
                elif letter == 'L':
                    at += 1
                elif letter == 'P':
                    _, at = self._eh_pointer(data, at + 1, data[at], vma)
                elif letter != 'S':
                    raise OSError('.eh_frame CIE with augmentation %r' % augmentation)
        return encoding, augmentation.startswith('z')

    @staticmethod
    def _eh_pointer(data, at, encoding, vma):
        """The pointer at AT in the .eh_frame section (at VMA) encoded as
        ENCODING (DW_EH_PE_*), and where the next field starts."""
        form = encoding & 0x0f
        if form in (0x00, 0x03, 0x0b):
            value = struct.unpack_from('<i' if form == 0x0b else '<I', data, at)[0]
            after = at + 4
        elif form in (0x02, 0x0a):
            value = struct.unpack_from('<h' if form == 0x0a else '<H', data, at)[0]
            after = at + 2
        elif form == 0x01:
            value, after = _uleb(data, at)
        elif form == 0x09:
            value, after = _sleb(data, at)
        else:
            raise OSError('.eh_frame pointer encoding %#x' % encoding)
        if encoding & 0x70 == 0x10:
            value += vma + at
        elif encoding & 0x70:
            raise OSError('.eh_frame pointer encoding %#x' % encoding)
        return value & 0xffffffff, after

    @staticmethod
    def _cfa_by_ebp(data, at, end):
        """Whether the call frame instructions between AT and END compute
        the CFA from %ebp (DWARF register 5): DW_CFA_def_cfa,
        DW_CFA_def_cfa_register, DW_CFA_def_cfa_sf, or an expression that
        starts from it (DW_OP_breg5)."""
        # Operands of the instructions with no operand in their opcode:
        # u ULEB128, s SLEB128, b a block (ULEB128 length), a number of bytes.
        operands = {0x00: '', 0x01: '4', 0x02: '1', 0x03: '2', 0x04: '4', 0x05: 'uu', 0x06: 'u',
                    0x07: 'u', 0x08: 'u', 0x09: 'uu', 0x0a: '', 0x0b: '', 0x0c: 'uu', 0x0d: 'u',
                    0x0e: 'u', 0x0f: 'b', 0x10: 'ub', 0x11: 'us', 0x12: 'us', 0x13: 's',
                    0x14: 'uu', 0x15: 'us', 0x16: 'ub', 0x2e: 'u', 0x2f: 'uu'}
        while at < end:
            opcode = data[at]
            at += 1
            if opcode >> 6 == 2:
                _, at = _uleb(data, at)
                continue
            if opcode >> 6:
                continue
            if opcode not in operands:
                raise OSError('unknown call frame instruction %#x' % opcode)
            values = []
            for kind in operands[opcode]:
                if kind == 'u':
                    value, at = _uleb(data, at)
                elif kind == 's':
                    value, at = _sleb(data, at)
                elif kind == 'b':
                    value, at = _uleb(data, at)
                    value, at = data[at:at + value], at + value
                else:
                    value, at = None, at + int(kind)
                values.append(value)
            if opcode in (0x0c, 0x0d, 0x12) and values[0] == 5:
                return True
            if opcode == 0x0f and values[0][:1] == b'\x75':
                return True
        return False

    def import_name(self, slot):
        """The name of the C function imported through the import address
        table entry SLOT, or None: on disk the entry holds the address of
        the function's hint and name (8 bytes in PE32+, 4 in PE32, the top
        bit set for an import by ordinal)."""
        width = self.bits // 8
        vma, size, offset, _ = self.sections.get('.idata', (0, 0, 0, ''))
        if not vma <= slot <= vma + size - width:
            return None
        value = struct.unpack_from('<Q' if width == 8 else '<I', self.data, offset + slot - vma)[0]
        name = (self.offset(self.image_base + value, 3)
                if value and not value >> (self.bits - 1) else None)
        return self.data[name + 2:self.data.index(b'\0', name + 2)].decode() if name else None

    def callee(self, instruction):
        """What a call reaches: '__stack_chk_fail'; 'libssp_chk' for
        __chk_fail or a function that calls it (__memcpy_chk and the like);
        a C function by its import (its thunk's jmp *slot, or call *slot);
        or None."""
        if self.handlers is None:
            chk_fail = self.handler(BUFFER_OVERFLOW)
            self.handlers = (self.handler(STACK_SMASHING),
                             self.calling(chk_fail) | {chk_fail} if chk_fail else set())
        stack_chk_fail, checked = self.handlers
        target, slot = instruction.target, instruction.slot
        if target is not None:
            if target == stack_chk_fail:
                return '__stack_chk_fail'
            if target in checked:
                return 'libssp_chk'
            at = self.offset(target, 6)
            if at is not None and self.data[at:at + 2] == b'\xff\x25':
                # jmp *slot: relative to the next instruction on x86-64,
                # the slot's address on i386.
                slot = struct.unpack_from('<i' if self.bits == 64 else '<I', self.data, at + 2)[0]
                if self.bits == 64:
                    slot += target + 6
        return self.import_name(slot) if slot is not None else None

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
        """Instructions that load TARGET's address: on x86-64 lea reg,
        [rip + disp32]; on i386, which names it outright, mov reg, imm32,
        push imm32, mov [esp(+disp8)], imm32 and lea reg, [disp32]."""
        if self.bits == 64:
            return [address for address, to in
                    self._targets(rb'[\x48\x4c]\x8d[\x05\x0d\x15\x1d\x25\x2d\x35\x3d]', 7)
                    if to == target]
        found = []
        immediate = re.escape(struct.pack('<I', target))
        for vma, size, offset, _ in self.code:
            code = self.data[offset:offset + size]
            for opcode in (rb'[\xb8-\xbf]', rb'\x68', rb'\xc7\x04\x24', rb'\xc7\x44\x24[\s\S]',
                           rb'\x8d[\x05\x0d\x15\x1d\x25\x2d\x35\x3d]'):
                found += [vma + m.start() for m in re.finditer(opcode + immediate, code)]
        return found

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

    def calling(self, handler):
        """The entries of the functions that call HANDLER; a call in no
        function counts for nothing."""
        return {self.function_at(a)[0] for a in self.callers(handler) if self.function_at(a)}


def check_pe(binary, report, linkmap):
    pe = PE(binary)
    dynamic_base = pe.characteristics & 0x40
    reloc = pe.sections.get('.reloc', (0, 0, 0, ''))[1] > 0
    if not dynamic_base:
        report(binary, 'DYNAMIC_BASE', False, 'not marked DYNAMIC_BASE')
    elif not reloc:
        report(binary, 'DYNAMIC_BASE', False, 'marked DYNAMIC_BASE, but no .reloc section to move it')
    else:
        report(binary, 'DYNAMIC_BASE', True, 'marked DYNAMIC_BASE, with a .reloc section')

    # 64-bit ASLR is a mark for 64-bit images only: a 32-bit one has no
    # such address space, and is not judged on it.
    if pe.bits == 64:
        report(binary, 'HIGH_ENTROPY_VA', bool(pe.characteristics & 0x20),
               'marked HIGH_ENTROPY_VA' if pe.characteristics & 0x20
               else 'not marked HIGH_ENTROPY_VA')

    report(binary, 'NX_COMPAT', bool(pe.characteristics & 0x100),
           'marked NX_COMPAT' if pe.characteristics & 0x100 else 'not marked NX_COMPAT')

    if linkmap is None:
        for prop in ('CANARY', 'FORTIFY'):
            report(binary, prop, False, 'no link map (--map): the own code is not known')
    else:
        code = {name: (vma, vma + size) for name, (vma, size, _, flags) in pe.sections.items()
                if 'CODE' in flags}
        own = own_functions(binary, linkmap, pe.unwind, code)
        disassemble(pe.objdump, binary, own, pe.unwind)
        # The Windows x64 convention's argument registers; 32-bit code
        # passes every argument of a C function on the stack.
        check_own_code(binary, report, own, pe.callee,
                       ('rcx', 'rdx', 'r8', 'r9') if pe.bits == 64 else (0, 4, 8, 12))


def main():
    arguments = sys.argv[1:]
    linkmap = None
    if arguments[:1] == ['--map'] and len(arguments) > 1:
        try:
            linkmap = LinkMap(arguments[1])
        except OSError as error:
            print('FAIL %s: cannot read the link map: %s' % (arguments[1], error))
            sys.exit(2)
        arguments = arguments[2:]
    if not arguments or arguments[0].startswith('--'):
        sys.exit('usage: security-check.py [--map LINKMAP] BINARY...')
    report = Report()
    for binary in arguments:
        try:
            with open(binary, 'rb') as f:
                magic = f.read(4)
        except OSError as error:
            print('FAIL %s: cannot read it: %s' % (binary, error.strerror))
            sys.exit(2)
        try:
            if magic == b'\x7fELF':
                check_elf(binary, report, linkmap)
            elif magic[:2] == b'MZ':
                check_pe(binary, report, linkmap)
            else:
                print('FAIL %s: neither ELF nor PE' % binary)
                sys.exit(2)
        except (OSError, subprocess.CalledProcessError, AttributeError) as error:
            # A tool missing or failing, output not as expected, or a map
            # of another link.
            print('FAIL %s: cannot read it: %s' % (binary, error))
            sys.exit(2)
    sys.exit(1 if report.failed else 0)


if __name__ == '__main__':
    main()
