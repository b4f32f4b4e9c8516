// The yardstick of bench/idle_cpu.sh: what a Qt program costs that shows a window the size of
// the main window and wakes every 2 ms for nothing. The editor's idle cost is read against it.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt loop"));
    window.setFixedSize(516, 485);
    window.show();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [] {});
    timer.start(2);
    return QApplication::exec();
}
