#pragma once

#include <QFileDialog>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

// Stands in for the user at the real file dialog: while it lives, every file dialog
// that shows is recorded and answered as a user would, by typing the names into its
// name field (from the chosen directory) and pressing its Open button, or by
// cancelling it when there are no names. It looks from a 20 ms tick, which runs inside
// the dialog's own loop.
//
//     FileDialogUser user(dir.path(), {"a.jpg", "b.jpg"});
//     ChooseSetImages();
//     user.Choose(dir.path(), {});   // the next dialog is cancelled
class FileDialogUser {
public:
    // What a dialog showed when it was answered.
    struct Seen {
        QString title;
        QStringList filters;
        QString selectedFilter;
        QString directory;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        Qt::WindowModality modality = Qt::ApplicationModal;
    };

    FileDialogUser(QString directory, QStringList names);
    // One file by its path; an empty path cancels.
    explicit FileDialogUser(const QString& file = {});
    FileDialogUser(const FileDialogUser&) = delete;
    FileDialogUser& operator=(const FileDialogUser&) = delete;

    // The answer for the dialogs that show from now on.
    void Choose(QString directory, QStringList names);
    // The dialogs that show from now on are left to whatever the test expects to close
    // them (the program's end, say). One still open after leaveLimitMs is cancelled and
    // counted in outlived, so such a test fails instead of hanging.
    void Leave() { leave_ = true; }

    // Runs as each dialog is seen, before it is answered.
    std::function<void(QFileDialog&)> onDialog;
    // The dialogs seen so far, in order.
    std::vector<Seen> dialogs;
    // Left dialogs that had to be cancelled at leaveLimitMs.
    int outlived = 0;
    int leaveLimitMs = 60000;

private:
    void Look();

    QString directory_;
    QStringList names_;
    bool leave_ = false;
    QTimer poll_;
    QObject leaveLimits_; // the limits of left dialogs end with this user
};
