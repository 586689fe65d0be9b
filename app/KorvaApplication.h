#pragma once

#include <QApplication>

namespace korva {

// The application object. Every handler already runs through the exception guard; notify()
// is a last line of defence so that nothing escaping a Qt-internal path ever ends the program.
class KorvaApplication : public QApplication {
    Q_OBJECT
public:
    KorvaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace korva
