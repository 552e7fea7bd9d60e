// The start-up benchmark's reference: the least a Qt 6 Widgets program does to put the program's
// window on the screen. A 134 x 105 top-level window with a title bar and no caption buttons, as
// the program's, kept on top, painted black, and nothing else: no icon, tray, sound or fonts.
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

namespace {

class BlackWindow final : public QWidget {
 public:
  BlackWindow()
      : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(134, 105);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter painter(this);
    painter.fillRect(e->rect(), Qt::black);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  BlackWindow window;
  // The caption the benchmark waits for.
  window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Reference"));
  window.show();
  return application.exec();
}
