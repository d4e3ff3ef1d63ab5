#include "base/CsvField.h"

#include <string_view>

namespace {

constexpr char Apostrophe = '\'';

// A field that, after any apostrophes it begins with, begins as a formula would. The
// apostrophes count too: a field written as "'=1" must read back as "'=1", not "=1".
bool Guarded(std::string_view field)
{
    const std::size_t first = field.find_first_not_of(Apostrophe);
    return first != std::string_view::npos && std::string_view("=+-@\t\r").find(field[first]) != std::string_view::npos;
}

} // namespace

std::string CsvField(const std::string& field)
{
    const std::string text = Guarded(field) ? Apostrophe + field : field;
    if (text.find_first_of(",\"\r\n") == std::string::npos && !text.starts_with("\xEF\xBB\xBF"))
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string CsvFieldText(std::string field)
{
    if (field.starts_with(Apostrophe) && Guarded(field))
        field.erase(0, 1);
    return field;
}
