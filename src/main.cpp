#include "screens/startup.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    // Names the per-user application folder that holds config.json.
    QCoreApplication::setApplicationName(QStringLiteral("Ormelune"));
    QApplication app(argc, argv);
    const std::unique_ptr<QMainWindow> window = Startup::launch();
    return app.exec();
}
