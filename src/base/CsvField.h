#pragma once

#include <string>

// A field as every CSV file the program writes holds it. A spreadsheet program takes a
// cell that begins with "=", "+", "-", "@", a tab or a carriage return for a formula,
// and a page title or link can begin so: such a field gets one more leading apostrophe
// (counted after the apostrophes it already begins with), which spreadsheets show as
// text. Then it is quoted as RFC 4180 says: in double quotes (doubled inside) when it
// holds a comma, a quote, CR or LF, or begins with a byte-order mark (so a first field
// is never taken for the file's own mark).
std::string CsvField(const std::string& field);

// The text of a field read from a CSV file (its quotes already taken off): the apostrophe
// CsvField adds is taken off again, so CsvFieldText(unquoted CsvField(s)) == s for every s.
std::string CsvFieldText(std::string field);
