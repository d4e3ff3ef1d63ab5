// The settings file: any file, one key written, then read back. The key reads back
// as written (its line breaks as blanks) and every other line stays byte for byte.
//
// Input: the section, the key and the value on the first three lines; the file's
// bytes after them.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <string_view>

#include "FuzzSupport.h"
#include "base/ProfileFile.h"
#include "base/ProgramSettings.h"
#include "base/TextCodec.h"

namespace {

// The file as the reader sees it: a byte-order mark, the text as code units (one
// byte each without a mark or after the UTF-8 one, two bytes each after a UTF-16
// one), and the odd last byte of a UTF-16 file.
struct Units {
    std::string mark;
    std::u16string text;
    std::string tail;
    bool utf16 = false;
};

Units ToUnits(const std::string& bytes)
{
    Units units;
    const bool le = bytes.starts_with("\xFF\xFE");
    const bool be = bytes.starts_with("\xFE\xFF");
    units.utf16 = le || be;
    units.mark = bytes.substr(0, units.utf16 ? 2 : bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0);
    const std::size_t unit = units.utf16 ? 2 : 1;
    const std::size_t end = bytes.size() - (bytes.size() - units.mark.size()) % unit;
    units.tail = bytes.substr(end);
    for (std::size_t at = units.mark.size(); at < end; at += unit) {
        const auto byte = [&](std::size_t i) { return static_cast<char16_t>(static_cast<unsigned char>(bytes[i])); };
        units.text += !units.utf16 ? byte(at) : le ? char16_t(byte(at) | byte(at + 1) << 8)
                                                    : char16_t(byte(at) << 8 | byte(at + 1));
    }
    return units;
}

// A line's text in the file's encoding, as code units.
std::u16string Encoded(const std::string& text, const Units& file)
{
    if (file.utf16)
        return ToQt(text).toStdU16String();
    const std::string bytes = file.mark.empty() ? ToGb18030(text).toStdString() : text;
    std::u16string units;
    for (const char c : bytes)
        units += static_cast<char16_t>(static_cast<unsigned char>(c));
    return units;
}

// A line of the file as offsets: its body is [start, bodyEnd), its line end
// ("\n", "\r\n", a lone "\r" or none) [bodyEnd, end).
struct Line {
    std::size_t start;
    std::size_t bodyEnd;
    std::size_t end;
};

// The file's lines the way the profile reader cuts them.
std::vector<Line> Lines(std::u16string_view bytes)
{
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t brk = bytes.find_first_of(u"\r\n", at);
        if (brk == std::u16string_view::npos) {
            lines.push_back({at, bytes.size(), bytes.size()});
            break;
        }
        const bool crlf = bytes[brk] == u'\r' && brk + 1 < bytes.size() && bytes[brk + 1] == u'\n';
        lines.push_back({at, brk, brk + (crlf ? 2 : 1)});
        at = lines.back().end;
    }
    return lines;
}

std::u16string_view Body(std::u16string_view bytes, const Line& line)
{
    return bytes.substr(line.start, line.bodyEnd - line.start);
}

// Whether `before` equals `after` once the line end the writer may add to an
// unterminated last line is taken off again.
bool SameButAnAddedLineEnd(std::u16string_view before, std::u16string_view after)
{
    if (before == after)
        return true;
    if (before.ends_with(u'\n') || before.ends_with(u'\r'))
        return false;
    for (const std::u16string_view end : {u"\n", u"\r\n", u"\r"})
        if (after.ends_with(end) && after.substr(0, after.size() - end.size()) == before)
            return true;
    return false;
}

// Whether the new file is the old one with line j's body replaced by the entry, or
// the entry's line put in at j (after a new "[section]" line when the file had
// none), everything else byte for byte.
bool OnlyTheEntryChanged(std::u16string_view before, std::u16string_view after, const std::vector<Line>& lines,
                         std::size_t j, std::u16string_view sectionLine)
{
    const std::u16string_view head = after.substr(0, lines[j].start);
    const std::u16string_view tail = after.substr(lines[j].bodyEnd); // the entry's line end and the rest
    const std::u16string_view rest = after.substr(lines[j].end);
    // Replaced: the old line between head and tail is one line's body.
    if (before.size() >= head.size() + tail.size() && before.starts_with(head) && before.ends_with(tail) &&
        before.substr(head.size(), before.size() - head.size() - tail.size()).find_first_of(u"\r\n") ==
            std::u16string_view::npos)
        return true;
    // Inserted after a line, or appended at the end.
    if (rest.empty() ? SameButAnAddedLineEnd(before, head)
                     : before.size() == head.size() + rest.size() && before.starts_with(head) && before.ends_with(rest))
        return true;
    // Appended with its section.
    return j >= 1 && rest.empty() && Body(after, lines[j - 1]) == sectionLine &&
           SameButAnAddedLineEnd(before, after.substr(0, lines[j - 1].start));
}

bool HasBlankEdge(const std::string& text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return !text.empty() && (blank(text.front()) || blank(text.back()));
}

bool HasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

// The names the writer takes: no line break, no blank at either end (names are
// trimmed), no "=" in a key, a key that does not read as a section, and no "]" byte
// in a section's file form (the reader looks for that byte, also where it is the
// second byte of a character such as 罬, C1 5D: such a section is never found again).
// Any value is taken.
bool WritableNames(const std::string& section, const std::string& key)
{
    return !section.empty() && !key.empty() && !HasLineBreak(section) && !HasLineBreak(key) &&
           !HasBlankEdge(section) && !HasBlankEdge(key) && !ToGb18030(section).contains(']') &&
           key.find('=') == std::string::npos && key.front() != '[';
}

// A value keeps one line in the file: each line break (CR LF, CR or LF) becomes a blank.
std::string OnOneLine(const std::string& value)
{
    std::string line;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
            continue;
        line += (value[i] == '\r' || value[i] == '\n') ? ' ' : value[i];
    }
    return line;
}

// Valid UTF-8, as every text of the program is.
std::string AsText(const std::string& bytes)
{
    return FromQt(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QTemporaryDir* Folder()
{
    static QTemporaryDir folder;
    return &folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzFields fields = SplitFields(data, size, 3);
    const std::string section = AsText(fields.lines[0]);
    const std::string key = AsText(fields.lines[1]);
    const std::string written = AsText(fields.lines[2]);
    const std::string value = OnOneLine(written);
    const std::string& before = fields.rest;
    if (!WritableNames(section, key))
        return 0;

    const QString path = Folder()->filePath("cfg.ini");
    const std::string pathText = FromQt(path);
    QFile::remove(path);
    if (!before.empty()) {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(before.data(), static_cast<qint64>(before.size())) ==
                                                          static_cast<qint64>(before.size()),
                   "cannot write the test file");
    }
    FUZZ_CHECK(WriteProfileString(pathText, section, key, written), "the write failed");
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly), "the written file cannot be read");
    const std::string after = file.readAll().toStdString();
    auto context = [&] {
        return "section " + Quoted(section) + " key " + Quoted(key) + " value " + Quoted(written) +
               "\nbefore " + Quoted(before) + "\nafter  " + Quoted(after);
    };

    FUZZ_CHECK(ReadProfileString(pathText, section, key) == value, "the key does not read back\n" + context());

    // The file keeps its mark, encoding and odd last byte.
    const Units old = ToUnits(before);
    const Units now = ToUnits(after);
    FUZZ_CHECK(before.empty() || (now.mark == old.mark && now.tail == old.tail), "the encoding changed\n" + context());

    // The writer quotes a value that would otherwise lose blanks or quotes at its ends.
    const std::u16string entry = Encoded(key + "=" + value, now);
    const std::u16string quoted = Encoded(key + "=\"" + value + "\"", now);
    const std::u16string sectionLine = Encoded("[" + section + "]", now);
    const std::vector<Line> lines = Lines(now.text);
    bool kept = false;
    for (std::size_t j = 0; j < lines.size() && !kept; ++j)
        kept = (Body(now.text, lines[j]) == entry || Body(now.text, lines[j]) == quoted) &&
               OnlyTheEntryChanged(old.text, now.text, lines, j, sectionLine);
    FUZZ_CHECK(kept, "other lines changed\n" + context());
    // Whatever the file holds, the finder reads 1 to 10 pages per source.
    const int pages = ProgramSettings(pathText).FindPages();
    FUZZ_CHECK(pages >= 1 && pages <= 10, "pages out of range: " + std::to_string(pages));
    // Whatever the file holds, the run's choice of complaint image is one of the two.
    const EvidenceUse use = ProgramSettings(pathText).RunEvidence();
    FUZZ_CHECK(use == EvidenceUse::PerLink || use == EvidenceUse::Common, "evidence choice out of range");
    return 0;
}
