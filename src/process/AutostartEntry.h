#pragma once

#include <QString>

// "开机启动并在后台监控": an XDG autostart entry ($XDG_CONFIG_HOME/autostart/qorvix.desktop)
// that starts the program in the tray when the seller logs in, in the folder whose
// cfg.ini it uses now.
class AutostartEntry {
public:
    // The entry's file.
    static QString Path();
    static bool Exists();
    // Writes the entry for `program` started in `workingDirectory`; false with the reason.
    static bool Write(const QString& program, const QString& workingDirectory, QString* problem = nullptr);
    static bool Remove(QString* problem = nullptr);
    // The entry's text: a desktop entry whose Exec quotes the program's path as the
    // desktop entry rules ask.
    static QByteArray Text(const QString& program, const QString& workingDirectory);
};
