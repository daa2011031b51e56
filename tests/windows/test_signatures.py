#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""signatures.py's parts that need no Windows exe and no osslsigncode:
the signer found by the signature's issuer and serial among the
certificates it carries (not the first, nor the authority's); a zip
repacked with another exe and nothing else changed, and a zip that
make-release-zip did not pack refused; a bundle holding anything but
files refused; and a bundle for other exes (a changed exe, another
version) refused before the release folder is touched, naming each exe.

Usage: test_signatures.py SOURCE_DIR"""
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

SOURCE_DIR = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.getcwd()
LIBEXEC = os.path.join(SOURCE_DIR, 'packaging', 'windows', 'libexec')
SCRIPT = os.path.join(LIBEXEC, 'signatures.py')
sys.path.insert(0, LIBEXEC)
import signatures  # noqa: E402

VERSION = '9.9.9'
NAMES = ['orvendel-9.9.9-windows-x64', 'orvendel-9.9.9-windows-x86']
PUBLISHER = '测试学校 Test School'


def openssl(*arguments, cwd):
    subprocess.run(['openssl'] + list(arguments), cwd=cwd, check=True, capture_output=True)


def state(folder):
    """Every file under folder with its bytes."""
    found = {}
    for parent, _, files in os.walk(folder):
        for name in files:
            with open(os.path.join(parent, name), 'rb') as f:
                found[os.path.relpath(os.path.join(parent, name), folder)] = f.read()
    return found


@unittest.skipUnless(shutil.which('openssl'), 'openssl is missing')
class SignerTest(unittest.TestCase):
    def test_the_signer_among_the_certificates(self):
        with tempfile.TemporaryDirectory() as folder:
            openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'ca.key', '-out', 'ca.pem',
                    '-days', '2', '-subj', '/CN=Throwaway CA', cwd=folder)
            openssl('req', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'signer.key', '-out', 'signer.csr',
                    '-utf8', '-subj', '/O=Tests/CN=%s' % PUBLISHER, cwd=folder)
            openssl('x509', '-req', '-in', 'signer.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key',
                    '-set_serial', '7', '-days', '2', '-out', 'signer.pem', cwd=folder)
            with open(os.path.join(folder, 'data'), 'wb') as f:
                f.write(b'signed')
            # The authority's certificate comes first in the signature.
            openssl('smime', '-sign', '-nodetach', '-binary', '-in', 'data', '-signer', 'signer.pem',
                    '-inkey', 'signer.key', '-certfile', 'ca.pem', '-outform', 'PEM', '-out', 'data.p7',
                    cwd=folder)
            openssl('x509', '-in', 'signer.pem', '-outform', 'DER', '-out', 'signer.der', cwd=folder)
            with open(os.path.join(folder, 'signer.der'), 'rb') as f:
                expected = hashlib.sha256(f.read()).hexdigest()
            with open(os.path.join(folder, 'data.p7'), encoding='ascii') as f:
                self.assertEqual(signatures.signer(f.read()), (expected, PUBLISHER))
        with self.assertRaises(signatures.Refused):
            signatures.signer('-----BEGIN PKCS7-----\nMAA=\n-----END PKCS7-----\n')


class ZipTest(unittest.TestCase):
    MEMBERS = [('orvendel.exe', b'MZ unsigned'), ('说明.txt', '\ufeff说明\r\n'.encode()), ('LICENSE.txt', b'GPL')]

    def test_only_the_exe_changes(self):
        packed = signatures.make_release_zip.zip_bytes(self.MEMBERS, 1765000000)
        signed = signatures.zip_with_exe(packed, b'MZ signed')
        self.assertNotEqual(signed, packed)
        self.assertEqual(signatures.zip_with_exe(signed, b'MZ unsigned'), packed)
        with zipfile.ZipFile(io.BytesIO(signed)) as archive:
            self.assertEqual(archive.read('orvendel.exe'), b'MZ signed')
            self.assertEqual([i.date_time for i in archive.infolist()],
                             [i.date_time for i in zipfile.ZipFile(io.BytesIO(packed)).infolist()])

    def test_a_zip_packed_otherwise_is_refused(self):
        out = io.BytesIO()
        with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as archive:
            archive.writestr('orvendel.exe', b'MZ unsigned')
        with self.assertRaisesRegex(signatures.Refused, 'not as make-release-zip packs it'):
            signatures.zip_with_exe(out.getvalue(), b'MZ signed')


class AttachTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        self.release = self.make_release(VERSION, b'')

    def make_release(self, version, change):
        release = os.path.join(self.folder, 'release-' + version + change.hex())
        loader = signatures.make_release_zip
        names = []
        for processor in loader.WINDOWS_NAMES:
            name = loader.release_name(version, processor)
            exe = b'MZ the exe of ' + processor.encode() + change
            os.makedirs(os.path.join(release, name))
            with open(os.path.join(release, name, 'orvendel.exe'), 'wb') as f:
                f.write(exe)
            with open(os.path.join(release, name + '.zip'), 'wb') as f:
                f.write(loader.zip_bytes([('orvendel.exe', exe)], 1765000000))
            names += [name + '.zip', name + '/orvendel.exe']
        record = 'orvendel-%s.buildinfo' % version
        signatures.buildinfo.write(os.path.join(release, record), version, 'c', 1765000000, [], [], [],
                                   release, names)
        loader.write_sums(release, names + [record])
        return release

    def bundle(self, release, members=None):
        """A bundle whose record names the exes of release, unsigned."""
        version = signatures.release_version(release)[1]
        exes = signatures.release_exes(release, version)
        unsigned = [('%s/orvendel.exe' % name, signatures.read_file(os.path.join(release, name, 'orvendel.exe')))
                    for name in exes]
        record = signatures.write_record(version, PUBLISHER, '0' * 64, [], unsigned, unsigned)
        if members is None:
            members = [(signatures.record_name(version), record.encode())]
            members += [(signatures.signature_member(name), b'-----BEGIN PKCS7-----\n') for name in exes]
        path = os.path.join(self.folder, 'bundle-%d.tar' % len(os.listdir(self.folder)))
        with open(path, 'wb') as f:
            f.write(signatures.tar_bytes(members, 0))
        return path

    def refused(self, bundle, said):
        before = state(self.release)
        result = subprocess.run([sys.executable, SCRIPT, 'attach', bundle, self.release],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        for name in NAMES:
            self.assertIn('%s/orvendel.exe: %s' % (name, said), result.stderr)
        self.assertEqual(state(self.release), before)

    def test_a_bundle_for_changed_exes(self):
        self.refused(self.bundle(self.make_release(VERSION, b'!')), 'not the exe the signature was made for')

    def test_a_bundle_for_another_version(self):
        self.refused(self.bundle(self.make_release('9.9.8', b'')), 'the bundle holds no signature for it')

    def test_a_bundle_holding_more_than_files(self):
        out = io.BytesIO()
        with tarfile.open(fileobj=out, mode='w') as tar:
            link = tarfile.TarInfo('orvendel-9.9.9.signing')
            link.type, link.linkname = tarfile.SYMTYPE, '/etc/passwd'
            tar.addfile(link)
        path = os.path.join(self.folder, 'link.tar')
        with open(path, 'wb') as f:
            f.write(out.getvalue())
        before = state(self.release)
        with self.assertRaisesRegex(signatures.Refused, 'which no signature bundle holds'):
            signatures.attach(path, self.release)
        self.assertEqual(state(self.release), before)


if __name__ == '__main__':
    unittest.main()
