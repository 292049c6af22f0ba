#!/usr/bin/env python3
"""veilora.exe as a stranger reads it on Linux: the resources through
wrestool and icotool, the manifest as XML, the version resource's tree, and
the PE header's subsystem.

Environment: VEILORA_EXE (the program), VEILORA_IDENTITY (the generated
identity header, the one source of the names and the version)."""
import os
import re
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

EXE = os.environ["VEILORA_EXE"]


def identity():
    with open(os.environ["VEILORA_IDENTITY"], encoding="utf-8") as f:
        text = f.read()
    return dict(re.findall(r'#define (VEILORA_\w+) "?([^"\n]*)"?', text))


def wrestool(*args):
    return subprocess.run(["wrestool", *args, EXE], check=True, capture_output=True).stdout


def version_tree(data, at=0):
    """One VS_VERSIONINFO node: (key, value bytes, children), and its end."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    pos = at + 6
    key_end = pos
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[pos:key_end].decode("utf-16-le")
    pos = (key_end + 2 + 3) & ~3
    size = value_length * 2 if kind == 1 else value_length
    value = data[pos:pos + size]
    pos = (pos + size + 3) & ~3
    children = []
    while pos < end:
        child, pos = version_tree(data, pos)
        children.append(child)
        pos = (pos + 3) & ~3
    return (key, kind, value, children), end


def child(node, key):
    for c in node[3]:
        if c[0] == key:
            return c
    raise AssertionError(f"no {key!r} under {node[0]!r}: {[c[0] for c in node[3]]}")


class ExeResourcesTest(unittest.TestCase):
    def test_resource_directory(self):
        listing = wrestool("-l").decode()
        self.assertRegex(listing, r"--type=14 --name=32512 ")
        self.assertRegex(listing, r"--type=16 --name=1 ")
        self.assertRegex(listing, r"--type=24 --name=1 ")
        self.assertEqual(len(re.findall(r"--type=14 ", listing)), 1, "one icon group")

    def test_icon_group_is_seven_png_sizes(self):
        with tempfile.TemporaryDirectory() as tmp:
            ico = os.path.join(tmp, "group.ico")
            wrestool("-x", "-t14", "-n32512", "-o", ico)
            listing = subprocess.run(["icotool", "-l", ico], check=True, capture_output=True, text=True).stdout
            sizes = [int(w) for w, h in re.findall(r"--width=(\d+) --height=(\1)", listing)]
            self.assertEqual(sizes, [16, 24, 32, 48, 64, 128, 256], listing)
            self.assertEqual(listing.count("--bit-depth=32"), 7, listing)
            with open(ico, "rb") as f:
                data = f.read()
        _, kind, count = struct.unpack_from("<HHH", data, 0)
        self.assertEqual((kind, count), (1, 7))
        for i in range(count):
            width, height, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
            image = data[offset:offset + size]
            self.assertEqual(image[:8], b"\x89PNG\r\n\x1a\n", f"entry {i} is not PNG")
            png_width, png_height = struct.unpack_from(">II", image, 16)
            self.assertEqual((png_width, png_height), (width or 256, height or 256))

    def test_manifest(self):
        root = ET.fromstring(wrestool("-x", "-t24", "-n1", "--raw"))
        v1 = "{urn:schemas-microsoft-com:asm.v1}"
        v3 = "{urn:schemas-microsoft-com:asm.v3}"
        ids = root.findall(f"{v1}dependency/{v1}dependentAssembly/{v1}assemblyIdentity")
        self.assertEqual(len(ids), 1)
        self.assertEqual(
            {k: ids[0].get(k) for k in ("type", "name", "version", "processorArchitecture", "publicKeyToken", "language")},
            {"type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
             "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*"})
        settings = root.find(f"{v3}application/{v3}windowsSettings")
        self.assertEqual(settings.find("{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness").text,
                         "PerMonitorV2")
        self.assertEqual(settings.find("{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware").text,
                         "true/pm")
        level = root.find(f"{v3}trustInfo/{v3}security/{v3}requestedPrivileges/{v3}requestedExecutionLevel")
        self.assertEqual((level.get("level"), level.get("uiAccess")), ("asInvoker", "false"))

    def test_version_resource(self):
        ident = identity()
        info, _ = version_tree(wrestool("-x", "-t16", "-n1", "--raw"))
        self.assertEqual(info[0], "VS_VERSION_INFO")
        (signature, _, file_ms, file_ls, product_ms, product_ls, _, _, file_os, file_type) = struct.unpack_from(
            "<IIIIIIIIII", info[2])
        self.assertEqual(signature, 0xFEEF04BD)
        major, minor, patch = (int(ident[f"VEILORA_VERSION_{p}"]) for p in ("MAJOR", "MINOR", "PATCH"))
        self.assertEqual((file_ms, file_ls), (major << 16 | minor, patch << 16))
        self.assertEqual((product_ms, product_ls), (major << 16 | minor, patch << 16))
        self.assertEqual(file_os, 0x00040004, "VOS_NT_WINDOWS32")
        self.assertEqual(file_type, 1, "VFT_APP")

        table = child(child(info, "StringFileInfo"), "000004b0")
        strings = {c[0]: c[2].decode("utf-16-le").rstrip("\0") for c in table[3]}
        self.assertEqual(strings, {
            "CompanyName": ident["VEILORA_COMPANY"], "FileDescription": ident["VEILORA_PRODUCT_NAME"],
            "FileVersion": ident["VEILORA_VERSION"], "ProductName": ident["VEILORA_PRODUCT_NAME"],
            "ProductVersion": ident["VEILORA_VERSION"]})
        self.assertEqual(child(child(info, "VarFileInfo"), "Translation")[2], struct.pack("<HH", 0x0000, 0x04B0))

    def test_gui_program_without_console(self):
        with open(EXE, "rb") as f:
            data = f.read(4096)
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        self.assertEqual(data[pe:pe + 4], b"PE\0\0")
        magic = struct.unpack_from("<H", data, pe + 24)[0]
        self.assertEqual(magic, 0x20B, "PE32+")
        subsystem = struct.unpack_from("<H", data, pe + 24 + 68)[0]
        self.assertEqual(subsystem, 2, "IMAGE_SUBSYSTEM_WINDOWS_GUI")


if __name__ == "__main__":
    unittest.main()
