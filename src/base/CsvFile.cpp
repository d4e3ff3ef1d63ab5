#include "base/CsvFile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include "base/CsvField.h"
#include "base/FileReplacer.h"

namespace {

QString Failed(QString* problem, const QString& why)
{
    if (problem)
        *problem = why;
    return {};
}

} // namespace

std::string CsvLine(const std::vector<std::string>& fields)
{
    std::string line;
    for (std::size_t f = 0; f < fields.size(); ++f)
        line += (f ? "," : "") + CsvField(fields[f]);
    return line + "\r\n";
}

std::vector<std::vector<std::string>> ParseCsv(const QByteArray& bytes)
{
    std::vector<std::vector<std::string>> records;
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const qsizetype n = bytes.size();
    std::vector<std::string> record;
    std::string field;
    bool quoted = false, fieldStarted = false;
    auto endField = [&] {
        // Keep what reads as UTF-8, a leading U+FEFF of a field included (only the
        // file's own mark is not text); drop the bytes that do not.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        record.push_back(
            CsvFieldText(QString(decoder(QByteArrayView(field))).remove(QChar::ReplacementCharacter).toStdString()));
        field.clear();
        fieldStarted = false;
    };
    auto endRecord = [&] {
        endField();
        records.push_back(std::move(record));
        record.clear();
    };
    for (; i < n; ++i) {
        const char c = bytes[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < n && bytes[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == '"' && !fieldStarted) {
            quoted = fieldStarted = true;
        } else if (c == ',') {
            endField();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
                ++i;
            endRecord();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (fieldStarted || !field.empty() || !record.empty())
        endRecord();
    return records;
}

qsizetype CsvWholeRecordsLength(QByteArrayView bytes)
{
    qsizetype whole = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '"')
            quoted = !quoted; // a doubled quote inside flips twice
        else if (c == '\n' && !quoted)
            whole = i + 1;
    }
    return whole;
}

bool SaveCsv(const QString& path, const char* header, const std::vector<std::vector<std::string>>& rows,
             QString* problem)
{
    QByteArray text = QByteArray("\xEF\xBB\xBF") + header + "\r\n";
    for (const std::vector<std::string>& row : rows)
        text += QByteArray::fromStdString(CsvLine(row));
    // Whole or not at all: a full disk leaves no half-written list behind.
    return FileReplacer::Replace(path, text, problem);
}

QString SaveStampedCsv(const QString& dataDirectory, const QString& folder, const char* header,
                       const std::vector<std::vector<std::string>>& rows, const QDateTime& when, QString* problem)
{
    const QDir files(dataDirectory + QLatin1Char('/') + folder);
    if (dataDirectory.isEmpty() || !files.mkpath(QStringLiteral(".")))
        return Failed(problem, QStringLiteral("不能建立文件夹 ") + files.path());
    const QString stamp = when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = stamp;
    for (int n = 2; QFile::exists(files.filePath(name + QStringLiteral(".csv"))); ++n)
        name = stamp + QLatin1Char('-') + QString::number(n);
    const QString path = files.filePath(name + QStringLiteral(".csv"));

    return SaveCsv(path, header, rows, problem) ? path : QString();
}
