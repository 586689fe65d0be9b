// korva-board-snapshot FILE.png: renders the board window (offscreen) with sample pilot cards,
// every lamp of the left spot lit and the pre-stage and stage lamps of the right spot, and
// saves it as a PNG. Used for the picture of the board in the documentation.
#include "core/Settings.h"
#include "board/TfrmPrincipal.h"
#include "data/TDM.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

using namespace korva;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: korva-board-snapshot FILE.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // No event loop runs here, so nothing is ever sent; loopback all the same.
    Settings settings;
    settings.photoFolder = QDir::temp().filePath(QStringLiteral("korva-board-snapshot"));
    settings.controllerInitialHost = settings.controllerHost = settings.discoveryAddress =
        QStringLiteral("127.0.0.1");
    TDM dm(settings);
    TfrmPrincipal w(dm, settings);
    Board& b = w.board;
    b.lblPilotoA->setText(QStringLiteral("João Silva (Jota)"));
    b.lblVeiculoA->setText(QStringLiteral("#127 | Opala SS"));
    b.lblCategA->setText(QStringLiteral("Turbo Dianteira | B: 3"));
    b.lblPilotoB->setText(QStringLiteral("Márcia Conceição (Fera)"));
    b.lblVeiculoB->setText(QStringLiteral("#44 | Gol GTI"));
    b.lblCategB->setText(QStringLiteral("Turbo Dianteira | B: 3"));
    b.lblHora->setText(QStringLiteral("17/12/26 | 14:05"));
    for (BoardImage* lamp :
         {b.imgPreB, b.imgStageB, b.imgStartB, b.imgDesclaB, b.imgQueB, b.imgGanhouB})
        lamp->hide();
    b.imgPreB->show();
    b.imgStageB->show();
    w.show();
    if (!w.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "korva-board-snapshot: could not save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
