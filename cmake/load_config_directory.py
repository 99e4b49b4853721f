#!/usr/bin/python3
"""Points a linked PE image's load configuration data directory at its
_load_config_used structure, as Microsoft's linker does; the GNU linker of
this toolchain leaves the entry empty. The size is the structure's own first
field. The image is written anew and renamed over the old one; the PE checksum
is left to the strip step after this one, which computes it. On failure no
image is left, so that the next build links again.

load_config_directory.py IMAGE NM
  IMAGE  the image as linked, with its symbol table
  NM     the toolchain's nm, which reads the symbol's address
"""
import os
import struct
import subprocess
import sys

LOAD_CONFIG_ENTRY = 10
SYMBOL = "__load_config_used"  # the C name _load_config_used with i386's leading underscore


def main(image, nm):
    def fail(text):
        if os.path.exists(image):
            os.remove(image)
        sys.exit("load_config_directory.py: %s; the image was removed" % text)

    run = subprocess.run([nm, image], capture_output=True, text=True)
    if run.returncode != 0:
        fail("%s %s: %s" % (nm, image, run.stderr.strip()))
    listing = run.stdout
    addresses = [int(line.split()[0], 16) for line in listing.splitlines()
                 if line.split()[-1:] == [SYMBOL] and len(line.split()) == 3]
    if len(addresses) != 1:
        fail("%s: %d definitions of %s" % (image, len(addresses), SYMBOL))
    data = bytearray(open(image, "rb").read())
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if data[header:header + 4] != b"PE\0\0":
        fail("%s is no PE image" % image)
    sections = struct.unpack_from("<H", data, header + 6)[0]
    optional_size = struct.unpack_from("<H", data, header + 20)[0]
    optional = header + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x10B:
        fail("%s is no 32-bit image" % image)
    image_base = struct.unpack_from("<I", data, optional + 28)[0]
    rva = addresses[0] - image_base
    offset = None
    table = optional + optional_size
    for index in range(sections):
        _, virtual_size, virtual_address, raw_size, raw_pointer = struct.unpack_from("<8sIIII", data, table + 40 * index)
        if virtual_address <= rva < virtual_address + min(virtual_size, raw_size):
            offset = raw_pointer + rva - virtual_address
    if offset is None:
        fail("%s: %s at RVA 0x%x lies in no section's file data" % (image, SYMBOL, rva))
    size = struct.unpack_from("<I", data, offset)[0]
    struct.pack_into("<II", data, optional + 96 + 8 * LOAD_CONFIG_ENTRY, rva, size)
    written = image + ".load-config"
    with open(written, "wb") as out:
        out.write(data)
    os.replace(written, image)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
