#!/usr/bin/python3
"""Checks a built bootstrapper image from outside, with a PE reader: machine and
subsystem, every resource (types, names, languages, sizes and bytes of the
payload, the manifest's bytes, the string table's texts), and
that it is the image as shipped: stripped (no debug section, no symbol table, no
BUILD_PATH in it outside the payload), no link time stamp, a correct PE
checksum and, when it is signed, the certificate table at its end. Its imports
and load configuration are check_load_time_imports.py's.

check_image.py IMAGE PAYLOAD_DIR ROWS_FILE MANIFEST [BUILD_PATH...]
"""
import os
import re
import sys

import pefile

MACHINE_I386 = 0x14C
SUBSYSTEM_WINDOWS_GUI = 2
IMAGE_DIRECTORY_ENTRY_SECURITY = 4
IMAGE_DIRECTORY_ENTRY_DEBUG = 6
COFF_SYMBOL_SIZE = 18
RT_STRING = 6
RT_MANIFEST = 24
LANG_NEUTRAL = 0
LANG_GERMAN_GERMANY = 1031
TEXTS = {
    61441: "Kann Datei %s nicht erstellen",
    61444: "Stream-Write-Fehler ",
    61450: "Ressource %s nicht gefunden",
    65415: "Speicher reicht nicht aus",
    65438: "Exception %s im Modul %s bei %p.\n%s%s",
    65439: "Anwendungsfehler",
}

problems = []


def expect(condition, message):
    if not condition:
        problems.append(message)


def entry_name(entry):
    return str(entry.name) if entry.name is not None else entry.id


def leaves(pe, type_entry):
    """(name, language, data entry) of every resource of one type."""
    for name_entry in type_entry.directory.entries:
        for lang_entry in name_entry.directory.entries:
            yield entry_name(name_entry), lang_entry.id, lang_entry.data.struct


def data_of(pe, struct):
    return pe.get_data(struct.OffsetToData, struct.Size)


def string_table(pe, type_entry):
    """id -> (language, text) of every string; block B holds ids 16*(B-1) .. 16*(B-1)+15,
    each stored as a 16-bit length and that many UTF-16 units."""
    texts = {}
    for block, language, struct in leaves(pe, type_entry):
        data = data_of(pe, struct)
        pos = 0
        for index in range(16):
            length = int.from_bytes(data[pos:pos + 2], "little")
            pos += 2
            if length:
                texts[(block - 1) * 16 + index] = (language, data[pos:pos + 2 * length].decode("utf-16-le"))
            pos += 2 * length
    return texts


def section_name(pe, section):
    """The section's name; a long name "/N" is at offset N of the COFF string table."""
    name = section.Name.rstrip(b"\0").decode("latin-1")
    if name.startswith("/") and name[1:].isdigit():
        table = pe.FILE_HEADER.PointerToSymbolTable + COFF_SYMBOL_SIZE * pe.FILE_HEADER.NumberOfSymbols
        start = table + int(name[1:])
        end = pe.__data__.find(b"\0", start)
        if pe.FILE_HEADER.PointerToSymbolTable and end > start:
            name = pe.__data__[start:end].decode("latin-1")
    return name


def path_forms(path):
    """The ways a build folder can appear in the image: as written, as Wine's
    drive Z: path, in the ANSI code page and in UTF-16."""
    forms = set()
    for text in (path, "Z:" + path.replace("/", "\\")):
        forms.add(text.encode("utf-8"))
        forms.add(text.encode("utf-16-le"))
    return forms


def check_shipped(pe, build_paths, payload_structs):
    """Stripped, without a link time stamp, with a correct checksum, no build path."""
    names = [section_name(pe, section) for section in pe.sections]
    debug = [name for name in names if name.startswith(".debug") or name.startswith(".zdebug")]
    expect(not debug, "debug sections %s" % debug)
    expect(pe.FILE_HEADER.NumberOfSymbols == 0, "a symbol table of %d symbols" % pe.FILE_HEADER.NumberOfSymbols)
    debug_dir = pe.OPTIONAL_HEADER.DATA_DIRECTORY[IMAGE_DIRECTORY_ENTRY_DEBUG]
    expect(debug_dir.VirtualAddress == 0 and debug_dir.Size == 0, "a debug directory")
    expect(pe.FILE_HEADER.TimeDateStamp == 0, "a link time stamp 0x%x" % pe.FILE_HEADER.TimeDateStamp)
    expect(pe.OPTIONAL_HEADER.CheckSum == pe.generate_checksum(),
           "PE checksum 0x%x, computed 0x%x" % (pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum()))
    data = bytearray(pe.__data__)
    security = pe.OPTIONAL_HEADER.DATA_DIRECTORY[IMAGE_DIRECTORY_ENTRY_SECURITY]
    if security.Size:
        # The "address" of the certificate table is a file offset; it must be the file's last bytes.
        expect(security.VirtualAddress % 8 == 0 and security.VirtualAddress + security.Size == len(data),
               "the certificate table (0x%x, %d bytes) is not 8-byte aligned at the end of the file (%d bytes)" %
               (security.VirtualAddress, security.Size, len(data)))
    # The payload is the vendor's: whatever it holds is not looked at.
    for struct in payload_structs:
        start = pe.get_offset_from_rva(struct.OffsetToData)
        data[start:start + struct.Size] = bytes(struct.Size)
    for path in build_paths:
        if path.rstrip("/"):
            for form in path_forms(path.rstrip("/")):
                expect(form not in data, "the image holds the build path %r" % form)


def main(image, payload_dir, rows_file, manifest_file, *build_paths):
    pe = pefile.PE(image)
    expect(pe.FILE_HEADER.Machine == MACHINE_I386, "machine 0x%x, not i386" % pe.FILE_HEADER.Machine)
    expect(pe.OPTIONAL_HEADER.Subsystem == SUBSYSTEM_WINDOWS_GUI,
           "subsystem %d, not the graphical one" % pe.OPTIONAL_HEADER.Subsystem)

    types = {entry_name(t): t for t in pe.DIRECTORY_ENTRY_RESOURCE.entries}
    expect(set(types) == {"FILE", RT_STRING, RT_MANIFEST},
           "resource types %s, expected FILE, string table and manifest only" % sorted(map(str, types)))
    for type_entry in types.values():
        for name, language, struct in leaves(pe, type_entry):
            expect(struct.CodePage == 0, "resource %s has code page %d" % (name, struct.CodePage))
            expect(struct.OffsetToData % 4 == 0, "the data of resource %s is not 4-byte aligned" % name)

    rows = re.findall(r'^PAYLOAD_ROW\("Test(\d+)", "([^"]+)"\)$', open(rows_file).read(), re.M)
    expect(len(rows) == 23, "the rows file has %d rows" % len(rows))
    payload = {"TEST%s" % number: name for number, name in rows}
    found = {}
    payload_structs = []
    for name, language, struct in leaves(pe, types.get("FILE")) if "FILE" in types else []:
        expect(language == LANG_NEUTRAL, "%s has language %d, not neutral" % (name, language))
        found[name] = data_of(pe, struct)
        payload_structs.append(struct)
    expect(set(found) == set(payload), "FILE resources %s, expected TEST1 to TEST23" % sorted(found))
    for resource, file_name in payload.items():
        if resource in found:
            with open(os.path.join(payload_dir, file_name), "rb") as f:
                expected = f.read()
            expect(found[resource] == expected, "%s is not the bytes of %s (%d bytes, file %d)" %
                   (resource, file_name, len(found[resource]), len(expected)))

    manifests = list(leaves(pe, types[RT_MANIFEST])) if RT_MANIFEST in types else []
    expect([(n, l) for n, l, _ in manifests] == [(1, LANG_GERMAN_GERMANY)],
           "manifests %s, expected id 1 in language 1031" % [(n, l) for n, l, _ in manifests])
    if manifests:
        manifest = data_of(pe, manifests[0][2])
        with open(manifest_file, "rb") as f:
            expect(manifest == f.read(), "the manifest resource differs from %s" % manifest_file)
        expect(not manifest.startswith(b"\xef\xbb\xbf"), "the manifest has a byte-order mark")
        expect(all(b < 0x80 for b in manifest), "the manifest is not plain ASCII")
        expect(b"\n" not in manifest.replace(b"\r\n", b""), "the manifest has line ends other than CRLF")
        expect(not manifest.endswith(b"\n"), "the manifest ends with a line end")
        expect(b'level="requireAdministrator"' in manifest, "the manifest does not ask for administrator rights")

    texts = string_table(pe, types[RT_STRING]) if RT_STRING in types else {}
    expect(set(texts) == set(TEXTS), "string ids %s, expected %s" % (sorted(texts), sorted(TEXTS)))
    for number, text in TEXTS.items():
        if number in texts:
            expect(texts[number] == (LANG_NEUTRAL, text), "string %d is %r" % (number, texts[number]))

    check_shipped(pe, build_paths, payload_structs)

    for problem in problems:
        print("image check: %s: %s" % (image, problem))
    if not problems:
        signed = pe.OPTIONAL_HEADER.DATA_DIRECTORY[IMAGE_DIRECTORY_ENTRY_SECURITY].Size != 0
        print("image check: %s: ok (%d payload resources, %d texts, manifest %d bytes, stripped, %s)" %
              (image, len(found), len(texts), len(manifest), "signed" if signed else "unsigned"))
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
