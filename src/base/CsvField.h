#pragma once

#include <string>

// A field as RFC 4180 quotes it: in double quotes (doubled inside) when it holds a
// comma, a quote, CR or LF. Every CSV file the program writes quotes this way.
std::string CsvField(const std::string& field);
