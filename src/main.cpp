#include "screens/shell/startup.h"
#include "widgets/dialog_pickers.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    // Names the per-user application folder that holds config.json.
    QCoreApplication::setApplicationName(QStringLiteral("Ormelune"));
    QApplication app(argc, argv);
    installDialogPickers();
    const std::unique_ptr<QMainWindow> window = Startup::launch();
    if (!window)
        return 0;   // the grower chose to quit at a start-up question
    return app.exec();
}
