#include "process/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>
#include <vector>

namespace {
std::vector<std::unique_ptr<QTranslator>> installed;

bool Load(const QString& catalogue, const QLocale& locale)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, catalogue, QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed.push_back(std::move(translator));
    return true;
}
} // namespace

QLocale InterfaceLocale(const QLocale& system)
{
    return system.language() == QLocale::Chinese ? system : QLocale(QLocale::Chinese, QLocale::China);
}

bool InstallTranslations(const QLocale& system)
{
    for (const auto& translator : installed)
        QCoreApplication::removeTranslator(translator.get());
    installed.clear();

    QLocale locale = InterfaceLocale(system);
    // A Chinese locale Qt has no catalogue for (zh_SG, zh_MO, ...) still gets Chinese.
    if (!Load(QStringLiteral("qtbase"), locale)) {
        locale = QLocale(QLocale::Chinese, QLocale::China);
        if (!Load(QStringLiteral("qtbase"), locale))
            return false;
    }
    Load(QStringLiteral("qtwebengine"), locale);
    return true;
}
