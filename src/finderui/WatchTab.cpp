#include "finderui/WatchTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "base/ProgramSettings.h"
#include "cases/WatchList.h"
#include "find/WatchKeeper.h"
#include "process/AutostartEntry.h"

namespace {

enum Column { Name, Kind, Interval, Hours, LastRun, NextRun, State, ColumnCount };
enum Unit { Minutes, Hours_, Days };
constexpr int UnitMinutes[] = {1, 60, 24 * 60};

// Up to 30 days in every unit.
int MostOf(int unit)
{
    return Watch::MaxInterval / UnitMinutes[unit];
}

QPushButton* Button(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    return button;
}

QString IntervalText(int minutes)
{
    if (minutes % (24 * 60) == 0)
        return QStringLiteral("每 %1 天").arg(minutes / (24 * 60));
    if (minutes % 60 == 0)
        return QStringLiteral("每 %1 小时").arg(minutes / 60);
    return QStringLiteral("每 %1 分钟").arg(minutes);
}

QString TimeOfDay(int minutes)
{
    return QTime(minutes / 60, minutes % 60).toString(QStringLiteral("HH:mm"));
}

QString When(const QDateTime& time)
{
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("—");
}

QString StateText(const Watch& watch, const WatchKeeper& keeper)
{
    if (keeper.RunningWatch() == watch.id)
        return QStringLiteral("正在运行");
    if (watch.paused)
        return QStringLiteral("已暂停");
    if (watch.Failing())
        return QStringLiteral("连续失败 %1 次：%2").arg(watch.failures).arg(watch.lastReason);
    if (!watch.lastReason.isEmpty())
        return QStringLiteral("上次没有完成：") + watch.lastReason;
    return watch.lastRun.isValid() ? QStringLiteral("正常") : QStringLiteral("还没有运行");
}

} // namespace

WatchTab::WatchTab(WatchKeeper& keeper, QWidget* parent) : QWidget(parent), keeper_(keeper)
{
    setAccessibleName(QStringLiteral("监控"));
    Build();
    Refresh();
    connect(&keeper_, &WatchKeeper::changed, this, [this] { Refresh(); });
}

void WatchTab::Build()
{
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    state_ = new QLabel(this);
    state_->setAccessibleName(QStringLiteral("监控状态"));
    QPushButton* runAll = Button(QStringLiteral("立即运行全部监控"), this);
    pauseAll_ = Button(QStringLiteral("暂停全部监控"), this);
    pauseAll_->setCheckable(true);
    autostart_ = new QCheckBox(QStringLiteral("开机启动并在后台监控"), this);
    autostart_->setAccessibleName(autostart_->text());
    autostart_->setChecked(AutostartEntry::Exists());
    top->addWidget(state_, 1);
    top->addWidget(runAll);
    top->addWidget(pauseAll_);
    top->addWidget(autostart_);
    column->addLayout(top);

    table_ = new QTableWidget(0, ColumnCount, this);
    table_->setAccessibleName(QStringLiteral("监控列表"));
    table_->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("类型"), QStringLiteral("间隔"),
                                       QStringLiteral("时段"), QStringLiteral("上次运行"), QStringLiteral("下次运行"),
                                       QStringLiteral("状态")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    column->addWidget(table_, 1);

    auto* editor = new QHBoxLayout;
    name_ = new QLineEdit(this);
    name_->setAccessibleName(QStringLiteral("监控名称"));
    name_->setPlaceholderText(QStringLiteral("名称"));
    auto* intervalLabel = new QLabel(QStringLiteral("间隔"), this);
    interval_ = new QSpinBox(this);
    interval_->setAccessibleName(QStringLiteral("间隔"));
    interval_->setRange(1, MostOf(Minutes));
    intervalLabel->setBuddy(interval_);
    unit_ = new QComboBox(this);
    unit_->setAccessibleName(QStringLiteral("间隔单位"));
    unit_->addItems({QStringLiteral("分钟"), QStringLiteral("小时"), QStringLiteral("天")});
    window_ = new QCheckBox(QStringLiteral("只在"), this);
    window_->setAccessibleName(QStringLiteral("只在这些时间运行"));
    from_ = new QTimeEdit(this);
    from_->setDisplayFormat(QStringLiteral("HH:mm"));
    from_->setAccessibleName(QStringLiteral("开始时间"));
    auto* dash = new QLabel(QStringLiteral("—"), this);
    to_ = new QTimeEdit(this);
    to_->setDisplayFormat(QStringLiteral("HH:mm"));
    to_->setAccessibleName(QStringLiteral("结束时间"));
    auto* pagesLabel = new QLabel(QStringLiteral("监控页数"), this);
    pages_ = new QSpinBox(this);
    pages_->setRange(1, 10);
    pages_->setAccessibleName(QStringLiteral("监控页数"));
    pagesLabel->setBuddy(pages_);
    editor->addWidget(name_, 1);
    editor->addWidget(intervalLabel);
    editor->addWidget(interval_);
    editor->addWidget(unit_);
    editor->addWidget(window_);
    editor->addWidget(from_);
    editor->addWidget(dash);
    editor->addWidget(to_);
    editor->addWidget(pagesLabel);
    editor->addWidget(pages_);
    column->addLayout(editor);

    auto* actions = new QHBoxLayout;
    save_ = Button(QStringLiteral("保存修改"), this);
    pause_ = Button(QStringLiteral("暂停"), this);
    remove_ = Button(QStringLiteral("删除"), this);
    QPushButton* recheck = Button(QStringLiteral("添加复查监控"), this);
    recheck->setToolTip(QStringLiteral("投诉成功的链接在 refile_days 天后自动复查，仍在盗用的标为待再次投诉"));
    actions->addWidget(save_);
    actions->addWidget(pause_);
    actions->addWidget(remove_);
    actions->addWidget(recheck);
    actions->addStretch();
    column->addLayout(actions);
    status_ = new QLabel(this);
    status_->setAccessibleName(QStringLiteral("监控提示"));
    status_->setWordWrap(true);
    column->addWidget(status_);

    connect(unit_, &QComboBox::currentIndexChanged, this, [this](int unit) { interval_->setRange(1, MostOf(unit)); });
    connect(window_, &QCheckBox::toggled, this, [this](bool on) {
        from_->setEnabled(on);
        to_->setEnabled(on);
    });
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!updating_)
            ShowSelected();
    });
    connect(runAll, &QPushButton::clicked, this, [this] { keeper_.RunAllNow(); });
    connect(pauseAll_, &QPushButton::clicked, this, [this](bool on) { keeper_.SetPaused(on); });
    connect(autostart_, &QCheckBox::clicked, this, [this](bool on) { SetAutostart(on); });
    connect(save_, &QPushButton::clicked, this, [this] { SaveEdit(); });
    connect(pause_, &QPushButton::clicked, this, [this] {
        if (std::optional<Watch> watch = Selected()) {
            watch->paused = !watch->paused;
            keeper_.Edit(*watch);
        }
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        if (std::optional<Watch> watch = Selected()) {
            if (keeper_.RunningWatch() == watch->id)
                keeper_.StopRun();
            keeper_.Remove(watch->id);
            Say(QStringLiteral("已删除监控：") + WatchTitle(*watch));
        }
    });
    connect(recheck, &QPushButton::clicked, this, [this] { AddRecheckWatch(); });
}

void WatchTab::Refresh()
{
    const std::optional<Watch> selected = Selected();
    updating_ = true;
    shown_ = keeper_.Watches();
    table_->setRowCount(int(shown_.size()));
    int selectRow = -1;
    for (int row = 0; row < int(shown_.size()); ++row) {
        const Watch& watch = shown_[std::size_t(row)];
        const QString cells[ColumnCount] = {
            WatchTitle(watch),
            WatchKindText(watch.kind),
            IntervalText(watch.intervalMinutes),
            watch.HasWindow() ? TimeOfDay(watch.windowStart) + QStringLiteral("—") + TimeOfDay(watch.windowEnd)
                              : QStringLiteral("全天"),
            When(watch.lastRun),
            watch.paused ? QStringLiteral("—") : When(watch.nextRun),
            StateText(watch, keeper_),
        };
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setToolTip(cells[c]);
            table_->setItem(row, c, item);
        }
        if (selected && selected->id == watch.id)
            selectRow = row;
    }
    if (selectRow >= 0)
        table_->selectRow(selectRow);
    updating_ = false;
    pauseAll_->setChecked(keeper_.Paused());
    state_->setText(keeper_.Paused()             ? QStringLiteral("全部监控已暂停")
                    : keeper_.WaitingForLogin() ? QStringLiteral("需要登录才能继续监控")
                    : keeper_.Running()         ? QStringLiteral("正在运行监控")
                                                : QStringLiteral("共 %1 个监控").arg(shown_.size()));
    ShowSelected();
}

void WatchTab::Select(qint64 id)
{
    for (int row = 0; row < int(shown_.size()); ++row)
        if (shown_[std::size_t(row)].id == id)
            table_->selectRow(row);
}

std::optional<Watch> WatchTab::Selected() const
{
    if (!table_)
        return std::nullopt;
    const QList<QTableWidgetItem*> items = table_->selectedItems();
    if (items.isEmpty())
        return std::nullopt;
    const int row = items.front()->row();
    if (row < 0 || row >= int(shown_.size()))
        return std::nullopt;
    return shown_[std::size_t(row)];
}

void WatchTab::ShowSelected()
{
    const std::optional<Watch> watch = Selected();
    for (QWidget* control : std::initializer_list<QWidget*>{name_, interval_, unit_, window_, pages_, save_, pause_, remove_})
        control->setEnabled(watch.has_value());
    from_->setEnabled(watch && window_->isChecked());
    to_->setEnabled(watch && window_->isChecked());
    if (!watch)
        return;
    name_->setText(watch->name);
    const int minutes = watch->intervalMinutes;
    const int unit = minutes % (24 * 60) == 0 ? Days : minutes % 60 == 0 ? Hours_ : Minutes;
    unit_->setCurrentIndex(unit);
    interval_->setRange(1, MostOf(unit));
    interval_->setValue(minutes / UnitMinutes[unit]);
    window_->setChecked(watch->HasWindow());
    from_->setTime(QTime(std::max(0, watch->windowStart) / 60, std::max(0, watch->windowStart) % 60));
    to_->setTime(QTime(std::max(0, watch->windowEnd) / 60, std::max(0, watch->windowEnd) % 60));
    from_->setEnabled(watch->HasWindow());
    to_->setEnabled(watch->HasWindow());
    pages_->setValue(watch->pages);
    pages_->setEnabled(watch->kind != WatchKind::Recheck);
    pause_->setText(watch->paused ? QStringLiteral("继续") : QStringLiteral("暂停"));
    pause_->setAccessibleName(pause_->text());
}

bool WatchTab::SaveEdit()
{
    std::optional<Watch> watch = Selected();
    if (!watch)
        return false;
    watch->name = name_->text().trimmed();
    const int minutes = interval_->value() * UnitMinutes[unit_->currentIndex()];
    watch->intervalMinutes = std::clamp(minutes, Watch::MinInterval, Watch::MaxInterval);
    if (window_->isChecked() && from_->time() != to_->time()) {
        watch->windowStart = from_->time().hour() * 60 + from_->time().minute();
        watch->windowEnd = to_->time().hour() * 60 + to_->time().minute();
    } else {
        watch->windowStart = watch->windowEnd = -1;
    }
    watch->pages = pages_->value();
    const bool ok = keeper_.Edit(*watch);
    Say(ok ? QStringLiteral("监控已保存：%1，%2").arg(WatchTitle(*watch), IntervalText(watch->intervalMinutes))
           : QStringLiteral("监控没有保存"));
    return ok;
}

qint64 WatchTab::AddRecheckWatch()
{
    for (const Watch& watch : shown_)
        if (watch.kind == WatchKind::Recheck) {
            Select(watch.id);
            Say(QStringLiteral("已经有复查监控了"));
            return watch.id;
        }
    Watch watch;
    watch.kind = WatchKind::Recheck;
    watch.intervalMinutes = 24 * 60;
    const qint64 id = keeper_.Add(watch);
    Say(id ? QStringLiteral("已添加复查监控：每天复查投诉 refile_days 天后的链接") : QStringLiteral("复查监控没有保存"));
    Select(id);
    return id;
}

void WatchTab::SetAutostart(bool on)
{
    QString problem;
    const bool ok = on ? AutostartEntry::Write(QCoreApplication::applicationFilePath(), QDir::currentPath(), &problem)
                       : AutostartEntry::Remove(&problem);
    if (!ok) {
        autostart_->setChecked(!on);
        Say(QStringLiteral("开机启动没有设置：") + problem);
        return;
    }
    Say(on ? QStringLiteral("已设置开机启动，登录后在后台监控（%1）").arg(AutostartEntry::Path())
           : QStringLiteral("已取消开机启动"));
}

void WatchTab::Say(const QString& line)
{
    status_->setText(line);
    status_->setToolTip(line);
}

QString WatchTab::StatusText() const
{
    return status_->text();
}
