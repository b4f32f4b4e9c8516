// The yardstick of bench/idle_cpu.sh: what a plain Qt program costs. Without arguments it shows
// a window the size of the main window and does nothing, as any desktop window at rest; with
// `--fps F` it also shows a new 400 x 400 picture F times a second, the work of a playing preview.
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class Picture : public QWidget {
public:
    Picture() : image_(400, 400, QImage::Format_RGB32) { setFixedSize(400, 400); }
    void step() {
        image_.fill(QColor::fromHsv(hue_, 200, 230));
        hue_ = (hue_ + 7) % 360;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, image_); }

private:
    QImage image_;
    int hue_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int fps = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--fps") == 0)
            fps = std::atoi(argv[i + 1]);
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("Plain Qt window"));
    window.setFixedSize(516, 485);
    Picture picture;
    picture.setParent(&window);
    picture.move(0, 40);
    window.show();
    QTimer timer;
    if (fps > 0) {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [&picture] { picture.step(); });
        timer.start(1000 / fps);
    }
    return QApplication::exec();
}
