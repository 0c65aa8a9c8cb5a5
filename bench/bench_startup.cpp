// Time from process start to the home page on screen (offscreen platform),
// against a bare Qt window started the same way in the same run.
//
//   bench_startup [rounds]     runs both children `rounds` times (default 9)
//
// Each child is a fresh process; the parent measures from the moment it
// starts the process to the moment the child reports its first paint. The
// first home run meets an empty profile (folders created, pictures copied)
// and is reported apart; the medians use the runs after it.
#include "screens/bonsai_app.h"
#include "screens/startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr char kShown[] = "BENCH_SHOWN";

// Reports the first paint of `widget`, then leaves.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            std::printf("%s\n", kShown);
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

int runBareChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Ormelune"));
    window.resize(1180, 760);
    auto *label = new QLabel(QStringLiteral("Ormelune"));
    window.setCentralWidget(label);
    FirstPaint watcher;
    label->installEventFilter(&watcher);
    window.show();
    return app.exec();
}

int runHomeChild(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Ormelune"));
    QApplication app(argc, argv);
    const std::unique_ptr<QMainWindow> window = Startup::launch();
    auto *shell = qobject_cast<BonsaiApp *>(window.get());
    if (!shell)
        return 1;
    QWidget *tile = shell->findChild<QWidget *>(QStringLiteral("potTile"));
    if (!tile)
        return 1;
    FirstPaint watcher;
    tile->installEventFilter(&watcher);
    return app.exec();
}

double runChild(const QString &mode, const QProcessEnvironment &env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {mode});
    QByteArray out;
    double ms = -1;
    while (child.waitForReadyRead(30000)) {
        out += child.readAllStandardOutput();
        if (out.contains(kShown)) {
            ms = timer.nsecsElapsed() / 1e6;
            break;
        }
    }
    child.waitForFinished(30000);
    return ms;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--bare")
        return runBareChild(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--home")
        return runHomeChild(argc, argv);

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 9;

    // The children run on a throw-away profile, never the user's.
    QTemporaryDir profile;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), profile.path());
    env.remove(QStringLiteral("USERPROFILE"));
    env.remove(QStringLiteral("BONSAI_DATA_PATH"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), profile.path() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    const double firstHome = runChild(QStringLiteral("--home"), env);
    QList<double> bare, home;
    for (int i = 0; i < rounds; ++i) {
        bare.append(runChild(QStringLiteral("--bare"), env));
        home.append(runChild(QStringLiteral("--home"), env));
    }
    if (firstHome < 0 || std::any_of(bare.begin(), bare.end(), [](double v) { return v < 0; })
        || std::any_of(home.begin(), home.end(), [](double v) { return v < 0; })) {
        std::fprintf(stderr, "a child did not show its window\n");
        return 1;
    }

    const double bareMs = median(bare);
    const double homeMs = median(home);
    std::printf("start-up to first frame, offscreen, %d rounds (median)\n", rounds);
    std::printf("  bare Qt window          %8.1f ms\n", bareMs);
    std::printf("  home page (empty root)  %8.1f ms  (first run: folders created, pictures copied)\n", firstHome);
    std::printf("  home page               %8.1f ms\n", homeMs);
    std::printf("  ratio home / bare       %8.2f\n", homeMs / bareMs);
    return 0;
}
