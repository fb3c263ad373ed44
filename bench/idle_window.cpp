// The reference for the shell's CPU benchmark: a translucent Qt window with a 30 Hz timer that
// repaints it (the least a redrawing companion panel costs), or with --timer-only a timer that
// does nothing.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class Idle : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Idle window;
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setWindowTitle(QStringLiteral("Idle reference"));
    window.resize(210, 126);
    window.show();
    QTimer tick;
    if (!QCoreApplication::arguments().contains(QStringLiteral("--timer-only")))
        QObject::connect(&tick, &QTimer::timeout, &window, qOverload<>(&QWidget::update));
    tick.start(1000 / 30);
    return app.exec();
}
