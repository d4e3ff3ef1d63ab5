#pragma once

#include <QWidget>
#include <optional>

#include "cases/Watch.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimeEdit;
class WatchKeeper;

// "监控": the watches with when each ran and runs next, and how the last run went; the
// chosen one's interval, hours of the day and pages to edit; pause, delete, run now; the
// pause of them all and "开机启动并在后台监控".
class WatchTab : public QWidget {
public:
    explicit WatchTab(WatchKeeper& keeper, QWidget* parent = nullptr);

    // Reads the watches again.
    void Refresh();
    // Selects the watch of this id, for the editor.
    void Select(qint64 id);
    // Writes the editor's values to the chosen watch.
    bool SaveEdit();
    // The recheck of filed items as a watch of its own (made once).
    qint64 AddRecheckWatch();

    QTableWidget* Table() const { return table_; }
    QString StatusText() const;

private:
    void Build();
    void ShowSelected();
    std::optional<Watch> Selected() const;
    void SetAutostart(bool on);
    void Say(const QString& line);

    WatchKeeper& keeper_;
    QLabel* state_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* pauseAll_ = nullptr;
    QCheckBox* autostart_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLineEdit* name_ = nullptr;
    QSpinBox* interval_ = nullptr;
    QComboBox* unit_ = nullptr;
    QCheckBox* window_ = nullptr;
    QTimeEdit* from_ = nullptr;
    QTimeEdit* to_ = nullptr;
    QSpinBox* pages_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* save_ = nullptr;
    std::vector<Watch> shown_;
    bool updating_ = false;
};
