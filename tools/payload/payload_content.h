// Generated content for the payload's files: real files of their kinds, of
// modest size, the same on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace payload {

using TBytes = std::vector<std::uint8_t>;

// Text-like data that compresses the way program files do: words, numbers and
// repeated records. `seed` makes each file's data its own.
TBytes SampleContent(unsigned seed, std::size_t size);

// Bytes that do not compress, for filling files to a given size.
TBytes Filler(unsigned seed, std::size_t size);

// A one-page PDF 1.4 document with a correct cross-reference table.
TBytes GuidePdf();

// German texts in Windows-1252 with CR LF line ends: a read-me and licence terms.
TBytes NotesText();
TBytes TermsText();

// INI-style registry data: key paths as section headers, name=value lines.
TBytes RegistryData();

// A payload member in the LZH format and the name it is installed under.
struct TListedMember {
    std::string StoredName;
    std::string InstalledName;
};

// The setup engine's list file, INI-style: a [Files] section with one line
// "stored name=installed name" per member.
TBytes SetupList(const std::vector<TListedMember>& members);

// UTF-8 text of the Latin-1 range to Windows-1252, with "\n" written as CR LF.
TBytes Windows1252Lines(const std::string& utf8);

}  // namespace payload
