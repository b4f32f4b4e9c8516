#pragma once

#include <vector>

#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QToolBar>
#include <QWidget>

namespace kelvaro::platform::qt {

// The program's main window: a fixed-size top-level window whose optional menu bar sits at the
// top and whose client area below it holds the toolbar, the gadgets and the status bar at
// absolute positions. It forwards what the user does into the event queue and owns no data.
class MainWindow : public QWidget {
public:
    // A client area of width x height; a menu bar takes menuBarHeight of it at the top, and the
    // status bar fills what lies below canvasBottom.
    MainWindow(int width, int height, int menuBarHeight, int canvasBottom);

    QWidget* client() const { return client_; }
    QMenuBar* menuBar() const { return menuBar_; }
    QToolBar* toolBar() const { return toolBar_; }
    QStatusBar* statusBar() const { return statusBar_; }
    QLabel* statusField(int field) const;

    // Replaces the menu bar and moves the client area below it.
    void setMenuBar(QMenuBar* menuBar);
    void setToolBar(QToolBar* toolBar);
    void setStatusBar(QStatusBar* statusBar, std::vector<QLabel*> fields);

protected:
    void closeEvent(QCloseEvent* event) override;
    // A project file dropped from a file manager opens as "Projekt laden" would open it.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int menuBarHeight_;
    int canvasBottom_;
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
