#include "screens/shell/startup_tidying.h"

#include "services/transfer/import_journal.h"
#include "utils/log.h"
#include "widgets/app_theme.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace ormelune {

namespace {

std::function<void()> &beforeTidying()
{
    static std::function<void()> hook;
    return hook;
}

// The window of the tidying: it cannot be closed, the tidying must end.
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
        auto *text = new QLabel(QStringLiteral("Ormelune range les fichiers qu’un import interrompu a laissés. "
                                               "Votre collection s’ouvrira ensuite."),
                                this);
        text->setObjectName(QStringLiteral("startupTidyingText"));
        text->setWordWrap(true);
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("startupTidyingProgress"));
        m_bar->setRange(0, 1000);
        m_bar->setValue(0);
        m_bar->setFormat(QStringLiteral("%p %"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(32, 28, 32, 28);
        layout->setSpacing(AppTheme::kGapLarge);
        layout->addWidget(title);
        layout->addWidget(text);
        layout->addWidget(m_bar);
        setMinimumWidth(520);
    }
    QProgressBar *bar() const { return m_bar; }

protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }

private:
    QProgressBar *m_bar = nullptr;
};

} // namespace

std::optional<InterruptedImport::LeftToTidy> StartupTidying::run()
{
    // Nothing of an import to settle: the leftovers go at once, unseen.
    if (!QFileInfo::exists(ImportJournal::markerPath()))
        return InterruptedImport::tidyAtStart();
    TidyingWindow window;
    window.show();
    QPointer<QProgressBar> bar = window.bar();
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
    watcher.setFuture(QtConcurrent::run([progress, hook = beforeTidying()] {
        if (hook)
            hook();
        return InterruptedImport::tidyAtStart(progress);
    }));
    // The start waits here for the tidying, the window drawn meanwhile; no
    // other window exists yet.
    if (!watcher.isFinished())
        loop.exec();
    Log::dev(QStringLiteral("✅ Rangement de l'import terminé"));
    return watcher.result();
}

void StartupTidying::setBeforeTidyingForTesting(std::function<void()> hook)
{
    beforeTidying() = std::move(hook);
}

} // namespace ormelune
