#pragma once

#include <vector>

#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QToolBar>
#include <QWidget>

#include "platform/ui_spec.h"

namespace kelvaro::platform::qt {

// The program's main window: a fixed-size top-level window whose optional menu bar sits at the
// top and whose client area below it holds the toolbar, the gadgets and the status bar at
// absolute positions. It forwards what the user does into the event queue and owns no data.
class MainWindow : public QWidget {
public:
    // The client area the logic asks for; a menu bar takes menuBarHeight of it at the top, the
    // toolbar at most toolbarHeight below it, and the status bar fills what lies below
    // canvasBottom.
    explicit MainWindow(const MainWindowSpec& spec);

    QWidget* client() const { return client_; }
    QMenuBar* menuBar() const { return menuBar_; }
    QToolBar* toolBar() const { return toolBar_; }
    QStatusBar* statusBar() const { return statusBar_; }
    QLabel* statusField(int field) const;

    // Replaces the menu bar and moves the client area below it.
    void setMenuBar(QMenuBar* menuBar);
    void setToolBar(QToolBar* toolBar);
    // The bar is at least minimumHeight high, also when the window is laid out again.
    void setStatusBar(QStatusBar* statusBar, std::vector<QLabel*> fields, int minimumHeight);

protected:
    void closeEvent(QCloseEvent* event) override;
    // A project file dropped from a file manager opens as "Projekt laden" would open it.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int menuBarHeight_;
    int toolBarHeight_;
    int canvasBottom_;
    int statusBarMinimum_ = 0;
    QWidget* client_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    std::vector<QLabel*> statusFields_;
    bool dragTaken_ = false;  // the drag over the window carries a project file
};

MainWindow* mainWindow();

// The project file a drop carries, as every desktop decides it (platform/desktop/project_drop.h):
// a web address counts as a file without a path. Empty for any other drop.
QString droppedProjectPath(const QMimeData* data);

}  // namespace kelvaro::platform::qt
