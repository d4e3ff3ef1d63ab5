#include "process/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// A value of the string type: a backslash and the control characters escaped.
QString Escaped(const QString& value)
{
    QString out;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

// One argument of Exec: quoted, with the characters the rules reserve inside quotes
// escaped, and a percent sign doubled (it starts a field code).
QString ExecArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
    }
    return quoted + QLatin1Char('"');
}

} // namespace

QString AutostartEntry::Path()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart/qorvix.desktop"));
}

bool AutostartEntry::Exists()
{
    return QFile::exists(Path());
}

QByteArray AutostartEntry::Text(const QString& program, const QString& workingDirectory)
{
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Morvane Pictrel\n"
                                  "Name[zh_CN]=Morvane Pictrel 盗图监控\n"
                                  "Comment=Watch for copies of your product pictures\n"
                                  "Comment[zh_CN]=开机启动并在后台监控盗图\n"
                                  "Icon=qorvix\n"
                                  "Terminal=false\n");
    text += QStringLiteral("Exec=") + Escaped(ExecArgument(program) + QStringLiteral(" --tray")) + QLatin1Char('\n');
    if (!workingDirectory.isEmpty())
        text += QStringLiteral("Path=") + Escaped(workingDirectory) + QLatin1Char('\n');
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

bool AutostartEntry::Write(const QString& program, const QString& workingDirectory, QString* problem)
{
    const QString path = Path();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (problem)
            *problem = QStringLiteral("不能建立文件夹 %1").arg(QFileInfo(path).absolutePath());
        return false;
    }
    QSaveFile file(path);
    const QByteArray text = Text(program, workingDirectory);
    // QSaveFile buffers: a full disk may show only at commit, which then keeps the old file.
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    if (!ok && problem)
        *problem = file.errorString();
    return ok;
}

bool AutostartEntry::Remove(QString* problem)
{
    QFile file(Path());
    if (!file.exists() || file.remove())
        return true;
    if (problem)
        *problem = file.errorString();
    return false;
}
