// korva-screenshot FILE.png: saves the whole screen of $DISPLAY as a PNG.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
    // Exactly one argument, the output path, is accepted. Anything else returns 2 before the GUI
    // application is created, so the usage check needs no display.
    if (argc != 2) {
        std::fprintf(stderr, "usage: korva-screenshot FILE.png\n"
                             "Saves the whole screen of $DISPLAY as a PNG.\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "korva-screenshot: no screen\n");
        return 1;
    }
    // Window id 0 grabs the whole primary screen, not a single window.
    const QPixmap shot = screen->grabWindow(0);
    // An empty grab and a failed save both return 1; the path is decoded from the local 8-bit
    // encoding.
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "korva-screenshot: could not save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
