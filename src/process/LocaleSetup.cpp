#include "process/LocaleSetup.h"

#if defined(__unix__) || defined(__APPLE__)

#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <string>
#include <strings.h>

namespace {

bool CharacterTypeIsUtf8()
{
    const char* codeset = nl_langinfo(CODESET);
    return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0;
}

// "zh_CN.GB18030" and "zh_CN@variant" give "zh_CN"; "C" and "POSIX" give "C".
std::string Language(const std::string& locale)
{
    const std::string language = locale.substr(0, locale.find_first_of(".@"));
    return language == "POSIX" || language.empty() ? "C" : language;
}

} // namespace

void UseUtf8CharacterType()
{
    // What the environment asks for; naming a locale that is not installed means "C"
    // (so do the engine's processes, whose own attempt fails the same way).
    if (!std::setlocale(LC_ALL, ""))
        std::setlocale(LC_ALL, "C");
    if (CharacterTypeIsUtf8())
        return;
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string sameLanguage = Language(current ? current : "C") + ".UTF-8";
    for (const std::string& candidate : {sameLanguage, std::string("C.UTF-8")}) {
        if (!std::setlocale(LC_ALL, candidate.c_str()))
            continue;
        // LC_ALL, not LC_CTYPE: it outranks whatever else the environment sets, so the
        // engine's processes, which read the environment, cannot end up elsewhere.
        setenv("LC_ALL", candidate.c_str(), 1);
        return;
    }
    std::setlocale(LC_ALL, ""); // no UTF-8 locale at all: stay as started
}

#else

void UseUtf8CharacterType() {}

#endif
