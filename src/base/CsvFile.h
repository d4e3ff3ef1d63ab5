#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <string>
#include <vector>

// The CSV files the program writes and reads back (run reports, finds, re-checks):
// UTF-8 with a byte-order mark so spreadsheet programs read them as Chinese, CR LF
// line ends, fields written as CsvField writes them (quoted, and kept from being taken
// for formulas).

// One record: the fields quoted and joined, ending in CR LF.
std::string CsvLine(const std::vector<std::string>& fields);

// Every record of a CSV file (RFC 4180, byte-order mark and either line end accepted),
// each field's text as CsvFieldText gives it: ParseCsv(CsvLine(fields)) == {fields} for
// any UTF-8 fields. A field that is not valid UTF-8 keeps its readable part.
std::vector<std::vector<std::string>> ParseCsv(const QByteArray& bytes);

// How many bytes of bytes hold whole records: up to the last line end outside quotes.
// A file the program was killed while adding to ends in a cut record after that.
qsizetype CsvWholeRecordsLength(QByteArrayView bytes);

// Writes the file at path whole or not at all: the mark, the header, the rows. True,
// or false with the reason in problem.
bool SaveCsv(const QString& path, const char* header, const std::vector<std::vector<std::string>>& rows,
             QString* problem = nullptr);

// Writes <dataDirectory>/<folder>/YYYYMMDD-HHMMSS.csv (the time `when`) whole or not at
// all: the mark, the header, the rows. A second file within the same second gets a name
// of its own. Returns the file's path, or empty with the reason in problem.
QString SaveStampedCsv(const QString& dataDirectory, const QString& folder, const char* header,
                       const std::vector<std::vector<std::string>>& rows, const QDateTime& when,
                       QString* problem = nullptr);
