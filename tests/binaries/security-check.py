#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that executables carry the hardening the project builds them with.

Usage: /usr/bin/python3 security-check.py [--map LINKMAP] BINARY...
(Debian's python3, with python3-pefile, python3-pyelftools and
python3-capstone, which read the binaries.)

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
The code is decoded by capstone, and read here as GNU objdump prints it
(AT&T order: sources first, the destination last).

Linux (ELF, x86-64; read with pyelftools):
  PIE           a position-independent executable, so that ASLR moves it;
  NX            the stack is not executable, and no segment is both
                writable and executable;
  RELRO         relocations read-only after start-up (PT_GNU_RELRO);
  BIND_NOW      every symbol bound at start-up, so that RELRO covers the GOT;
  CANARY, FORTIFY  as above; a callee is named by the dynamic symbol whose
                GOT slot its PLT entry jumps through (or the call itself);
  STACK_CLASH   no function moves the stack pointer by more than a page at
                once: larger frames are probed page by page;
  CONTROL_FLOW  main starts with endbr64 (-fcf-protection), found through
                _start, so that a stripped executable is checked too.
Windows (PE32+ for x86-64 and PE32 for i386, as the COFF header's machine
says; read with pefile):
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
import functools
import io
import re
import sys
import traceback

try:
    import capstone
    import pefile
    from capstone import x86
    from elftools.common.exceptions import DWARFError, ELFError
    from elftools.construct import ConstructError
    from elftools.dwarf import callframe
    from elftools.dwarf import constants as dwarf
    from elftools.dwarf.callframe import FDE, ZERO, CallFrameInfo
    from elftools.dwarf.dwarf_expr import DW_OP_name2opcode
    from elftools.dwarf.structs import DWARFStructs
    from elftools.elf.constants import P_FLAGS, SH_FLAGS
    from elftools.elf.elffile import ELFFile
    from elftools.elf.relocation import RelocationSection
except ImportError as missing:
    print('FAIL: security-check.py reads binaries with Debian\'s python3-pefile, '
          'python3-pyelftools and python3-capstone (%s); run it with /usr/bin/python3' % missing)
    sys.exit(2)

# pyelftools (0.29, Debian 12's) builds its DWARF structures anew for every
# entry of an .eh_frame: 18 ms each, 10 minutes for the 32-bit exe's 33,000
# FDEs (measured 2026-12-18 on 2 busy cores). They depend on the format
# alone: built once for each, they serve every entry alike.
callframe.DWARFStructs = functools.lru_cache(maxsize=None)(callframe.DWARFStructs)
# A binary the libraries cannot read: pyelftools reports an encoding it does
# not know by an assertion.
UNREADABLE = (OSError, ELFError, DWARFError, ConstructError, pefile.PEFormatError,
              capstone.CsError, AssertionError)
# The processors a PE image's COFF header may name.
PE_BITS = {0x8664: 64, 0x14c: 32}
ENDBR64 = bytes.fromhex('f30f1efa')
PAGE = 0x1000
MASK = {64: (1 << 64) - 1, 32: (1 << 32) - 1}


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
# Instructions that write registers their operands do not name.
IMPLICIT = {x86.X86_INS_CQO, x86.X86_INS_CDQ, x86.X86_INS_CWD, x86.X86_INS_RDTSC,
            x86.X86_INS_RDTSCP, x86.X86_INS_CPUID, x86.X86_INS_SYSCALL, x86.X86_INS_XGETBV,
            x86.X86_INS_MUL, x86.X86_INS_DIV, x86.X86_INS_IDIV, x86.X86_INS_XCHG,
            x86.X86_INS_XADD, x86.X86_INS_CMPXCHG}
# The string instructions (movs, cmps, stos, lods, scas, ins, outs), by
# their opcode: they move %rdi and %rsi, which they do not name.
STRING_OPCODES = {0x6c, 0x6d, 0x6e, 0x6f, 0xa4, 0xa5, 0xa6, 0xa7, 0xaa, 0xab, 0xac, 0xad,
                  0xae, 0xaf}
# Instructions whose last operand is read, not written.
READS_ONLY = {x86.X86_INS_PUSH, x86.X86_INS_CMP, x86.X86_INS_TEST, x86.X86_INS_BT,
              x86.X86_INS_CALL, x86.X86_INS_JMP, x86.X86_INS_NOP, x86.X86_INS_PREFETCHT0,
              x86.X86_INS_PREFETCHT1, x86.X86_INS_PREFETCHT2, x86.X86_INS_PREFETCHNTA}
DECODERS = {}


def decoder(bits):
    """Capstone for BITS-bit x86 code, with operands. Bytes that are no
    instruction become one with no operands (as objdump's (bad)), and
    decoding goes on after them."""
    if bits not in DECODERS:
        DECODERS[bits] = capstone.Cs(capstone.CS_ARCH_X86,
                                     capstone.CS_MODE_64 if bits == 64 else capstone.CS_MODE_32)
        DECODERS[bits].detail = True
        DECODERS[bits].skipdata = True
    return DECODERS[bits]


def decode(code, address, bits, count=0):
    """The Instructions of the bytes CODE at ADDRESS, in BITS-bit code (at
    most COUNT of them; 0: all)."""
    cs = decoder(bits)
    return [Instruction(cs, i, bits) for i in cs.disasm(code, address, count)]


class Operand:
    """An operand as capstone decodes it: KIND 'reg' (REGISTER its name),
    'imm' (VALUE), or 'mem' (BASE, INDEX and SEGMENT register names or
    None, VALUE the displacement, SIZE the bytes it covers)."""
    __slots__ = ('kind', 'register', 'value', 'base', 'index', 'segment', 'size')

    def __init__(self, cs, operand):
        self.size = operand.size
        self.register = self.base = self.index = self.segment = None
        self.value = 0
        if operand.type == x86.X86_OP_REG:
            self.kind, self.register = 'reg', cs.reg_name(operand.reg)
        elif operand.type == x86.X86_OP_IMM:
            self.kind, self.value = 'imm', operand.imm
        else:
            self.kind, memory = 'mem', operand.mem
            self.value = memory.disp
            self.base, self.index, self.segment = (cs.reg_name(r) if r else None for r in (
                memory.base, memory.index, memory.segment))


class Instruction:
    """An instruction, its operands in GNU objdump's order: the destination
    last. TARGET: where a direct call or jump goes; SLOT: the memory
    through which an indirect one goes, where the code names it outright
    (x86-64: relative to the instruction; i386: by its address)."""
    __slots__ = ('address', 'size', 'bits', 'id', 'operands', 'jump', 'string', 'target', 'slot')

    def __init__(self, cs, insn, bits):
        self.address, self.size = insn.address, insn.size
        self.bits = bits
        self.id = insn.id
        self.operands = [Operand(cs, o) for o in reversed(insn.operands)] if insn.id else []
        self.jump = bool(insn.id) and insn.group(capstone.CS_GRP_JUMP)
        self.string = bool(insn.id) and insn.opcode[0] in STRING_OPCODES
        self.target = self.slot = None
        if (self.id == x86.X86_INS_CALL or self.jump) and len(self.operands) == 1:
            operand = self.operands[0]
            if operand.kind == 'imm':
                self.target = operand.value & MASK[bits]
            elif operand.kind == 'mem' and operand.index is None and operand.segment is None:
                if operand.base == 'rip':
                    self.slot = insn.address + insn.size + operand.value
                elif operand.base is None and bits == 32:
                    self.slot = operand.value & MASK[32]

    @staticmethod
    def register(operand):
        """The 64-bit register an operand names, or None."""
        return REGISTERS.get(operand.register) if operand.kind == 'reg' else None

    def written(self):
        """The 64-bit register this instruction writes, as its last
        operand, in a set; None where it may write others."""
        if (self.id in IMPLICIT or self.id in (x86.X86_INS_CALL, x86.X86_INS_RET, x86.X86_INS_LEAVE)
                or self.jump or self.string
                or (self.id == x86.X86_INS_IMUL and len(self.operands) == 1)):
            return None
        if not self.operands or self.id in READS_ONLY:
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
        if self.id == x86.X86_INS_LEA and REGISTERS.get(source.base) in frame:
            return destination
        if self.id == x86.X86_INS_MOV and source.register in WIDE[self.bits] and \
                REGISTERS[source.register] in frame:
            return destination
        return None

    def indexes_frame(self, frame):
        """Whether an operand addresses the frame through an index (an array)."""
        return any(o.kind == 'mem' and o.index and o.base in WIDE[self.bits]
                   and REGISTERS[o.base] in frame for o in self.operands)

    def stack_slot(self):
        """The offset from the stack pointer of the memory this instruction
        writes as its last operand, or None."""
        if not self.operands or self.id in READS_ONLY:
            return None
        last = self.operands[-1]
        if last.kind == 'mem' and last.base in ('esp', 'rsp') and not (last.index or last.segment):
            return last.value
        return None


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
                if (instruction.id == x86.X86_INS_MOV and ops[0].kind == 'imm') or (
                        instruction.id == x86.X86_INS_XOR and len(ops) == 2
                        and ops[0].kind == ops[1].kind == 'reg'
                        and ops[0].register == ops[1].register):
                    return 'constant'
                # A copy from a register as wide as the code's addresses.
                if instruction.id == x86.X86_INS_MOV and ops[0].kind == 'reg' and \
                        ops[0].register.startswith('r' if self.bits == 64 else 'e') and \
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
        ops = instruction.operands
        source = ops[0] if ops else None
        written = instruction.written()
        if instruction.id == x86.X86_INS_PUSH:
            if slot:
                return slot - 4
        elif instruction.id == x86.X86_INS_POP:
            return slot + 4 if ops[0].register != 'esp' else None
        elif instruction.stack_slot() is not None:
            at = instruction.stack_slot()
            if instruction.id != x86.X86_INS_MOV or len(ops) != 2 or ops[1].size != 4:
                # A wider or partial store may cover the slot.
                return None if at - 16 < slot < at + 16 else slot
            if at != slot:
                return slot
        elif written is None:
            return None
        elif 'rsp' in written:
            if instruction.id in (x86.X86_INS_SUB, x86.X86_INS_ADD) and source.kind == 'imm' \
                    and ops[1].register == 'esp':
                slot += source.value * (1 if instruction.id == x86.X86_INS_ADD else -1)
                return slot if slot >= 0 else None
            return None
        else:
            return slot
        # What SOURCE put into the slot.
        if source.kind == 'imm':
            return 'constant'
        return instruction.register(source) if source.register in WIDE[instruction.bits] else None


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



def disassemble(binary, functions):
    """Fills each of FUNCTIONS' code from BINARY (an ELF or PE)."""
    for function in functions:
        code = binary.read(function.begin, function.end - function.begin)
        if code is None:
            raise OSError('the function at %#x..%#x lies outside the file'
                          % (function.begin, function.end))
        function.code = decode(code, function.begin, function.bits)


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
                    if any(callee(i) == '__stack_chk_fail' for i in f.code
                           if i.id == x86.X86_INS_CALL)]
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
                if instruction.id != x86.X86_INS_CALL:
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


def eh_frame_functions(data, address, bits, frame_register, opcodes):
    """A Function for each FDE of the .eh_frame section DATA at ADDRESS,
    with a frame pointer where one of its call frame instructions OPCODES
    computes the CFA from the DWARF register FRAME_REGISTER (an expression
    from DW_OP_breg of it, where OPCODES holds DW_CFA_def_cfa_expression)."""
    structs = DWARFStructs(little_endian=True, dwarf_format=32, address_size=bits // 8)
    entries = CallFrameInfo(io.BytesIO(data), len(data), address, structs,
                            for_eh_frame=True).get_entries()
    functions = []
    for fde in entries:
        # The unwinder reads up to the zero terminator (crtend.o's): what
        # lies after it unwinds nothing (mingw-w64's crtend.o puts its own
        # FDE there).
        if isinstance(fde, ZERO):
            break
        if not isinstance(fde, FDE):
            continue
        begin = fde.header['initial_location'] & MASK[bits]
        span = fde.header['address_range']
        frame = False
        for instruction in fde.instructions:
            if instruction.opcode not in opcodes:
                continue
            argument = instruction.args[0]
            if instruction.opcode == dwarf.DW_CFA_def_cfa_expression:
                frame |= list(argument[:1]) == [DW_OP_name2opcode['DW_OP_breg%d' % frame_register]]
            else:
                frame |= argument == frame_register
        if begin and span:
            functions.append(Function(begin, begin + span, frame, bits))
    return functions


# ELF ---------------------------------------------------------------------

class ELF:
    def __init__(self, path):
        with open(path, 'rb') as f:
            self.data = f.read()
        self.elf = ELFFile(io.BytesIO(self.data))
        if self.elf['e_machine'] != 'EM_X86_64':
            raise OSError('an ELF file for %s, not x86-64' % self.elf['e_machine'])
        self.bits = 64
        self.kind = self.elf['e_type'].replace('ET_', '')
        # [(type, offset, vaddr, filesz, flags as readelf gives them: RWE)]
        self.segments = [
            (str(s['p_type']).replace('PT_', ''), s['p_offset'], s['p_vaddr'], s['p_filesz'],
             ''.join(letter for letter, bit in (('R', P_FLAGS.PF_R), ('W', P_FLAGS.PF_W),
                                                 ('E', P_FLAGS.PF_X)) if s['p_flags'] & bit))
            for s in self.elf.iter_segments()]
        sections = list(self.elf.iter_sections())
        self.code = {s.name: (s['sh_addr'], s['sh_addr'] + s['sh_size']) for s in sections
                     if s['sh_flags'] & SH_FLAGS.SHF_EXECINSTR}
        # The dynamic section as the loader finds it, by its segment.
        self.dynamic = {tag['d_tag']: tag['d_val'] for segment in self.elf.iter_segments()
                        if segment['p_type'] == 'PT_DYNAMIC' for tag in segment.iter_tags()}
        # The dynamic symbol that each GOT slot is bound to, by its
        # relocation (JUMP_SLOT, GLOB_DAT).
        self.got = {}
        for section in sections:
            if isinstance(section, RelocationSection) and section['sh_flags'] & SH_FLAGS.SHF_ALLOC:
                symbols = self.elf.get_section(section['sh_link'])
                for relocation in section.iter_relocations():
                    if relocation['r_info_sym']:
                        name = symbols.get_symbol(relocation['r_info_sym']).name
                        self.got[relocation['r_offset']] = name
        self.plt = {}

    def read(self, address, size):
        """SIZE bytes at virtual ADDRESS, or None where no LOAD segment maps them."""
        for kind, offset, vaddr, filesz, _ in self.segments:
            if kind == 'LOAD' and vaddr <= address and address + size <= vaddr + filesz:
                return self.data[offset + address - vaddr:offset + address - vaddr + size]
        return None

    def functions(self):
        """A Function for each FDE of .eh_frame: a frame pointer where its
        CFA is computed from %rbp."""
        section = self.elf.get_section_by_name('.eh_frame')
        if section is None:
            return []
        return eh_frame_functions(section.data(), section['sh_addr'], 64, 6,
                                  (dwarf.DW_CFA_def_cfa, dwarf.DW_CFA_def_cfa_register))

    def callee(self, instruction):
        """The dynamic symbol a call reaches through the GOT: through its PLT
        entry (an endbr64, then jmp *slot), or through the slot itself."""
        target, slot = instruction.target, instruction.slot
        if target is not None:
            if target not in self.plt:
                stub = None
                code = self.read(target, 16) or self.read(target, 8)
                if code:
                    start = len(ENDBR64) if code.startswith(ENDBR64) else 0
                    stub = decode(code[start:], target + start, 64, 1)
                jump = stub[0] if stub and stub[0].id == x86.X86_INS_JMP else None
                self.plt[target] = self.got.get(jump.slot) if jump else None
            return self.plt[target]
        return self.got.get(slot) if slot is not None else None

    def main(self):
        """main's address, read from the start-up code at the entry point, which
        hands it to __libc_start_main in %rdi: a lea in a PIE, a mov otherwise."""
        entry = self.elf['e_entry']
        for instruction in decode(self.read(entry, 0x40) or b'', entry, 64):
            if instruction.id == x86.X86_INS_CALL:
                break
            if len(instruction.operands) != 2 or instruction.operands[1].register != 'rdi':
                continue
            source = instruction.operands[0]
            if instruction.id == x86.X86_INS_LEA and source.base == 'rip' and not source.index:
                return instruction.address + instruction.size + source.value
            if instruction.id == x86.X86_INS_MOV and source.kind == 'imm':
                return source.value & MASK[64]
        return None


def check_elf(path, report, linkmap):
    binary = ELF(path)
    segments = binary.segments
    types = {segment[0] for segment in segments}

    # A shared library is DYN too; an executable asks for an interpreter.
    report(path, 'PIE', binary.kind == 'DYN' and 'INTERP' in types,
           'position-independent executable' if binary.kind == 'DYN'
           else 'ELF type %s, not DYN' % binary.kind)

    stack = [s for s in segments if s[0] == 'GNU_STACK']
    wx = ['%#x' % s[2] for s in segments if s[0] == 'LOAD' and 'W' in s[4] and 'E' in s[4]]
    if not stack:
        report(path, 'NX', False, 'no PT_GNU_STACK: the stack would be executable')
    elif 'E' in stack[0][4]:
        report(path, 'NX', False, 'PT_GNU_STACK is executable (%s)' % stack[0][4])
    elif wx:
        report(path, 'NX', False, 'writable and executable segment at %s' % ', '.join(wx))
    else:
        report(path, 'NX', True, 'stack not executable, no writable code')

    report(path, 'RELRO', 'GNU_RELRO' in types,
           'PT_GNU_RELRO present' if 'GNU_RELRO' in types else 'no PT_GNU_RELRO')

    dynamic = binary.dynamic
    now = ('DT_BIND_NOW' in dynamic or dynamic.get('DT_FLAGS', 0) & 0x8  # DF_BIND_NOW
           or dynamic.get('DT_FLAGS_1', 0) & 0x1)  # DF_1_NOW
    report(path, 'BIND_NOW', bool(now),
           'symbols bound at start-up' if now else 'lazy binding: no BIND_NOW or NOW flag')

    if linkmap is None:
        for prop in ('CANARY', 'FORTIFY'):
            report(path, prop, False, 'no link map (--map): the own code is not known')
    else:
        own = own_functions(path, linkmap, binary.functions(), binary.code)
        disassemble(binary, own)
        check_own_code(path, report, own, binary.callee, ('rdi', 'rsi', 'rdx', 'rcx'))

    # -fstack-clash-protection moves the stack pointer a page at a time,
    # touching each page (or $0x0,(%rsp)); unprotected code takes a large
    # frame in one step, which can jump over the guard page into another
    # mapping.
    large, probes = [], 0
    for begin, end in binary.code.values():
        for instruction in decode(binary.read(begin, end - begin) or b'', begin, 64):
            ops = instruction.operands
            if len(ops) != 2 or ops[0].kind != 'imm':
                continue
            if instruction.id == x86.X86_INS_SUB and ops[1].register == 'rsp' and \
                    ops[0].value & MASK[64] > PAGE:
                large.append(instruction.address)
            elif instruction.id == x86.X86_INS_OR and ops[0].value == 0 and \
                    ops[1].base == 'rsp' and ops[1].size == 8 and \
                    not (ops[1].index or ops[1].segment):
                probes += 1
    if large:
        report(path, 'STACK_CLASH', False, 'stack frame larger than a page taken unprobed at %s'
               % ', '.join('%#x' % a for a in large[:5]))
    else:
        report(path, 'STACK_CLASH', True, 'no unprobed frame larger than a page (%d probes)'
               % probes)

    # The ELF property note (IBT, SHSTK) is what hardening-check looks for,
    # but the linker keeps it only when every object linked carries it, and
    # Debian 12's glibc start files (Scrt1.o, crti.o, crtn.o) do not: no
    # Debian 12 executable has it. What the compiler does give is endbr64 at
    # the start of every function whose address escapes, main among them.
    main = binary.main()
    if main is None:
        report(path, 'CONTROL_FLOW', False, 'cannot find main through _start at %#x'
               % binary.elf['e_entry'])
    else:
        start = binary.read(main, len(ENDBR64))
        report(path, 'CONTROL_FLOW', start == ENDBR64,
               'main at %#x starts with %s' % (main, 'endbr64' if start == ENDBR64
                                               else 'no endbr64 (%s)' % (start or b'').hex()))


# PE ----------------------------------------------------------------------

# What libssp's two handlers print (GCC's libssp/ssp.c; Debian 12's
# mingw-w64 10 has no handlers of its own).
STACK_SMASHING = b'*** stack smashing detected ***'
BUFFER_OVERFLOW = b'*** buffer overflow detected ***'


class PE:
    def __init__(self, path):
        self.path = path
        with open(path, 'rb') as f:
            self.data = f.read()
        image = pefile.PE(data=self.data, fast_load=True)
        machine = image.FILE_HEADER.Machine
        if machine not in PE_BITS:
            raise OSError('a PE image for machine %#x, neither x86-64 nor i386' % machine)
        self.bits = PE_BITS[machine]
        pe32plus = image.OPTIONAL_HEADER.Magic == pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS
        if pe32plus != (self.bits == 64):
            raise OSError('machine %#x in a %s image' % (machine, 'PE32+' if pe32plus else 'PE32'))
        self.image_base = image.OPTIONAL_HEADER.ImageBase
        self.characteristics = image.OPTIONAL_HEADER.DllCharacteristics
        # name -> (vma, size, file offset, whether it holds code)
        self.sections = {}
        for section in image.sections:
            self.sections[self._name(image, section)] = (
                self.image_base + section.VirtualAddress, self._size(section),
                section.PointerToRawData,
                bool(section.Characteristics & (pefile.SECTION_CHARACTERISTICS['IMAGE_SCN_CNT_CODE']
                     | pefile.SECTION_CHARACTERISTICS['IMAGE_SCN_MEM_EXECUTE'])))
        self.code = [s for s in self.sections.values() if s[3]]
        directories = ['IMAGE_DIRECTORY_ENTRY_IMPORT', 'IMAGE_DIRECTORY_ENTRY_EXCEPTION']
        image.parse_data_directories([pefile.DIRECTORY_ENTRY[d] for d in directories])
        # The import address table's entries by their address: the names
        # of the C functions imported through them (none for an import by
        # ordinal).
        self.imports = {i.address: i.name.decode()
                        for d in getattr(image, 'DIRECTORY_ENTRY_IMPORT', [])
                        for i in d.imports if i.name}
        self.unwind = self._function_table(image)
        self.functions = sorted((f.begin, f.end) for f in self.unwind)
        self.handlers = None
        self.calling = {}
        self.leas = None

    @staticmethod
    def _name(image, section):
        """A section's name; a name longer than eight characters is kept in
        the COFF string table (/OFFSET), which a stripped image no longer
        has: there the name is cut to eight characters."""
        name = section.Name.rstrip(b'\0').decode(errors='replace')
        header = image.FILE_HEADER
        if re.fullmatch(r'/\d+', name) and header.PointerToSymbolTable:
            at = header.PointerToSymbolTable + 18 * header.NumberOfSymbols + int(name[1:])
            name = image.__data__[at:image.__data__.find(b'\0', at)].decode(errors='replace')
        return name

    @staticmethod
    def _size(section):
        """The bytes of SECTION that hold its contents, as binutils counts
        them: an image pads the raw data to the file alignment, and the
        virtual size is the unpadded one."""
        raw, virtual = section.SizeOfRawData, section.Misc_VirtualSize
        uninitialised = section.Characteristics & \
            pefile.SECTION_CHARACTERISTICS['IMAGE_SCN_CNT_UNINITIALIZED_DATA']
        return virtual if virtual and (raw > virtual or (uninitialised and not raw)) else raw

    def offset(self, address, size):
        """The file offset of SIZE bytes at ADDRESS, or None."""
        for vma, length, offset, _ in self.sections.values():
            if vma <= address and address + size <= vma + length:
                return offset + address - vma
        return None

    def read(self, address, size):
        """SIZE bytes at ADDRESS, or None."""
        at = self.offset(address, size)
        return self.data[at:at + size] if at is not None else None

    def _function_table(self, image):
        """A Function for every entry of the unwind data (the exception
        directory, .pdata): on x86-64 every function has one. Its frame
        pointer is the register its unwind information names. 32-bit
        Windows has no such table: there the functions are those of the
        DWARF unwind data (.eh_frame)."""
        if self.bits == 32:
            section = self.sections.get('.eh_frame') or self.sections.get('.eh_fram')
            if section is None:
                return []
            vma, size, offset, _ = section
            # DWARF register 5 is %ebp.
            return eh_frame_functions(self.data[offset:offset + size], vma, 32, 5, (
                dwarf.DW_CFA_def_cfa, dwarf.DW_CFA_def_cfa_register, dwarf.DW_CFA_def_cfa_sf,
                dwarf.DW_CFA_def_cfa_expression))
        directory = image.OPTIONAL_HEADER.DATA_DIRECTORY[
            pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_EXCEPTION']]
        entries = getattr(image, 'DIRECTORY_ENTRY_EXCEPTION', None) or []
        # pefile stops at unwind information it cannot read.
        if len(entries) != directory.Size // 12:
            raise OSError('read %d of the %d entries of the exception directory'
                          % (len(entries), directory.Size // 12))
        return [Function(self.image_base + e.struct.BeginAddress,
                         self.image_base + e.struct.EndAddress,
                         e.unwindinfo is not None and e.unwindinfo.FrameRegister == 5)  # %rbp
                for e in entries if e.struct.BeginAddress]

    def callee(self, instruction):
        """What a call reaches: '__stack_chk_fail'; 'libssp_chk' for
        __chk_fail or a function that calls it (__memcpy_chk and the like);
        a C function by its import (its thunk's jmp *slot, or call *slot);
        or None."""
        if self.handlers is None:
            self.handlers = (self.handler(STACK_SMASHING), self.handler(BUFFER_OVERFLOW))
        stack_chk_fail, chk_fail = self.handlers
        target, slot = instruction.target, instruction.slot
        if target is not None:
            if target == stack_chk_fail:
                return '__stack_chk_fail'
            if chk_fail and (target == chk_fail or self.calls(target, chk_fail)):
                return 'libssp_chk'
            thunk = self.read(target, 6)
            thunk = decode(thunk, target, self.bits, 1) if thunk else []
            if thunk and thunk[0].id == x86.X86_INS_JMP:
                slot = thunk[0].slot
        return self.imports.get(slot) if slot is not None else None

    def calls(self, entry, handler):
        """Whether the function that starts at ENTRY calls HANDLER."""
        if entry not in self.calling:
            function = self.function_at(entry)
            code = None
            if function and function[0] == entry:
                code = self.read(entry, function[1] - entry)
            self.calling[entry] = any(i.id == x86.X86_INS_CALL and i.target == handler
                                      for i in decode(code or b'', entry, self.bits))
        return self.calling[entry]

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

    def _matches(self, opcode):
        """Capstone's instruction at every place in the code that starts
        with the bytes OPCODE (a regex). Bytes that only look like one give
        instructions that nothing asks for. (Decoding all the code of the
        tool's 64-bit exe, 5 MB, took capstone 156 s in Python on 2 busy
        cores, 2026-12-18.)"""
        cs = decoder(self.bits)
        for vma, size, offset, _ in self.code:
            code = self.data[offset:offset + size]
            # Matched one opcode at a time: instructions may start inside
            # what an earlier match would have consumed.
            for match in re.finditer(opcode, code):
                at = match.start()
                for insn in cs.disasm(code[at:at + 15], vma + at, 1):
                    if insn.id:
                        yield insn

    def referrers(self, target):
        """Instructions that load TARGET's address: on x86-64 lea reg,
        [rip + disp32]; on i386, which names it outright, mov reg, imm32,
        push imm32, mov [esp(+disp8)], imm32 and lea reg, [disp32]."""
        if self.bits == 64:
            if self.leas is None:
                # (address, what it loads), for both messages.
                leas = self._matches(rb'[\x48\x4c]\x8d[\x05\x0d\x15\x1d\x25\x2d\x35\x3d]')
                self.leas = [(i.address, i.address + i.size + i.operands[1].mem.disp) for i in leas
                             if i.id == x86.X86_INS_LEA and i.operands[1].mem.base == x86.X86_REG_RIP]
            return [address for address, loaded in self.leas if loaded == target]
        immediate = re.escape(target.to_bytes(4, 'little'))
        found = []
        for opcode in (rb'[\xb8-\xbf]', rb'\x68', rb'\xc7\x04\x24', rb'\xc7\x44\x24[\s\S]',
                       rb'\x8d[\x05\x0d\x15\x1d\x25\x2d\x35\x3d]'):
            found += [i.address for i in self._matches(opcode + immediate) if any(
                (o.type == x86.X86_OP_IMM and o.imm & MASK[32] == target) or (
                    o.type == x86.X86_OP_MEM and not (o.mem.base or o.mem.index)
                    and o.mem.disp & MASK[32] == target) for o in i.operands)]
        return found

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


def check_pe(path, report, linkmap):
    pe = PE(path)
    dynamic_base = pe.characteristics & 0x40
    reloc = pe.sections.get('.reloc', (0, 0, 0, False))[1] > 0
    if not dynamic_base:
        report(path, 'DYNAMIC_BASE', False, 'not marked DYNAMIC_BASE')
    elif not reloc:
        report(path, 'DYNAMIC_BASE', False, 'marked DYNAMIC_BASE, but no .reloc section to move it')
    else:
        report(path, 'DYNAMIC_BASE', True, 'marked DYNAMIC_BASE, with a .reloc section')

    # 64-bit ASLR is a mark for 64-bit images only: a 32-bit one has no
    # such address space, and is not judged on it.
    if pe.bits == 64:
        report(path, 'HIGH_ENTROPY_VA', bool(pe.characteristics & 0x20),
               'marked HIGH_ENTROPY_VA' if pe.characteristics & 0x20
               else 'not marked HIGH_ENTROPY_VA')

    report(path, 'NX_COMPAT', bool(pe.characteristics & 0x100),
           'marked NX_COMPAT' if pe.characteristics & 0x100 else 'not marked NX_COMPAT')

    if linkmap is None:
        for prop in ('CANARY', 'FORTIFY'):
            report(path, prop, False, 'no link map (--map): the own code is not known')
    else:
        code = {name: (vma, vma + size) for name, (vma, size, _, is_code) in pe.sections.items()
                if is_code}
        own = own_functions(path, linkmap, pe.unwind, code)
        disassemble(pe, own)
        # The Windows x64 convention's argument registers; 32-bit code
        # passes every argument of a C function on the stack.
        check_own_code(path, report, own, pe.callee,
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
        except UNREADABLE as error:
            # A file the libraries cannot read, or a map of another link.
            print('FAIL %s: cannot read it: %s' % (binary, error or type(error).__name__))
            sys.exit(2)
    sys.exit(1 if report.failed else 0)


if __name__ == '__main__':
    try:
        main()
    except Exception:
        # A fault of the check's own is no verdict on the binary: exit 1
        # would say a property failed.
        traceback.print_exc()
        sys.exit(2)
