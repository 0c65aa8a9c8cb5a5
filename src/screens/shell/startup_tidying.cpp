#include "screens/shell/startup_tidying.h"

#include "services/transfer/import_journal.h"
#include "utils/background_pools.h"
#include "utils/log.h"
#include "utils/seam.h"
#include "widgets/app_theme.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace ormelune {

namespace {

ORMELUNE_SEAM(BeforeTidying, void());

// Quits `loop` once `widget` has been painted.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget *widget, QEventLoop &loop) : m_loop(loop) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            // After the paint, so that what it drew reaches the screen.
            QTimer::singleShot(0, &m_loop, &QEventLoop::quit);
        }
        return false;
    }

private:
    QEventLoop &m_loop;
};

} // namespace

// The window of the tidying: it cannot be closed, the start must end.
class TidyingWindow : public QWidget
{
public:
    TidyingWindow()
    {
        setObjectName(QStringLiteral("startupTidyingWindow"));
        setWindowTitle(QStringLiteral("Ormelune"));
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        auto *title = new QLabel(QStringLiteral("Rangement d’un import interrompu"), this);
        title->setObjectName(QStringLiteral("startupTidyingTitle"));
        title->setStyleSheet(AppTheme::css(QStringLiteral("font-size: @fontPageTitle; font-weight: 600;")));
        m_text = new QLabel(QStringLiteral("Ormelune range les fichiers qu’un import interrompu a laissés. "
                                           "Votre collection s’ouvrira ensuite."),
                            this);
        m_text->setObjectName(QStringLiteral("startupTidyingText"));
        m_text->setWordWrap(true);
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("startupTidyingProgress"));
        m_bar->setRange(0, 1000);
        m_bar->setValue(0);
        m_bar->setFormat(QStringLiteral("%p %"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(32, 28, 32, 28);
        layout->setSpacing(AppTheme::kGapLarge);
        layout->addWidget(title);
        layout->addWidget(m_text);
        layout->addWidget(m_bar);
        setMinimumWidth(520);
    }
    QProgressBar *bar() const { return m_bar; }

    // Shows the window and returns once it is drawn. The window system
    // says so through the events this waits for (never the grower's):
    // a window it does not draw within a few seconds is not waited for.
    void showDrawn()
    {
        QEventLoop loop;
        PaintWatch watch(this, loop);
        show();
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        if (!watch.painted)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    // The files are tidied: what the start does next is said, drawn at
    // once, as the start now goes on without pausing.
    void tidied()
    {
        m_bar->setValue(m_bar->maximum());
        m_text->setText(QStringLiteral("Les fichiers sont rangés. Ouverture de votre collection…"));
        repaint();
    }

protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }

private:
    QLabel *m_text = nullptr;
    QProgressBar *m_bar = nullptr;
};

namespace {

// Keeps the tidying's window until the main window has been painted over
// it (or, should the window system never draw the main window, a few
// seconds): the grower sees one or the other, never an empty screen.
class Handover : public QObject
{
public:
    Handover(QWidget *mainWindow, std::unique_ptr<TidyingWindow> window)
        : QObject(mainWindow), m_window(std::move(window))
    {
        mainWindow->installEventFilter(this);
        QTimer::singleShot(5000, this, [this] { m_window.reset(); });
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_window)
            QTimer::singleShot(0, this, [this] { m_window.reset(); });
        return false;
    }

private:
    std::unique_ptr<TidyingWindow> m_window;
};

} // namespace

StartupTidying::StartupTidying()
{
    // Nothing of an import to settle: no window.
    if (!QFileInfo::exists(ImportJournal::markerPath()))
        return;
    m_window = std::make_unique<TidyingWindow>();
    m_window->showDrawn();
}

StartupTidying::~StartupTidying() = default;

std::optional<InterruptedImport::LeftToTidy> StartupTidying::run()
{
    // Nothing of an import to settle: the leftovers go at once, unseen.
    if (!m_window || !QFileInfo::exists(ImportJournal::markerPath()))
        return InterruptedImport::tidyAtStart();
    QPointer<QProgressBar> bar = m_window->bar();
    const auto progress = [bar](double share) {
        const int value = qBound(0, int(share * 1000), 1000);
        QMetaObject::invokeMethod(
            bar.data(),
            [bar, value] {
                if (bar)
                    bar->setValue(value);
            },
            Qt::QueuedConnection);
    };
    QEventLoop loop;
    QFutureWatcher<std::optional<InterruptedImport::LeftToTidy>> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    // On the program's own pool: Qt's global one draws the window's large
    // fills, and a machine with one processor gives it a single thread.
    watcher.setFuture(QtConcurrent::run(BackgroundPools::jobs(), [progress, hook = BeforeTidying::get()] {
        if (hook)
            hook();
        return InterruptedImport::tidyAtStart(progress);
    }));
    // The start waits here for the tidying, the window drawn meanwhile.
    if (!watcher.isFinished())
        loop.exec();
    LOG_DEV(Info, QStringLiteral("✅ Rangement de l'import terminé"));
    m_window->tidied();
    return watcher.result();
}

void StartupTidying::replacedBy(QWidget *window)
{
    if (m_window && window)
        new Handover(window, std::move(m_window));
    m_window.reset();
}

void StartupTidying::setBeforeTidyingForTesting(std::function<void()> hook)
{
    BeforeTidying::set(std::move(hook));
}

} // namespace ormelune
