#pragma once

#include <QWidget>

class QWheelEvent;

namespace kelvaro::platform::qt {

// A notch is 120; smaller steps from fine-grained wheels count as no notch at all.
int wholeNotches(const QWheelEvent* event);

// Shows the image last presented for its gadget 1:1 and reports the mouse as gadget events.
// Presenting may happen on any thread; painting happens here on the GUI thread.
class CanvasWidget : public QWidget {
public:
    CanvasWidget(int gadget, QWidget* parent, bool takesFocus);
    ~CanvasWidget() override;

    int gadget() const { return gadget_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void reportPress(QMouseEvent* event, bool secondOfDouble);

    int gadget_;
};

}  // namespace kelvaro::platform::qt
