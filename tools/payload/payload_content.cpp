/*
 * Builds demo installer content in memory and returns each piece as a byte vector; nothing here
 * reads or writes files. Pseudo-random data comes from a small generator created anew in each
 * call, so no state carries over and equal arguments give equal bytes. The PDF is assembled front
 * to back because its table needs the byte offsets of what precedes it. The German texts, registry
 * data and setup list are UTF-8 strings that all pass through one converter for encoding and line
 * ends.
 */
#include "payload_content.h"

#include <cstdio>
#include <stdexcept>

namespace payload {

namespace {

// A fixed linear congruential generator: the payload must be the same on every build.
class TRandom {
   public:
    // The odd multiplier keeps distinct 32-bit seeds distinct after wrapping; seed 0 starts at
    // state 1.
    explicit TRandom(unsigned seed) : State(seed * 2654435761u + 1u) {}
    std::uint32_t Next() {
        State = State * 1664525u + 1013904223u;
        // The low bits of a power-of-two generator have very short cycles, so they are dropped,
        // leaving values below 2^24.
        return State >> 8;
    }

   private:
    std::uint32_t State;
};

TBytes Bytes(const std::string& text) { return TBytes(text.begin(), text.end()); }

}  // namespace

TBytes SampleContent(unsigned seed, std::size_t size) {
    static const char* const words[] = {"Brivante", "gallery", "catalog", "symbol",  "toolbox", "viewer",
                                        "image",    "layer",   "scan",    "page",    "export",  "render",
                                        "Datei",    "Ordner",  "Seite",   "Vorlage", "Farbe",   "Druck"};
    TRandom random(seed);
    std::string text;
    text.reserve(size + 64);
    // Each pass adds at most 33 characters, so the text overshoots by at most 32 and stays within
    // the reserved 64.
    while (text.size() < size) {
        const std::uint32_t r = random.Next();
        if (r % 7 == 0) {
            char record[48];
            std::snprintf(record, sizeof record, "\r\nrecord %05u offset 0x%08X ", r % 4096, r);
            text += record;
        } else {
            text += words[r % (sizeof words / sizeof words[0])];
            text += ' ';
        }
    }
    // Cuts the overshoot to the exact size, possibly in the middle of a word or record.
    text.resize(size);
    return Bytes(text);
}

TBytes Filler(unsigned seed, std::size_t size) {
    TRandom random(seed);
    TBytes bytes(size);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random.Next());
    return bytes;
}

TBytes GuidePdf() {
    const std::string stream =
        "BT /F1 18 Tf 72 720 Td (Brivante 12 - Gallery Guide) Tj ET\n"
        "BT /F1 11 Tf 72 690 Td (Demo payload of the setup bootstrapper.) Tj ET\n";
    // Position fixes the object number: entry 0 becomes "1 0 obj". The references inside, such as
    // "2 0 R", are written by hand, so reordering or inserting entries means renumbering them and
    // /Root.
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    // The four bytes above 127 in the second line mark the file as binary for tools that guess the
    // type.
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < std::size(objects); ++i) {
        // Must be taken before the object is appended. The header is 15 bytes long, so object 1 is
        // recorded at offset 15.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // Entry 0 is the head of the free list, so five objects give a count of 6, as in /Size below.
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char entry[24];
        // Cross-reference entries must be exactly 20 bytes; the space before the newline makes up
        // the two-byte line end.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return Bytes(pdf);
}

TBytes Windows1252Lines(const std::string& utf8) {
    TBytes out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for ASCII below
        // without this cast.
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '\n') {
            out.push_back('\r');
            out.push_back('\n');
        } else if (c < 0x80) {
            out.push_back(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            // Two-byte sequences of U+0080..U+00FF; Windows-1252 agrees with Latin-1 from U+00A0 on.
            out.push_back(
                static_cast<std::uint8_t>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F)));
        } else {
            // Reached for any other lead byte, and for 0xC2 or 0xC3 as the last byte of the input.
            throw std::invalid_argument("text outside the Latin-1 range");
        }
    }
    return out;
}

// One literal is split after \x9F because a hex escape takes in every hex digit that follows,
// including the "e" of "en".
TBytes NotesText() {
    return Windows1252Lines(
        "Brivante 12 - Liesmich\n"
        "=========================\n"
        "\n"
        "Willkommen bei Brivante 12!\n"
        "\n"
        "Diese Datei enth\xC3\xA4lt wichtige Hinweise zur Installation.\n"
        "\n"
        "1. Schlie\xC3\x9F"
        "en Sie alle laufenden Programme, bevor Sie die Installation starten.\n"
        "2. F\xC3\xBCr die Installation sind Administratorrechte n\xC3\xB6tig.\n"
        "3. Die Galerie und der Katalog ben\xC3\xB6tigen etwa 200 MB freien Speicherplatz.\n"
        "\n"
        "Bei Fragen wenden Sie sich bitte an unseren Kundendienst.\n"
        "Viel Freude mit Brivante 12 w\xC3\xBCnscht Ihnen Ihr Quenmarix-Team.\n");
}

TBytes TermsText() {
    return Windows1252Lines(
        "Lizenzbedingungen f\xC3\xBCr Brivante 12\n"
        "\n"
        "\xC2\xA7 1 Gegenstand\n"
        "Diese Bedingungen gelten f\xC3\xBCr die Nutzung der Software Brivante 12.\n"
        "\n"
        "\xC2\xA7 2 Nutzungsrecht\n"
        "Sie d\xC3\xBCrfen die Software auf einem Rechner installieren und nutzen.\n"
        "Eine Weitergabe an Dritte ist nur mit schriftlicher Zustimmung erlaubt.\n"
        "\n"
        "\xC2\xA7 3 Gew\xC3\xA4hrleistung\n"
        "Die Software wird so geliefert, wie sie ist. M\xC3\xA4ngel melden Sie bitte\n"
        "innerhalb von 14 Tagen nach dem Kauf.\n"
        "\n"
        "\xC2\xA7 4 Schlussbestimmungen\n"
        "Sollte eine Bestimmung unwirksam sein, bleiben die \xC3\xBC"
        "brigen davon unber\xC3\xBChrt.\n");
}

TBytes RegistryData() {
    return Windows1252Lines(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quenmarix\\Brivante\\12.0]\n"
        "InstallDir=C:\\Program Files\\Quenmarix\\Brivante 12\n"
        "Version=12.0.0.0\n"
        "Language=1031\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quenmarix\\Brivante\\12.0\\Gallery]\n"
        "Path=C:\\Program Files\\Quenmarix\\Brivante 12\\Gallery\n"
        "Items=1200\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Quenmarix\\Brivante\\12.0\\Settings]\n"
        "FirstRun=1\n"
        "Units=mm\n");
}

// Lines keep the order of the vector; an empty one leaves just the section header. Names are
// converted too, so one outside Latin-1 makes the call throw.
TBytes SetupList(const std::vector<TListedMember>& members) {
    std::string text = "[Files]\n";
    for (const TListedMember& member : members) text += member.StoredName + "=" + member.InstalledName + "\n";
    return Windows1252Lines(text);
}

}  // namespace payload
