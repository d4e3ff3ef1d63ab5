// The locale the program starts in: a character type that is not UTF-8 becomes UTF-8
// for the process and, through the environment, for every process it starts (the web
// engine's among them); a UTF-8 environment is left alone.
#include <QProcess>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>
#include <optional>
#include <string>

#include "process/LocaleSetup.h"

namespace {

const char* const Variables[] = {"LANG", "LC_ALL", "LC_CTYPE"};

std::optional<std::string> Get(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void Set(const char* name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

bool Installed(const char* locale)
{
    locale_t loaded = newlocale(LC_ALL_MASK, locale, nullptr);
    if (loaded)
        freelocale(loaded);
    return loaded != nullptr;
}

// What a process started now takes for its character set.
std::string ChildCharmap()
{
    QProcess child;
    child.start(QStringLiteral("locale"), {QStringLiteral("charmap")});
    child.waitForFinished(30000);
    return child.readAllStandardOutput().trimmed().toStdString();
}

TEST(LocaleSetup, CharacterTypeBecomesUtf8ForTheProcessAndItsChildren)
{
    const struct Case {
        std::optional<std::string> lang, all, ctype;
        std::optional<std::string> expectedAll; // LC_ALL afterwards
        const char* needs;                      // a locale the case needs installed
    } cases[] = {
        {{}, {}, {}, "C.UTF-8", nullptr},
        {"C", {}, {}, "C.UTF-8", nullptr},
        {"C.UTF-8", "POSIX", {}, "C.UTF-8", nullptr}, // LC_ALL outranks LANG
        {"C.UTF-8", {}, "C", "C.UTF-8", nullptr},     // and LC_CTYPE does too
        {"C.UTF-8", {}, {}, {}, nullptr},
        {"xx_YY.UTF-8", {}, {}, "C.UTF-8", nullptr}, // not installed anywhere
        {"zh_CN.UTF-8", {}, {}, {}, "zh_CN.UTF-8"},
        {"zh_CN.GB18030", {}, {}, "zh_CN.UTF-8", "zh_CN.GB18030"},
        {{}, "zh_CN.GB18030", {}, "zh_CN.UTF-8", "zh_CN.GB18030"},
    };
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i)
        saved[i] = Get(Variables[i]);

    for (const Case& c : cases) {
        const std::string label = c.lang.value_or("-") + " / " + c.all.value_or("-") + " / " + c.ctype.value_or("-");
        if (c.needs && (!Installed(c.needs) || !Installed("zh_CN.UTF-8"))) {
            std::printf("not run, %s is not installed: %s\n", c.needs, label.c_str());
            continue;
        }
        Set("LANG", c.lang);
        Set("LC_ALL", c.all);
        Set("LC_CTYPE", c.ctype);
        UseUtf8CharacterType();
        EXPECT_EQ(Get("LC_ALL"), c.expectedAll) << label;
        EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8") << label;
        EXPECT_EQ(ChildCharmap(), "UTF-8") << label;
    }

    for (int i = 0; i < 3; ++i)
        Set(Variables[i], saved[i]);
    std::setlocale(LC_ALL, "");
}

} // namespace
