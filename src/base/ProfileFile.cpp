#include "base/ProfileFile.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <optional>

#include "base/CodePage936.h"
#include "base/FileReplacer.h"
#include "base/RegularFile.h"
#include "base/TextCodec.h"

namespace {

enum class Encoding { CodePage936, Utf8, Utf16Le, Utf16Be };

struct Line {
    QByteArray body;       // without its line end
    QByteArray terminator; // "\r\n", "\n", "\r" (in the file's encoding) or empty for an unterminated last line
};

struct Document {
    Encoding encoding = Encoding::CodePage936;
    QByteArray mark; // byte-order mark, written back first
    std::vector<Line> lines;
    QByteArray tail; // the odd last byte of a UTF-16 file, kept last so new lines stay aligned
};

qsizetype UnitSize(Encoding encoding)
{
    return (encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be) ? 2 : 1;
}

char16_t UnitAt(const QByteArray& bytes, qsizetype at, Encoding encoding)
{
    const auto byte = [&](qsizetype i) { return static_cast<char16_t>(static_cast<unsigned char>(bytes[i])); };
    switch (encoding) {
    case Encoding::Utf16Le:
        return static_cast<char16_t>(byte(at) | byte(at + 1) << 8);
    case Encoding::Utf16Be:
        return static_cast<char16_t>(byte(at) << 8 | byte(at + 1));
    default:
        return byte(at);
    }
}

constexpr auto ConverterFlags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

QStringConverter::Encoding QtEncoding(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf16Le:
        return QStringConverter::Utf16LE;
    case Encoding::Utf16Be:
        return QStringConverter::Utf16BE;
    default:
        return QStringConverter::Utf8;
    }
}

QString Decode(QByteArrayView bytes, Encoding encoding)
{
    if (encoding == Encoding::CodePage936)
        return FromCodePage936(bytes);
    QStringDecoder decoder(QtEncoding(encoding), ConverterFlags);
    return decoder.decode(bytes);
}

QByteArray Encode(const QString& text, Encoding encoding)
{
    if (encoding == Encoding::CodePage936)
        return ToCodePage936(text);
    QStringEncoder encoder(QtEncoding(encoding), ConverterFlags);
    return encoder.encode(text);
}

Document Parse(const QByteArray& bytes)
{
    Document doc;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        doc.encoding = Encoding::Utf8;
    else if (bytes.startsWith("\xFF\xFE"))
        doc.encoding = Encoding::Utf16Le;
    else if (bytes.startsWith("\xFE\xFF"))
        doc.encoding = Encoding::Utf16Be;
    doc.mark = bytes.left(doc.encoding == Encoding::Utf8 ? 3 : doc.encoding == Encoding::CodePage936 ? 0 : 2);

    const qsizetype unit = UnitSize(doc.encoding);
    const qsizetype end = bytes.size() - (bytes.size() - doc.mark.size()) % unit;
    doc.tail = bytes.mid(end);
    qsizetype start = doc.mark.size();
    for (qsizetype at = start; at < end; at += unit) {
        const char16_t c = UnitAt(bytes, at, doc.encoding);
        if (c != u'\n' && c != u'\r')
            continue;
        qsizetype length = unit;
        if (c == u'\r' && at + unit < end && UnitAt(bytes, at + unit, doc.encoding) == u'\n')
            length += unit;
        doc.lines.push_back({bytes.mid(start, at - start), bytes.mid(at, length)});
        at += length - unit;
        start = at + unit;
    }
    if (start < end)
        doc.lines.push_back({bytes.mid(start, end - start), {}});
    return doc;
}

QByteArray Serialize(const Document& doc)
{
    qsizetype size = doc.mark.size() + doc.tail.size();
    for (const Line& line : doc.lines)
        size += line.body.size() + line.terminator.size();
    QByteArray out;
    out.reserve(size);
    out += doc.mark;
    for (const Line& line : doc.lines) {
        out += line.body;
        out += line.terminator;
    }
    out += doc.tail;
    return out;
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString Trim(const QString& text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return text.sliced(b, e - b);
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// What one line is. Only the name part is decoded: values can be megabytes long.
struct Entry {
    enum Kind { Section, Key } kind = Key;
    QString name;
    qsizetype valueAt = -1; // byte offset of the value in the body; -1 for a bare key
};

Entry Classify(const Line& line, Encoding encoding)
{
    const qsizetype unit = UnitSize(encoding);
    const qsizetype units = line.body.size() / unit;
    qsizetype first = 0;
    while (first < units && IsBlank(QChar(UnitAt(line.body, first * unit, encoding))))
        ++first;
    if (first < units && UnitAt(line.body, first * unit, encoding) == u'[') {
        // "]" is searched in decoded text: in code page 936 its byte is also the second byte of some characters.
        const QString text = Trim(Decode(line.body, encoding));
        if (const qsizetype close = text.indexOf(u']'); close > 0)
            return {Entry::Section, Trim(text.sliced(1, close - 1))};
    }
    for (qsizetype i = first; i < units; ++i) {
        if (UnitAt(line.body, i * unit, encoding) == u'=')
            return {Entry::Key, Trim(Decode(QByteArrayView(line.body).first(i * unit), encoding)), (i + 1) * unit};
    }
    return {Entry::Key, Trim(Decode(line.body, encoding))};
}

bool IsBlankLine(const Line& line, Encoding encoding)
{
    const qsizetype unit = UnitSize(encoding);
    for (qsizetype at = 0; at + unit <= line.body.size(); at += unit) {
        if (!IsBlank(QChar(UnitAt(line.body, at, encoding))))
            return false;
    }
    return true;
}

struct Location {
    std::optional<std::size_t> sectionLine;
    std::optional<std::size_t> keyLine;
    std::size_t lastEntryLine = 0; // last non-blank line of the section
    qsizetype valueAt = -1;
};

Location Locate(const Document& doc, const QString& section, const QString& key)
{
    Location at;
    bool inSection = false;
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        const Entry entry = Classify(doc.lines[i], doc.encoding);
        if (entry.kind == Entry::Section) {
            if (inSection)
                break; // only the first section of that name counts
            inSection = SameName(entry.name, section);
            if (inSection) {
                at.sectionLine = i;
                at.lastEntryLine = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!IsBlankLine(doc.lines[i], doc.encoding))
            at.lastEntryLine = i;
        if (!entry.name.isEmpty() && SameName(entry.name, key)) {
            at.keyLine = i;
            at.valueAt = entry.valueAt;
            break;
        }
    }
    return at;
}

std::string ValueAt(const Document& doc, const Location& at)
{
    if (!at.keyLine || at.valueAt < 0)
        return {};
    const QByteArray& body = doc.lines[*at.keyLine].body;
    QString value = Trim(Decode(QByteArrayView(body).sliced(at.valueAt), doc.encoding));
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return FromQt(value);
}

// The value as written to the file, so that the reader's rules give it back unchanged.
QString StoredValue(const std::string& value)
{
    const QString text = ToQt(value);
    QString stored;
    stored.reserve(text.size() + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue; // CR LF is one line break: one blank, given by the LF
        stored += (text[i] == u'\r' || text[i] == u'\n') ? QChar(u' ') : text[i];
    }
    // Windows trims more than blank and tab (form feed, ^Z, ...): quote for any space.
    const auto trimmable = [](QChar c) { return c.isSpace() || c == QChar(0x1A); };
    const bool blankAround = !stored.isEmpty() && (trimmable(stored.front()) || trimmable(stored.back()));
    const bool enclosed = stored.size() >= 2 && (stored.front() == u'"' || stored.front() == u'\'') &&
                          stored.back() == stored.front();
    return (blankAround || enclosed) ? u'"' + stored + u'"' : stored;
}

bool HasLineBreak(const QString& name)
{
    return name.contains(u'\r') || name.contains(u'\n');
}

bool WritableSection(const QString& section)
{
    return !section.isEmpty() && !HasLineBreak(section) && !section.contains(u']');
}

bool WritableKey(const QString& key)
{
    return !key.isEmpty() && !HasLineBreak(key) && !key.contains(u'=') && !key.startsWith(u'[');
}

void Apply(Document& doc, const QString& section, const QString& key, const std::string& value)
{
    const QByteArray entry = Encode(key + u'=' + StoredValue(value), doc.encoding);
    // New lines follow the file's own line ends; a new file gets "\r\n" as on Windows.
    const QByteArray newline = (!doc.lines.empty() && !doc.lines.front().terminator.isEmpty())
                                   ? doc.lines.front().terminator
                                   : Encode(QStringLiteral("\r\n"), doc.encoding);

    const Location at = Locate(doc, section, key);
    if (at.keyLine) {
        doc.lines[*at.keyLine].body = entry;
    } else if (at.sectionLine) {
        const std::size_t after = at.lastEntryLine;
        if (doc.lines[after].terminator.isEmpty())
            doc.lines[after].terminator = newline;
        // A lone CR before an empty LF line would read as one CR LF and swallow that line.
        const bool joinsNext = after + 1 < doc.lines.size() && doc.lines[after + 1].body.isEmpty() &&
                               doc.lines[after + 1].terminator == Encode(QStringLiteral("\n"), doc.encoding) &&
                               newline == Encode(QStringLiteral("\r"), doc.encoding);
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(after + 1),
                         Line{entry, joinsNext ? Encode(QStringLiteral("\r\n"), doc.encoding) : newline});
    } else {
        if (!doc.lines.empty() && doc.lines.back().terminator.isEmpty())
            doc.lines.back().terminator = newline;
        doc.lines.push_back({Encode(u'[' + section + u']', doc.encoding), newline});
        doc.lines.push_back({entry, newline});
    }
}

QString Name(const std::string& name)
{
    return Trim(ToQt(name));
}

} // namespace

std::vector<std::string> ReadProfileStrings(const std::string& path, const std::string& section,
                                            const std::vector<std::string>& keys)
{
    std::vector<std::string> values(keys.size());
    const std::optional<QByteArray> bytes = ReadRegularFile(path);
    if (!bytes || bytes->isEmpty())
        return values;
    const QString sectionName = Name(section);
    if (sectionName.isEmpty())
        return values; // the lines before the first section belong to none
    const Document doc = Parse(*bytes);
    for (std::size_t i = 0; i < keys.size(); ++i)
        values[i] = ValueAt(doc, Locate(doc, sectionName, Name(keys[i])));
    return values;
}

std::string ReadProfileString(const std::string& path, const std::string& section, const std::string& key)
{
    return ReadProfileStrings(path, section, {key}).front();
}

bool WriteProfileStrings(const std::string& path, const std::string& section,
                         const std::vector<std::pair<std::string, std::string>>& entries, std::string* problem)
{
    auto refuse = [problem](const char* why) {
        if (problem)
            *problem = why;
        return false;
    };
    const QString sectionName = Name(section);
    if (!WritableSection(sectionName))
        return refuse("节名不能写入");
    for (const auto& entry : entries) {
        if (!WritableKey(Name(entry.first)))
            return refuse("键名不能写入");
    }

    const QString qpath = ToQt(path);
    QByteArray bytes;
    switch (KindOfPath(path)) {
    case PathKind::NotRegular:
        if (problem)
            *problem = NotRegularFileReason(path);
        return false;
    case PathKind::Missing:
        break;
    case PathKind::RegularFile: {
        // A read-only file stays as it is, also for root, who could write it anyway.
        const QFileInfo info(qpath);
        const auto writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther; // mode bits, not access()
        if (!info.isWritable() || !(info.permissions() & writeBits))
            return refuse("没有写入权限");
        // A file that exists but cannot be read is never replaced by one holding only these keys.
        std::optional<QByteArray> read = ReadRegularFile(path);
        if (!read)
            return refuse("无法读取");
        bytes = std::move(*read);
        break;
    }
    }

    Document doc = Parse(bytes);
    for (const auto& [key, value] : entries)
        Apply(doc, sectionName, Name(key), value);
    const QByteArray out = Serialize(doc);

    QString why;
    if (!FileReplacer::Replace(qpath, out, &why)) {
        if (problem)
            *problem = why.toStdString();
        return false;
    }
    return true;
}

bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value)
{
    return WriteProfileStrings(path, section, {{key, value}});
}

std::string ProfileFileProblem(const std::string& path)
{
    return NotRegularFileReason(path);
}
