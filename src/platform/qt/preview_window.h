#pragma once

#include <QWidget>

namespace kelvaro::platform::qt {

// The preview's own top-level window, owned by the main window so that it stays in front of
// it. Its gadgets sit directly in it; closing it is only requested, the logic decides.
class PreviewWindow : public QWidget {
public:
    PreviewWindow(QWidget* owner, int width, int height);

protected:
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace kelvaro::platform::qt
