#pragma once

#include <string>
#include <utility>
#include <vector>

// An INI file shared with the Windows build of this program and edited by hand, read
// and written with the rules of the Windows profile API. Texts here are UTF-8.
//
// Encoding: a file that starts with a byte-order mark is UTF-8 (EF BB BF), UTF-16LE
// (FF FE) or UTF-16BE (FE FF) and is written back in that encoding with its mark; any
// other file, and a new one, is code page 936 (see CodePage936.h).
// Lines end in CR LF, LF or a lone CR; added lines take the line end of the file's
// first line (CR LF in a new file). Lines not written keep their bytes and line ends.
// A "[name]" line starts a section; a "[" line without "]" is an ordinary line.
// "key=value" and a bare "key" line are entries of the section above them. Section and
// key names match without regard to case; the first section and the first entry of a
// name count. Missing file, section or key, and a bare key, read as the empty text.
// Only a regular file, or a link to one, is ever opened: any other path reads as
// missing and is never written.

// The value with blanks around it and one pair of enclosing quotes dropped.
std::string ReadProfileString(const std::string& path, const std::string& section, const std::string& key);

// The values of several keys of one section from a single read of the file, in the
// order of the keys.
std::vector<std::string> ReadProfileStrings(const std::string& path, const std::string& section,
                                            const std::vector<std::string>& keys);

// Sets every key to its value in one atomic replace of the whole file (temporary file
// and rename), so the file is always all old or all new. An existing key's line
// becomes "key=value" (a bare key line too); a new key goes after the section's last
// entry, a new section at the end of the file.
// A value reads back as written: one that starts or ends with a blank, or is enclosed in
// a pair of quotes, is written inside double quotes. A value never makes a line: each
// line break in it (CR LF, CR or LF) is written as one blank.
// False, leaving the file as it was, when the path is not a regular file, the file is
// read-only or unreadable, a name would not read back (empty, with a line break, a key
// with "=" or starting with "[", a section with "]") or the replace failed (a full disk
// included); the reason, in the seller's words, in problem.
bool WriteProfileStrings(const std::string& path, const std::string& section,
                         const std::vector<std::pair<std::string, std::string>>& entries,
                         std::string* problem = nullptr);

// WriteProfileStrings with one key.
bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);

// A short reason in Chinese ("是管道，不是普通文件") when the path exists but is not a
// regular file or a link to one, so that it is read as missing and never written;
// empty otherwise.
std::string ProfileFileProblem(const std::string& path);
