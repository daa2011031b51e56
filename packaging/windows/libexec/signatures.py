#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Detached Authenticode signatures for the Windows release.

The holder of the key signs the unsigned exes (sign-release, on the host);
what is published is the signatures apart from the exes, in the bundle
orvendel-VERSION-signatures.tar: each exe's signature as osslsigncode's
PEM, and the signing record orvendel-VERSION.signing, which names each
exe's unsigned and signed SHA-256, each signed zip's, and the signer's
certificate. Anyone who rebuilt the unsigned exes attaches the signatures
with the same osslsigncode, that of the release's Debian 12 root, and gets
the published signed exes byte for byte: the maintainer's signed exes are
made by that same attach step, never taken from the signing tool.

Usage:
  signatures.py make RELEASE_DIR SIGNED_DIR
      (in the release's root) the bundle and the record from the exes the
      key signed, SIGNED_DIR/NAME.exe for each NAME/orvendel.exe of the
      release (SIGNED_DIR/timestamps: "NAME URL" lines), then attach
  signatures.py attach BUNDLE RELEASE_DIR
      (in the release's root) the bundle's signatures attached to the
      release's exes: the signed exes and zips, the bundle, the record and
      SHA256SUMS in RELEASE_DIR; refuses a bundle for other bytes
  signatures.py signer PEM
      the signer's certificate's SHA-256 and the name Windows shows
      (its subject's common name), tab-separated
  signatures.py check [--ca FILE] RELEASE_DIR
      a signed release as a user checks it, with this machine's
      osslsigncode: the files against the record, each signature verified
      (with FILE's certificates, else the system's) for the record's
      certificate, and each exe without its signature the unsigned exe
      the build-info record holds
"""
import calendar
import glob
import hashlib
import importlib.machinery
import importlib.util
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import buildinfo  # noqa: E402

# make-release-zip packs the zips; a signed zip is packed by the same code.
_loader = importlib.machinery.SourceFileLoader(
    'make_release_zip', os.path.join(os.path.dirname(os.path.abspath(__file__)), 'make-release-zip'))
_spec = importlib.util.spec_from_loader('make_release_zip', _loader)
make_release_zip = importlib.util.module_from_spec(_spec)
_loader.exec_module(make_release_zip)

FORMAT = '1.0'
EXE = 'orvendel.exe'
# A signature is a few kilobytes; anything far larger is not one.
MEMBER_LIMIT = 1 << 20


class Refused(Exception):
    pass


def sha256_bytes(data):
    return hashlib.sha256(data).hexdigest()


# --- the signer's certificate, read from the signature's DER ---------------

def _tlv(data, i):
    """(tag, start of content, end of content) of the DER element at i."""
    tag = data[i]
    length = data[i + 1]
    i += 2
    if length & 0x80:
        count = length & 0x7f
        length = int.from_bytes(data[i:i + count], 'big')
        i += count
    return tag, i, i + length


def _children(data, start, end):
    """Each (tag, element start, content start, content end) inside."""
    i = start
    while i < end:
        tag, content, after = _tlv(data, i)
        yield tag, i, content, after
        i = after


def _pem_to_der(text):
    lines = [line.strip() for line in text.splitlines()]
    try:
        body = lines[lines.index('-----BEGIN PKCS7-----') + 1:lines.index('-----END PKCS7-----')]
    except ValueError:
        raise Refused('not a PEM signature')
    import base64
    return base64.b64decode(''.join(body))


CN = bytes.fromhex('550403')


def _common_name(data, start, end):
    for _, _, set_start, set_end in _children(data, start, end):
        for _, _, attr_start, attr_end in _children(data, set_start, set_end):
            parts = list(_children(data, attr_start, attr_end))
            if len(parts) == 2 and data[parts[0][2]:parts[0][3]] == CN:
                tag, _, value_start, value_end = parts[1]
                value = data[value_start:value_end]
                if tag == 0x1e:
                    return value.decode('utf-16-be')
                if tag == 0x14:
                    return value.decode('latin-1')
                return value.decode('utf-8')
    return ''


def carried_certificates(pem_text):
    """The certificates the signature carries, as PEM."""
    import base64
    data = _pem_to_der(pem_text)
    found = []
    try:
        _, content, end = _tlv(data, 0)
        _, _, explicit, _ = list(_children(data, content, end))[1]
        _, signed, signed_end = _tlv(data, explicit)
        for tag, _, start, stop in _children(data, signed, signed_end):
            if tag == 0xa0:
                for _, at, _, after in _children(data, start, stop):
                    body = base64.encodebytes(data[at:after]).decode('ascii').replace('\n', '')
                    lines = [body[i:i + 64] for i in range(0, len(body), 64)]
                    found.append('-----BEGIN CERTIFICATE-----\n%s\n-----END CERTIFICATE-----\n'
                                 % '\n'.join(lines))
    except IndexError:
        pass
    if not found:
        raise Refused('the signature carries no certificate')
    return ''.join(found)


def signer(pem_text):
    """(SHA-256 of the signer's certificate, its subject's common name):
    the certificate named by the first SignerInfo's issuer and serial, among
    those the signature carries."""
    data = _pem_to_der(pem_text)
    try:
        _, content, end = _tlv(data, 0)                       # ContentInfo
        parts = list(_children(data, content, end))
        _, _, explicit, explicit_end = parts[1]               # [0] EXPLICIT
        _, signed, signed_end = _tlv(data, explicit)          # SignedData
        fields = list(_children(data, signed, signed_end))
        certificates = [f for f in fields if f[0] == 0xa0]
        signer_infos = fields[-1]
        _, _, info_start, info_end = next(_children(data, signer_infos[2], signer_infos[3]))
        info = list(_children(data, info_start, info_end))
        _, _, issuer_serial_start, issuer_serial_end = info[1]
        wanted = [data[e[1]:e[3]] for e in _children(data, issuer_serial_start, issuer_serial_end)]
        for _, _, cstart, cend in certificates:
            for _, cert_at, cert_start, cert_end in _children(data, cstart, cend):
                _, _, tbs_start, tbs_end = next(_children(data, cert_start, cert_end))
                tbs = list(_children(data, tbs_start, tbs_end))
                if tbs[0][0] == 0xa0:                         # [0] version
                    tbs = tbs[1:]
                serial, issuer, subject = tbs[0], tbs[2], tbs[4]
                if [data[issuer[1]:issuer[3]], data[serial[1]:serial[3]]] == wanted:
                    return (sha256_bytes(data[cert_at:cert_end]),
                            _common_name(data, subject[2], subject[3]))
    except (IndexError, StopIteration, UnicodeDecodeError):
        pass
    raise Refused('the signature names no signer among its certificates')


# --- records and bundles --------------------------------------------------

def release_version(release_dir):
    records = glob.glob(os.path.join(release_dir, 'orvendel-*.buildinfo'))
    if len(records) != 1:
        raise Refused('%s holds %s build-info record, not one: not a release build-release made'
                      % (release_dir, len(records) or 'no'))
    return records[0], buildinfo.read(records[0])['Version']


def release_exes(release_dir, version):
    """The release's exes, NAME/orvendel.exe, x64's first as the zips are."""
    names = []
    for processor in make_release_zip.WINDOWS_NAMES:
        name = make_release_zip.release_name(version, processor)
        if os.path.isfile(os.path.join(release_dir, name, EXE)):
            names.append(name)
    if not names:
        raise Refused('%s holds no exe of orvendel %s' % (release_dir, version))
    return names


def bundle_name(version):
    return 'orvendel-%s-signatures.tar' % version


def record_name(version):
    return 'orvendel-%s.signing' % version


def signature_member(name):
    return '%s/%s.pem' % (name, EXE)


def checksums(fields, field):
    """{path: sha256} of a record's checksum field."""
    sums = {}
    for line in fields.get(field, []):
        parts = line.split(' ', 2)
        if len(parts) == 3:
            sums[parts[2]] = parts[0]
    return sums


def write_record(version, publisher, fingerprint, timestamps, unsigned, signed):
    """The signing record's text; unsigned and signed: (path, data) pairs."""
    lines = ['Format: ' + FORMAT,
             'Source: orvendel',
             'Version: ' + version,
             'Publisher: ' + publisher,
             'Certificate-Sha256: ' + fingerprint]
    if timestamps:
        lines.append('Timestamps:')
        lines += [' %s %s' % pair for pair in timestamps]
    else:
        lines.append('Timestamps: none')
    for field, files in (('Unsigned-Sha256:', unsigned), ('Signed-Sha256:', signed)):
        lines.append(field)
        lines += [' %s %d %s' % (sha256_bytes(data), len(data), path) for path, data in files]
    return '\n'.join(lines) + '\n'


def read_record_text(text):
    with tempfile.NamedTemporaryFile('w', encoding='utf-8', suffix='.signing') as f:
        f.write(text)
        f.flush()
        return buildinfo.read(f.name)


def tar_bytes(members, epoch):
    """A tar of (name, data), the same bytes for the same members."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode='w', format=tarfile.USTAR_FORMAT) as tar:
        for name, data in members:
            info = tarfile.TarInfo(name)
            info.size, info.mtime, info.mode = len(data), epoch, 0o644
            info.uid = info.gid = 0
            info.uname = info.gname = ''
            tar.addfile(info, io.BytesIO(data))
    return out.getvalue()


def read_bundle(path):
    """{name: data} of the bundle's regular files; nothing is written out by
    a name it gives."""
    members = {}
    try:
        with tarfile.open(path, mode='r:') as tar:
            for info in tar:
                if not info.isfile() or info.size > MEMBER_LIMIT or info.name in members:
                    raise Refused('%s holds %s, which no signature bundle holds'
                                  % (os.path.basename(path), info.name))
                members[info.name] = tar.extractfile(info).read()
    except (tarfile.TarError, OSError) as error:
        raise Refused('%s is not a signature bundle (%s)' % (path, error))
    return members


# --- osslsigncode -----------------------------------------------------------

def osslsigncode(*args):
    return subprocess.run(['osslsigncode'] + list(args), capture_output=True, text=True)


def attach_one(signature_pem, exe_data, work):
    """The exe with the signature attached, by the osslsigncode that runs
    here; taking it off again must give back the exe."""
    paths = {name: os.path.join(work, name)
             for name in ('sig.pem', 'carried.pem', 'in.exe', 'out.exe', 'back.exe')}
    for name in ('out.exe', 'back.exe'):
        if os.path.exists(paths[name]):
            os.remove(paths[name])
    with open(paths['sig.pem'], 'w', encoding='ascii') as f:
        f.write(signature_pem)
    with open(paths['in.exe'], 'wb') as f:
        f.write(exe_data)
    with open(paths['carried.pem'], 'w', encoding='ascii') as f:
        f.write(carried_certificates(signature_pem))
    # attach-signature also verifies the signature, and attaches nothing
    # without a file of trusted certificates, which the release's root has
    # none of: it is given those the signature carries. Whether the
    # signer is to be trusted is the user's check (check, with their
    # roots); what counts here is the bytes, checked below and against the
    # record.
    result = osslsigncode('attach-signature', '-sigin', paths['sig.pem'],
                          '-CAfile', paths['carried.pem'], '-TSA-CAfile', paths['carried.pem'],
                          '-in', paths['in.exe'], '-out', paths['out.exe'])
    if not os.path.isfile(paths['out.exe']):
        raise Refused('osslsigncode could not attach the signature:\n' + result.stdout + result.stderr)
    with open(paths['out.exe'], 'rb') as f:
        signed = f.read()
    osslsigncode('remove-signature', '-in', paths['out.exe'], '-out', paths['back.exe'])
    with open(paths['back.exe'], 'rb') if os.path.isfile(paths['back.exe']) else io.BytesIO() as f:
        if f.read() != exe_data:
            raise Refused('the signed exe, its signature removed, is not the unsigned exe')
    return signed


def extract_pem(exe_path, work):
    out = os.path.join(work, 'extracted.pem')
    if os.path.exists(out):
        os.remove(out)
    result = osslsigncode('extract-signature', '-pem', '-in', exe_path, '-out', out)
    if result.returncode != 0 or not os.path.isfile(out):
        raise Refused('%s carries no signature that osslsigncode can extract:\n%s'
                      % (exe_path, result.stdout + result.stderr))
    with open(out, encoding='ascii') as f:
        return f.read()


# --- zips -------------------------------------------------------------------

def zip_with_exe(zip_data, exe_data):
    """The zip with its orvendel.exe replaced, packed as make-release-zip
    packs it: repacking the zip as it stands must give its own bytes."""
    members, epoch = [], None
    # The names are stored in GBK without the UTF-8 flag. orig_filename is
    # the name the header holds: newer Pythons put the Unicode path from the
    # extra field in filename, older ones do not.
    with zipfile.ZipFile(io.BytesIO(zip_data), metadata_encoding='gbk') as archive:
        for info in archive.infolist():
            members.append((info.orig_filename, archive.read(info)))
            epoch = calendar.timegm(info.date_time + (0, 0, 0))
    if make_release_zip.zip_bytes(members, epoch) != zip_data:
        raise Refused('the zip is not as make-release-zip packs it')
    if [name for name, _ in members].count(EXE) != 1:
        raise Refused('the zip holds no single %s' % EXE)
    members = [(name, exe_data if name == EXE else data) for name, data in members]
    return make_release_zip.zip_bytes(members, epoch)


# --- make and attach ----------------------------------------------------------

def read_file(path):
    with open(path, 'rb') as f:
        return f.read()


def make(release_dir, signed_dir):
    """The bundle from the exes the key signed (SIGNED_DIR/NAME.exe), then
    attached to the release as a rebuilder attaches it."""
    record_path, version = release_version(release_dir)
    names = release_exes(release_dir, version)
    timestamps = {}
    stamps = os.path.join(signed_dir, 'timestamps')
    if os.path.isfile(stamps):
        with open(stamps, encoding='utf-8') as f:
            timestamps = dict(line.split(' ', 1) for line in f.read().splitlines() if line)
    work = tempfile.mkdtemp()
    try:
        pems, unsigned, signed, signers = {}, [], [], set()
        for name in names:
            pem = extract_pem(os.path.join(signed_dir, name + '.exe'), work)
            exe = read_file(os.path.join(release_dir, name, EXE))
            signed_exe = attach_one(pem, exe, work)
            zip_data = read_file(os.path.join(release_dir, name + '.zip'))
            pems[name] = pem
            signers.add(signer(pem))
            unsigned.append(('%s/%s' % (name, EXE), exe))
            signed += [('%s/%s' % (name, EXE), signed_exe),
                       (name + '.zip', zip_with_exe(zip_data, signed_exe))]
        if len(signers) != 1:
            raise Refused('the exes were signed with different certificates')
        fingerprint, publisher = signers.pop()
        stamped = [('%s/%s' % (name, EXE), timestamps[name]) for name in names if name in timestamps]
        record = write_record(version, publisher, fingerprint, stamped, unsigned, signed)
        epoch = int(buildinfo.read(record_path)['Source-Date-Epoch'])
        members = [(record_name(version), record.encode('utf-8'))]
        members += [(signature_member(name), pems[name].encode('ascii')) for name in names]
        bundle = os.path.join(signed_dir, bundle_name(version))
        with open(bundle, 'wb') as f:
            f.write(tar_bytes(members, epoch))
    finally:
        shutil.rmtree(work)
    attach(bundle, release_dir)


def attach(bundle, release_dir):
    """Everything is checked and made before the release folder is
    touched: a refused bundle leaves the release as it was."""
    _, version = release_version(release_dir)
    names = release_exes(release_dir, version)
    members = read_bundle(bundle)
    records = [name for name in members if name.endswith('.signing')]
    if len(records) != 1:
        raise Refused('%s holds no signing record' % os.path.basename(bundle))
    fields = read_record_text(members[records[0]].decode('utf-8'))
    unsigned_sums = checksums(fields, 'Unsigned-Sha256')
    signed_sums = checksums(fields, 'Signed-Sha256')
    signed_exes = ', '.join(sorted(unsigned_sums)) or 'none'
    # Every exe is judged before any is signed, so that all are named.
    faults = []
    for name in names:
        path = '%s/%s' % (name, EXE)
        here = buildinfo.sha256(os.path.join(release_dir, path))
        if path not in unsigned_sums or signature_member(name) not in members:
            faults.append('%s: the bundle holds no signature for it (it signs %s)' % (path, signed_exes))
        elif unsigned_sums[path] != here:
            faults.append('%s: not the exe the signature was made for (SHA-256 %s here, %s signed)'
                          % (path, here, unsigned_sums[path]))
    if faults:
        raise Refused('the bundle\'s signatures are not for these exes, which stay unsigned:\n  %s'
                      % '\n  '.join(faults))
    outputs = {}
    work = tempfile.mkdtemp()
    try:
        for name in names:
            path = '%s/%s' % (name, EXE)
            pem = members[signature_member(name)].decode('ascii')
            signed_exe = attach_one(pem, read_file(os.path.join(release_dir, path)), work)
            signed_zip = zip_with_exe(read_file(os.path.join(release_dir, name + '.zip')), signed_exe)
            for file, data in ((path, signed_exe), (name + '.zip', signed_zip)):
                if signed_sums.get(file) != sha256_bytes(data):
                    raise Refused('%s: attaching the signature gave other bytes than the signed file '
                                  'the record names (SHA-256 %s, the record says %s)'
                                  % (file, sha256_bytes(data), signed_sums.get(file, 'nothing')))
                outputs[file] = data
    finally:
        shutil.rmtree(work)
    outputs[bundle_name(version)] = read_file(bundle)
    outputs[record_name(version)] = members[records[0]]
    with open(os.path.join(release_dir, 'SHA256SUMS'), encoding='ascii') as f:
        listed = [line.rstrip('\r\n').split('  ', 1)[1] for line in f if '  ' in line]
    listed = [name for name in listed if name not in (bundle_name(version), record_name(version))]
    listed += [bundle_name(version), record_name(version)]
    # Each file is written beside its place and renamed over it.
    for file, data in outputs.items():
        target = os.path.join(release_dir, file)
        with open(target + '.new', 'wb') as f:
            f.write(data)
        os.replace(target + '.new', target)
    make_release_zip.write_sums(release_dir, listed)
    for name in names:
        print('%s/%s: signed, SHA-256 %s' % (name, EXE, signed_sums['%s/%s' % (name, EXE)]))


# --- a user's check -------------------------------------------------------------

def check(release_dir, ca):
    """True when the signed release holds up; says why not for each file."""
    record_path, version = release_version(release_dir)
    ok = True

    def fail(message):
        nonlocal ok
        ok = False
        print('FAILED: ' + message)

    signing = os.path.join(release_dir, record_name(version))
    bundle = os.path.join(release_dir, bundle_name(version))
    if not os.path.isfile(signing) or not os.path.isfile(bundle):
        fail('%s has no %s and %s: it is not signed' % (release_dir, record_name(version), bundle_name(version)))
        return ok
    members = read_bundle(bundle)
    if members.get(record_name(version)) != read_file(signing):
        fail('%s is not the record in %s' % (record_name(version), bundle_name(version)))
    fields = buildinfo.read(signing)
    built = checksums(buildinfo.read(record_path), 'Checksums-Sha256')
    unsigned_sums = checksums(fields, 'Unsigned-Sha256')
    fingerprint = fields.get('Certificate-Sha256', '')
    trust = ['-CAfile', ca, '-TSA-CAfile', ca] if ca else []
    work = tempfile.mkdtemp()
    try:
        for file, digest in sorted(checksums(fields, 'Signed-Sha256').items()):
            path = os.path.join(release_dir, file)
            if not os.path.isfile(path) or buildinfo.sha256(path) != digest:
                fail('%s is not the signed file the record names' % file)
                continue
            if file.endswith('.zip'):
                with zipfile.ZipFile(path) as archive:
                    exe = archive.read(EXE)
                beside = os.path.join(release_dir, file[:-len('.zip')], EXE)
                if not os.path.isfile(beside) or read_file(beside) != exe:
                    fail('%s holds another exe than the one beside it' % file)
                continue
            result = osslsigncode('verify', *trust, '-require-leaf-hash', 'sha256:' + fingerprint,
                                  '-in', path)
            if result.returncode != 0:
                fail('%s: osslsigncode verify failed:\n%s' % (file, result.stdout + result.stderr))
            else:
                print('%s: signature verified, signed by %s (certificate SHA-256 %s)'
                      % (file, fields.get('Publisher', '?'), fingerprint))
            stripped = os.path.join(work, 'unsigned.exe')
            if os.path.exists(stripped):
                os.remove(stripped)
            osslsigncode('remove-signature', '-in', path, '-out', stripped)
            back = buildinfo.sha256(stripped) if os.path.isfile(stripped) else 'nothing'
            if back != unsigned_sums.get(file) or back != built.get(file):
                fail('%s without its signature is %s; the signing record says %s, the build-info '
                     'record %s' % (file, back, unsigned_sums.get(file), built.get(file)))
            else:
                print('%s: without its signature, the unsigned exe of %s (SHA-256 %s)'
                      % (file, os.path.basename(record_path), back))
    finally:
        shutil.rmtree(work)
    return ok


def main():
    args = sys.argv[1:]
    try:
        if len(args) == 3 and args[0] == 'make':
            make(args[1], args[2])
        elif len(args) == 3 and args[0] == 'attach':
            attach(args[1], args[2])
        elif len(args) == 2 and args[0] == 'signer':
            with open(args[1], encoding='ascii') as f:
                print('%s\t%s' % signer(f.read()))
        elif len(args) in (2, 4) and args[0] == 'check' and (len(args) == 2 or args[1] == '--ca'):
            sys.exit(0 if check(args[-1], args[2] if len(args) == 4 else None) else 1)
        else:
            sys.exit(__doc__)
    except Refused as refusal:
        sys.exit('%s: %s' % (os.environ.get('ORVENDEL_SIGNATURES_CALLER', 'signatures.py'), refusal))


if __name__ == '__main__':
    main()
