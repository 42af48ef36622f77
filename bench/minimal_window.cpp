// The least a Qt Widgets program can do to show a window: bench/startup.sh compares the
// program's start-up against this.

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.resize(800, 600);
    window.show();
    return app.exec();
}
